#include "shell/app.h"

#include <charconv>
#include <csignal>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "app_scheme.h"
#include "gobject_ptr.h"
#include "ipc_bridge.h"
#include "services/close_guard.h"
#include "services/downloads.h"
#include "shell/services.h"
#include "window.h"

namespace shell {

namespace {

// The app's windows by label. The map changes on the UI thread only; other threads read it under the lock
// and hand every window operation to the UI thread.
class WindowTable final : public WindowSet, public std::enable_shared_from_this<WindowTable> {
 public:
  WindowTable() : ui_thread_(std::this_thread::get_id()) {}

  // UI thread only.
  void add(std::string label, std::unique_ptr<Window> window) {
    std::lock_guard lock(mutex_);
    windows_.emplace(std::move(label), std::move(window));
  }
  void remove(std::string_view label) {
    std::unique_ptr<Window> gone;
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(label); it != windows_.end()) {
      gone = std::move(it->second);
      windows_.erase(it);
    }
  }
  void clear() {
    std::map<std::string, std::unique_ptr<Window>, std::less<>> gone;
    std::lock_guard lock(mutex_);
    gone.swap(windows_);
  }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return windows_.empty();
  }
  Window* find(std::string_view label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  std::vector<GObjectPtr<WebKitWebView>> web_views() const {
    std::lock_guard lock(mutex_);
    std::vector<GObjectPtr<WebKitWebView>> views;
    for (const auto& [label, window] : windows_) views.push_back(GObjectPtr<WebKitWebView>::retain(window->web_view()));
    return views;
  }

  bool contains(std::string_view label) const override { return find(label) != nullptr; }

  Status show(std::string_view label) override {
    return post(label, [](Window& window) { window.show(); });
  }
  Status close(std::string_view label) override {
    return post(label, [](Window& window) { window.close(); });
  }
  Status set_focus(std::string_view label) override {
    return post(label, [](Window& window) { window.focus(); });
  }
  Result<bool> is_visible(std::string_view label) override {
    if (on_ui_thread()) {
      Window* window = find(label);
      if (!window) return missing(label);
      return window->is_visible();
    }
    auto answer = std::make_shared<std::promise<Result<bool>>>();
    auto future = answer->get_future();
    invoke_on_ui_thread([self = shared_from_this(), label = std::string(label), answer] {
      Window* window = self->find(label);
      answer->set_value(window ? Result<bool>(window->is_visible()) : Result<bool>(missing(label)));
    });
    try {
      return future.get();  // blocks this thread, never the UI thread
    } catch (const std::future_error&) {
      return Error{"the event loop has ended"};
    }
  }

 private:
  static Error missing(std::string_view label) { return Error{"no window labelled " + std::string(label)}; }

  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

  // Runs the operation now on the UI thread; from any other thread it is queued for the UI thread and
  // this returns at once.
  template <class Operation>
  Status post(std::string_view label, Operation operation) {
    if (on_ui_thread()) {
      Window* window = find(label);
      if (!window) return missing(label);
      operation(*window);
      return {};
    }
    if (!contains(label)) return missing(label);
    invoke_on_ui_thread([self = shared_from_this(), label = std::string(label), operation] {
      if (Window* window = self->find(label)) operation(*window);
    });
    return {};
  }

  // GTK belongs to the UI thread: other threads hand it their work with g_main_context_invoke on the
  // default main context, which the UI thread's event loop runs. Should the loop have ended, the context is
  // free and GLib would run the work on the calling thread; the work is dropped then, never run off the UI
  // thread.
  void invoke_on_ui_thread(std::function<void()> work) {
    struct Task {
      std::thread::id ui_thread;
      std::function<void()> work;
    };
    auto task = std::make_unique<Task>(Task{ui_thread_, std::move(work)});
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) {
          auto* task = static_cast<Task*>(data);
          if (std::this_thread::get_id() == task->ui_thread) task->work();
          return G_SOURCE_REMOVE;
        },
        task.release(), [](gpointer data) { delete static_cast<Task*>(data); });
  }

  const std::thread::id ui_thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
};

using WindowTablePtr = std::shared_ptr<WindowTable>;

GObjectPtr<GdkPixbuf> window_icon(const WindowIcon& icon) {
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 || icon.rgba.empty()) return {};
  auto bytes = BytesPtr::adopt(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  return GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
}

// Local storage, IndexedDB and the rest of the web view's data persist below the application-data folder.
GObjectPtr<WebKitWebContext> make_web_context(std::string_view identifier) {
  const auto data_dir = app_data_dir(identifier) / "webview";
  const auto cache_dir = std::filesystem::path(g_get_user_cache_dir()) / identifier / "webview";
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  return GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
}

// Test builds: WebKitWebDriver starts an automation session and asks for a web view to drive; it gets the
// first configured window's.
struct AutomationTarget {
  WindowTablePtr windows;
  std::string label;
  std::string_view product_name;
  std::string_view version;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  const auto& target = *static_cast<const AutomationTarget*>(data);
  Window* window = target.windows->find(target.label);
  return window ? window->web_view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto& target = *static_cast<const AutomationTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  const std::string name(target.product_name);
  webkit_application_info_set_name(info, name.c_str());
  guint64 parts[3] = {0, 0, 0};
  const char* at = target.version.data();
  const char* end = at + target.version.size();
  for (auto& part : parts) {
    at = std::from_chars(at, end, part).ptr;
    if (at < end && *at == '.') ++at;
  }
  webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

void allow_automation(WebKitWebContext* context, AutomationTarget target) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The context owns the target and frees it with the handler.
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_automation_started),
      std::make_unique<AutomationTarget>(std::move(target)).release(),
      [](gpointer p, GClosure*) { delete static_cast<AutomationTarget*>(p); }, G_CONNECT_DEFAULT);
}

}  // namespace

struct App::Impl {
  CompiledContext context;
  AppOptions options;
  WindowTablePtr windows = std::make_shared<WindowTable>();
  IpcBridge bridge{options.on_command, *windows};
  OpenerSettings opener;
  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<GdkPixbuf> icon;
  OwnedPtr<GMainLoop, g_main_loop_unref> loop{g_main_loop_new(nullptr, FALSE)};

  Impl(CompiledContext c, AppOptions o) : context(std::move(c)), options(std::move(o)) {}
  // Windows go first, on the UI thread, whoever else still holds the window set.
  ~Impl() { windows->clear(); }

  Status create_windows() {
    const HostConfig& config = context.config;
    for (const HostWindowConfig& window : config.windows) {
      if (windows->contains(window.label)) return Error{"two windows labelled " + std::string(window.label)};
      const bool first = &window == &config.windows.front();
      windows->add(std::string(window.label),
                   std::make_unique<Window>(Window::Options{
                       .config = window,
                       .web_context = web_context.get(),
                       .icon = icon.get(),
                       .bridge = bridge,
                       .opener = opener,
                       .controlled_by_automation = config.allow_automation && first,
                       .console_to_stdout = config.allow_automation,
                       .on_destroyed = [this, label = std::string(window.label)] { window_destroyed(label); },
                   }));
    }
    return {};
  }

  void window_destroyed(const std::string& label) {
    windows->remove(label);
    if (windows->empty()) g_main_loop_quit(loop.get());
  }

  // The system asks the app to end (log-out, shut-down, an update, Ctrl+C, a closed terminal): every page stores
  // its latest work as on closing its window, within the close guard's time limit, and then the event loop ends.
  // Nobody may be there to answer a question, so a failed store does not hold the app back.
  void end_on_request() {
    if (ending) return;
    ending = true;
    struct Ending {
      OwnedPtr<GMainLoop, g_main_loop_unref> loop;
      std::size_t waiting;
    };
    const auto views = windows->web_views();
    auto end = std::make_shared<Ending>(
        Ending{OwnedPtr<GMainLoop, g_main_loop_unref>(g_main_loop_ref(loop.get())), views.size()});
    if (views.empty()) g_main_loop_quit(loop.get());
    for (const auto& view : views) {
      run_before_close(view.get(), [end](BeforeClose) {
        if (--end->waiting == 0) g_main_loop_quit(end->loop.get());
      });
    }
  }

  bool ending = false;
};

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::~App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

namespace {

struct UpdaterSource {
  std::string endpoint;
  std::string pubkey;
};

// Test builds may point the updater at a loopback feed and a test key, written by the desktop tests into
// "test-updater.json" of the data folder before the app starts. Release builds never read it.
UpdaterSource updater_source(const HostConfig& config, const std::filesystem::path& app_data) {
  UpdaterSource source{config.updater.endpoint, std::string(config.updater.pubkey)};
  if (!config.allow_automation) return source;
  std::ifstream file(app_data / "test-updater.json");
  if (!file) return source;
  const auto settings = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
  if (settings.is_object() && settings.value("endpoint", "").size() > 0) {
    source.endpoint = settings.value("endpoint", "");
    source.pubkey = settings.value("pubkey", "");
  }
  return source;
}

}  // namespace

Result<App> build_app(CompiledContext context, AppOptions options) {
  const HostConfig& config = context.config;
  const std::string package(config.package_name);
  const std::string product(config.product_name);
  g_set_prgname(package.c_str());
  g_set_application_name(product.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return Error{"GTK could not be initialised: no display"};
  if (config.windows.empty()) return Error{"the configuration has no window"};

  const OpenerSettings opener{
      .url_scope = context.permissions.opener_scope,
      .record_file = config.allow_automation ? app_data_dir(config.identifier) / "test-opened-urls.log" : "",
  };
  const UpdaterSource updater = updater_source(config, app_data_dir(config.identifier));
  options.on_command = with_services(ServiceSettings{.permissions = context.permissions,
                                                     .app_data = app_data_dir(config.identifier),
                                                     .product_name = product,
                                                     .version = std::string(config.version),
                                                     .identifier = std::string(config.identifier),
                                                     .updater_endpoint = updater.endpoint,
                                                     .updater_pubkey = updater.pubkey,
                                                     .opener_record_file = opener.record_file},
                                     std::move(options.on_command));
  auto impl = std::make_unique<App::Impl>(std::move(context), std::move(options));
  impl->opener = opener;
  const HostConfig& kept = impl->context.config;
  impl->web_context = make_web_context(kept.identifier);
  register_app_scheme(impl->web_context.get(), impl->context.assets, kept.csp);
  handle_downloads(impl->web_context.get(), /*save_without_asking=*/kept.allow_automation);
  if (kept.allow_automation) {
    allow_automation(impl->web_context.get(), AutomationTarget{impl->windows, std::string(kept.windows.front().label),
                                                               kept.product_name, kept.version});
  }
  impl->icon = window_icon(kept.default_window_icon);
  return App(std::move(impl));
}

Status App::run() {
  if (auto created = impl_->create_windows(); !created) return created;
  if (impl_->options.setup) {
    if (auto set_up = impl_->options.setup(impl_->windows); !set_up) {
      return Error{"the set-up step failed: " + set_up.error()};
    }
  }
  const GSourceFunc on_end_request = [](gpointer impl) -> gboolean {
    static_cast<App::Impl*>(impl)->end_on_request();
    return G_SOURCE_CONTINUE;
  };
  std::vector<guint> signal_sources;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources.push_back(g_unix_signal_add(signal, on_end_request, impl_.get()));
  }
  if (!impl_->windows->empty()) g_main_loop_run(impl_->loop.get());
  for (const guint source : signal_sources) g_source_remove(source);
  impl_->windows->clear();
  return {};
}

std::filesystem::path app_data_dir(std::string_view identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

}  // namespace shell

#include "window.h"

#include <string>

#include "app_scheme.h"
#include "services/close_guard.h"

namespace shell {

namespace {

void disable_feature(WebKitSettings* settings, std::string_view identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature)) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

GObjectPtr<WebKitSettings> web_settings(bool console_to_stdout) {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), TRUE);
  // The main window loads the front end while hidden; it must boot at full speed, not at the pace WebKit
  // allows a page nobody sees.
  disable_feature(settings.get(), "HiddenPageDOMTimerThrottling");
  disable_feature(settings.get(), "PageVisibilityBasedProcessSuppression");
  // Every window draws without accelerated compositing. The splash then has its first frame at once, where setting
  // up compositing takes a moment; and in compositing mode a focused editor holding a long chapter, beside a
  // chapter list that overflows its pane, kept the page busy for over a second at a time, so typing stalled.
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), console_to_stdout);
  return settings;
}

// Besides the app's own pages: empty documents, and object URLs the app made (the front end's exports are
// downloads of blob URLs).
bool is_allowed_elsewhere(const char* uri) {
  if (!uri) return false;
  const std::string_view text(uri);
  const std::string own_blobs = "blob:" + std::string(app_origin) + "/";
  return text == "about:blank" || text == "about:srcdoc" || text.starts_with(own_blobs);
}

// The web views show the app and nothing else: navigation to another origin is refused, and so is every
// request for a new window (links to the outside world go to the system's opener).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer opener) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_app_uri(uri) || is_allowed_elsewhere(uri)) return FALSE;
    hand_navigation_to_opener(*static_cast<const OpenerSettings*>(opener), action);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

Window::Window(Options options) : on_destroyed_(std::move(options.on_destroyed)), opener_(options.opener) {
  const HostWindowConfig& config = options.config;

  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const auto settings = web_settings(options.console_to_stdout);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                   //
                                            "web-context", options.web_context,     //
                                            "user-content-manager", content.get(),  //
                                            "settings", settings.get(),             //
                                            "is-controlled-by-automation", options.controlled_by_automation, nullptr));
  options.bridge.attach(content.get(), view, std::string(config.label));
  add_link_click_listener(content.get());
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<OpenerSettings*>(&opener_));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, std::string(config.label).c_str());  // how native dialogs find their parent
  const std::string title(config.title);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  if (!config.resizable) gtk_widget_set_size_request(window, config.width, config.height);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  if (config.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (options.icon) gtk_window_set_icon(GTK_WINDOW(window), options.icon);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  guard_close(GTK_WINDOW(window));
  gtk_widget_show(GTK_WIDGET(view));

  window_ = GObjectPtr<GtkWidget>::retain(window);
  view_ = GObjectPtr<WebKitWebView>::retain(view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  // The page (window.close()) or an automation session asks for the window to close.
  auto on_close = +[](WebKitWebView*, gpointer self) { static_cast<Window*>(self)->close(); };
  g_signal_connect(view, "close", G_CALLBACK(on_close), this);

  webkit_web_view_load_uri(view, app_page_uri(config.url).c_str());
  // A window shown at start (the splash, whose logo and text are its page) appears once its page has loaded,
  // never as a blank box while the web process starts.
  if (config.visible) g_signal_connect(view, "load-changed", G_CALLBACK(show_when_loaded), this);
}

void Window::show_when_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* self = static_cast<Window*>(data);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(show_when_loaded), self);
  self->show();
}

Window::~Window() {
  if (!window_) return;
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (!destroyed_) gtk_widget_destroy(window_.get());
}

void Window::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<Window*>(data);
  self->destroyed_ = true;
  // The owner may free this Window from inside the callback, so it is called from a copy.
  const auto notify = self->on_destroyed_;
  if (notify) notify();
}

void Window::show() { gtk_widget_show(window_.get()); }

void Window::close() {
  if (gtk_widget_get_realized(window_.get())) {
    gtk_window_close(GTK_WINDOW(window_.get()));
    return;
  }
  // A window that was never shown has no native window to send the close request to; the event loop
  // destroys it instead.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer widget) {
        gtk_widget_destroy(GTK_WIDGET(widget));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window_.get()), g_object_unref);
}

void Window::focus() { gtk_window_present(GTK_WINDOW(window_.get())); }

bool Window::is_visible() const { return gtk_widget_get_visible(window_.get()); }

}  // namespace shell

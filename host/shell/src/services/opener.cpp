#include "opener.h"

#include <fstream>
#include <string>

#include <gio/gio.h>

#include "app_scheme.h"
#include "gobject_ptr.h"
#include "shell/services.h"

namespace shell {

namespace {

// Cancels a link click the page has not handled itself when it is a plain primary-button click (no Meta, no
// Alt) on an anchor with an href that targets "_blank" or is made with Ctrl or Shift, and its URL is http(s),
// mailto or tel. The URL goes to the opener; every other click is left to the page.
constexpr const char* link_click_script = R"js((() => {
  const external = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    const href = anchor && anchor.getAttribute('href');
    if (!href) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href, location.href);
    } catch {
      return;
    }
    if (!external.has(url.protocol)) return;
    event.preventDefault();
    window.__INKWOLD_IPC__.invoke('opener|open_url', { url: url.href }).catch((error) => {
      console.error('Could not open the link:', error);
    });
  });
})();)js";

Status record(const OpenerSettings& opener, std::string_view line) {
  std::ofstream out(opener.record_file, std::ios::app);
  if (!(out << line << '\n')) return Error{"cannot record in " + opener.record_file.string()};
  return {};
}

Status launch_default(const std::string& uri) {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return {};
  ErrorPtr error(raw);
  return Error{"cannot open " + uri + ": " + (error ? error->message : "no application")};
}

}  // namespace

Status open_url(const OpenerSettings& opener, std::string_view url) {
  if (!url_in_scope(opener.url_scope, url) || !url_is_whole(url)) {
    return Error{"the URL may not be opened: " + std::string(url)};
  }
  if (!opener.record_file.empty()) return record(opener, url);
  return launch_default(std::string(url));
}

Status reveal_item_in_dir(const OpenerSettings& opener, const std::filesystem::path& path) {
  if (!opener.record_file.empty()) return record(opener, "reveal " + path.string());
  GCharPtr file_uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  GCharPtr folder_uri(g_filename_to_uri(path.parent_path().c_str(), nullptr, nullptr));
  if (!file_uri || !folder_uri) return Error{"cannot reveal " + path.string()};
  // The file managers' shared D-Bus interface selects the item; without one, the folder is opened.
  GError* raw = nullptr;
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  ErrorPtr bus_error(raw);
  if (bus) {
    const gchar* items[] = {file_uri.get(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw);
    ErrorPtr call_error(raw);
    if (reply) {
      g_variant_unref(reply);
      return {};
    }
  }
  return launch_default(folder_uri.get());
}

void add_link_click_listener(WebKitUserContentManager* content) {
  const std::string pages = std::string(app_origin) + "/*";
  const char* const allow_list[] = {pages.c_str(), nullptr};
  auto script =
      UserScriptPtr::adopt(webkit_user_script_new(link_click_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

bool hand_navigation_to_opener(const OpenerSettings& opener, WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || !webkit_navigation_action_is_user_gesture(action)) return false;
  const std::string_view text(uri);
  if (!text.starts_with("http://") && !text.starts_with("https://")) return false;
  return open_url(opener, text).ok();
}

}  // namespace shell

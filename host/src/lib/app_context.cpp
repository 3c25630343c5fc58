/*
 * Builds the fixed description of the app that the shell runs from: its windows, content security
 * policy, updater settings, permissions and embedded assets. The tables at the top say which
 * operations, folders and URL schemes the front end may use, and build_app_context gathers them
 * into one Permissions value. Values that depend on the build, such as the web origin and the
 * updater key, come from build_settings. The arrays are constants at namespace scope, so views of
 * them stay valid after the function returns.
 */
#include "app_context.h"

#include <string>

#include "build_settings.h"
#include "embedded_assets.h"
#include "window_icon.h"

namespace inkwold {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view bundle_icons[] = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

// The operations of the shell's services that the front end may call, all from window "main".
constexpr std::string_view application_ops[] = {
    "bundle_type", "identifier",    "name", "register_listener", "remove_listener", "supports_multiple_windows",
    "version",     "shell_version",
};
constexpr std::string_view dialog_ops[] = {"message", "open", "save"};
// A name in these tables gives permission and nothing more. The router in services.cpp still needs
// a branch for the operation, or the call is answered as not available.
constexpr std::string_view event_ops[] = {"emit", "emit_to", "listen", "unlisten"};
// These six names match the branches of Services::files, so a new file operation has to be added
// in both places.
constexpr std::string_view file_ops[] = {"exists", "mkdir", "read_dir", "read_text_file", "remove", "write_text_file"};
constexpr std::string_view image_ops[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view menu_ops[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
// Permission to call these is only the first gate: open_url is also given opener_scope, and
// reveal_item_in_dir resolves its path against file_scope.
constexpr std::string_view opener_ops[] = {"open_url", "reveal_item_in_dir"};
constexpr std::string_view path_ops[] = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
};
constexpr std::string_view resource_ops[] = {"close"};
constexpr std::string_view tray_ops[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
constexpr std::string_view updater_ops[] = {"check", "download", "download_and_install", "install"};
constexpr std::string_view webview_ops[] = {
    "get_all_webviews",
    "internal_toggle_devtools",
    "webview_position",
    "webview_size",
};
// Queries and the internal maximise toggle only: the front end cannot show, hide, move, resize or close a
// window through the shell.
constexpr std::string_view window_ops[] = {
    "activity_name",      "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",           "title",
};

// Ties each table to its service. The name must be spelled as the part before the bar in a call,
// so "fs|exists" is looked up under "fs", whatever the array is called.
constexpr shell::ServicePermission allowed_services[] = {
    {"app", application_ops},    {"dialog", dialog_ops}, {"event", event_ops},     {"fs", file_ops},
    {"image", image_ops},        {"menu", menu_ops},     {"opener", opener_ops},   {"path", path_ops},
    {"resources", resource_ops}, {"tray", tray_ops},     {"updater", updater_ops}, {"webview", webview_ops},
    {"window", window_ops},
};

constexpr std::string_view file_scope[] = {
    "$APPDATA/drafts",   "$APPDATA/drafts/**", "$APPDATA/local",
    "$APPDATA/local/**", "$APPDATA/wolds",     "$APPDATA/wolds/**",
};
// The patterns select by scheme and leave the rest of the address open. A file: address matches
// none of them.
constexpr std::string_view opener_scope[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// Joins policy sources with single spaces. An empty part adds neither text nor a separator, so
// "a", "" and "b" give "a b", and a build setting left empty leaves no gap in the policy.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

// Each pair is a directive and its space-separated sources. Kinds of content without a directive
// of their own, such as media, fall back to default-src and so to the app's own origin.
std::vector<shell::CspDirective> content_security_policy() {
  using build_settings::auth_endpoints, build_settings::static_host_pattern, build_settings::web_origin;
  // Sources for one directive do not extend to another: the web origin may be fetched from and may
  // supply images, but not scripts. 'wasm-unsafe-eval' lets WebAssembly compile while eval of
  // JavaScript stays blocked, and inline code is allowed for styles only.
  return {
      {"default-src", "'self'"},
      // 'self', the two IPC origins of the shell's conventions, the static-site hosts, the maker's web
      // service, the identity provider's account and token services.
      {"connect-src",
       joined({"'self'", "ipc:", "http://ipc.localhost", static_host_pattern, web_origin, auth_endpoints})},
      {"font-src", "'self' data:"},
      {"img-src", joined({"'self'", "data:", "blob:", static_host_pattern, web_origin})},
      {"script-src", "'self' 'wasm-unsafe-eval'"},
      {"style-src", "'self' 'unsafe-inline'"},
  };
}

}  // namespace

// The main window starts hidden and the splash screen visible, so the splash is what the user sees
// while the main page loads. The updater endpoint is built from the same web_origin that the
// policy lists, so changing that setting moves both. The designated initialisers must keep the
// order in which the fields are declared, or the code does not compile.
shell::CompiledContext build_app_context() {
  shell::HostConfig config{
      .product_name = "Inkwold",
      .version = "0.2.1",
      .identifier = app_identifier,
      .description = "Inkwold desktop app",
      .package_name = "inkwold",
      .windows =
          {
              {.label = "main",
               .url = "index.html",
               .title = "Inkwold",
               .width = 1280,
               .height = 800,
               .visible = false,
               .center = false,
               .resizable = true,
               .decorations = true},
              {.label = "splashscreen",
               .url = "/splashscreen.html",
               .title = "Inkwold",
               .width = 420,
               .height = 320,
               .visible = true,
               .center = true,
               .resizable = false,
               .decorations = false},
          },
      .csp = content_security_policy(),
      .updater = {.endpoint = std::string(build_settings::web_origin) + "/api/release/latest",
                  .pubkey = build_settings::updater_pubkey},
      .bundle_icons = bundle_icons,
      .default_window_icon = {.width = window_icon_size, .height = window_icon_size, .rgba = window_icon_rgba},
      .allow_automation = build_settings::test_build,
  };
  // The window named here must equal the label of the main window above. If one is renamed without
  // the other, the permissions no longer name the window that holds the front end.
  shell::Permissions permissions{
      .window = "main",
      .allowed = allowed_services,
      .file_scope = file_scope,
      .opener_scope = opener_scope,
  };
  // config gives up its contents here, so nothing may read it after this point.
  return {std::move(config), permissions, embedded_assets()};
}

}  // namespace inkwold

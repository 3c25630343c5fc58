// The compiled-in record the shell builds the application from: identity, windows, content security
// policy, updater settings, icons, permissions and the embedded front end. Nothing in it changes at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct HostWindowConfig {
  std::string_view label;
  std::string_view url;  // a page of the embedded front end, relative to the app's origin
  std::string_view title;
  int width = 0;  // logical pixels
  int height = 0;
  bool visible = true;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

struct CspDirective {
  std::string_view name;
  std::string sources;  // space-separated
};

struct UpdaterConfig {
  std::string endpoint;
  std::string_view pubkey;  // a minisign public-key file as one line of base64
};

struct HostConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;  // also names the application-data folder
  std::string_view description;
  std::string_view package_name;
  std::vector<HostWindowConfig> windows;  // created in this order
  std::vector<CspDirective> csp;          // HTML pages extend script-src with hashes, style-src with a nonce
  UpdaterConfig updater;
  std::span<const std::string_view> bundle_icons;
  WindowIcon default_window_icon;
  // Test builds only: WebKit automation (WebKitWebDriver drives the first window) and console messages
  // written to standard output.
  bool allow_automation = false;
};

struct ServicePermission {
  std::string_view service;
  std::span<const std::string_view> operations;
};

// Which shell-service operations the front end may call, from which window, on which paths and URLs.
struct Permissions {
  std::string_view window;
  std::span<const ServicePermission> allowed;
  std::span<const std::string_view> file_scope;    // "$APPDATA" stands for the application-data folder
  std::span<const std::string_view> opener_scope;  // URL patterns
};

// One embedded front-end file, stored Brotli-compressed.
struct Asset {
  std::string_view path;  // from the root of the build output, with a leading slash
  std::string_view mime;
  std::span<const std::byte> compressed;
  std::size_t size = 0;                                    // decompressed
  std::span<const std::string_view> inline_script_hashes;  // HTML pages: one CSP source per inline script
};

struct AssetTable {
  std::span<const Asset> assets;                    // sorted by path
  std::span<const std::string_view> module_hashes;  // CSP sources of every script module, for every page
};

struct CompiledContext {
  HostConfig config;
  Permissions permissions;
  AssetTable assets;
};

}  // namespace shell

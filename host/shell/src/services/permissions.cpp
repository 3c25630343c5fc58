// The permission gate in front of the shell's services: which window, which operations, which paths and URLs.
#include <algorithm>
#include <cctype>
#include <system_error>

#include "shell/services.h"

namespace shell {

namespace fs = std::filesystem;

// Allows a call only from the one permitted window and only when an entry lists the operation by
// its exact name. The joined name, such as "service|operation", serves the error texts.
Status check_operation_allowed(const Permissions& permissions, std::string_view window, std::string_view service,
                               std::string_view operation) {
  const std::string call = std::string(service) + "|" + std::string(operation);
  if (window != permissions.window) {
    return Error{call + " is not allowed from the window " + std::string(window)};
  }
  for (const ServicePermission& allowed : permissions.allowed) {
    // The search goes on after a matching service without the operation, so several entries may
    // share a service.
    if (allowed.service != service) continue;
    if (std::ranges::find(allowed.operations, operation) != allowed.operations.end()) return {};
  }
  return Error{call + " is not allowed"};
}

namespace {

constexpr std::string_view app_data_variable = "$APPDATA";
constexpr std::string_view below_suffix = "/**";

// Follows every symbolic link of an absolute, normalised path. The part that does not exist yet is kept as
// written below its nearest existing parent; a dangling link is refused, since writing through it would
// land wherever it points.
Result<fs::path> resolve_links(const fs::path& normal) {
  fs::path existing = normal;
  fs::path rest;
  std::error_code error;
  // symlink_status looks at the link itself, so a dangling link counts as existing and ends the
  // walk; canonical then fails on it.
  while (!fs::exists(fs::symlink_status(existing, error))) {
    // The root is its own parent, so without this stop the loop would never end.
    if (existing == existing.root_path()) return Error{"no part of the path exists: " + normal.string()};
    // Names are gathered from the back: for /d/new/a.txt with only /d present, rest is first
    // a.txt, then new/a.txt. Joining an empty rest would add a trailing slash.
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
  fs::path resolved = fs::canonical(existing, error);
  if (error) return Error{"the path cannot be resolved: " + normal.string()};
  return rest.empty() ? resolved : resolved / rest;
}

fs::path absolute_normal(const fs::path& base, std::string_view requested) {
  fs::path path(requested);
  if (path.is_relative()) path = base / path;
  // ".." is removed by text alone, before any link is followed.
  path = path.lexically_normal();
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();  // a trailing slash
  return path;
}

bool is_within(const fs::path& path, const fs::path& folder) {
  // Compares whole path components, so /d/app2 is not within /d/app. The folder itself is not
  // within itself either.
  auto [folder_end, path_at] = std::ranges::mismatch(folder, path);
  return folder_end == folder.end() && path_at != path.end();
}

}  // namespace

FileScope::FileScope(std::span<const std::string_view> patterns, fs::path app_data)
    : patterns_(patterns), app_data_(std::move(app_data)) {}

// Returns the path with its links resolved when a pattern covers it. Relative requests start from
// the app data folder.
Result<fs::path> FileScope::resolve(std::string_view requested) const {
  if (requested.empty()) return Error{"the path is empty"};
  auto resolved = resolve_links(absolute_normal(app_data_, requested));
  if (!resolved) return resolved;
  for (std::string_view pattern : patterns_) {
    if (!pattern.starts_with(app_data_variable)) continue;
    std::string_view below = pattern.substr(app_data_variable.size());
    const bool whole_tree = below.ends_with(below_suffix);
    if (whole_tree) below.remove_suffix(below_suffix.size());
    // The leading dot keeps the pattern relative: "/notes" alone would be absolute and replace the
    // app data folder instead of extending it.
    const fs::path folder = absolute_normal(app_data_, "." + std::string(below));
    // The pattern's folder is resolved as well, so both sides are compared by real location even
    // if the app data folder is reached through a link. A folder that cannot be resolved grants
    // nothing.
    auto root = resolve_links(folder);
    if (!root) continue;
    if (resolved.value() == root.value() && !whole_tree) return resolved;
    if (whole_tree && is_within(resolved.value(), root.value())) return resolved;
  }
  return Error{"the path is outside the folders the app may use: " + std::string(requested)};
}

namespace {

// A star stands for any run of characters, slashes and the empty run included; everything else
// must match exactly, case included.
bool glob_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    // Tries each length for the star: "a*c" against "abbc" succeeds once the star has taken "bb".
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (glob_match(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() && glob_match(pattern.substr(1), text.substr(1));
}

}  // namespace

bool url_in_scope(std::span<const std::string_view> patterns, std::string_view url) {
  return std::ranges::any_of(patterns, [url](std::string_view pattern) { return glob_match(pattern, url); });
}

namespace {

// The cast matters because the character tests are undefined for negative char values.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool is_uri_character(char c) {
  constexpr std::string_view kMarks = "-._~:/?#[]@!$&'()*+,;=%";
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || kMarks.find(c) != std::string_view::npos;
}

// The host of "scheme://authority/...": the authority without user information and port.
std::string_view authority_host(std::string_view rest) {
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Cutting at the last @ turns "user@host:80" into "host:80"; the port goes below.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A bracketed IPv6 host contains colons, so it is cut at its bracket: "[::1]:80" gives "[::1]".
  // Without a closing bracket, npos + 1 wraps to 0 and the host is empty, which url_is_whole
  // refuses.
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

}  // namespace

bool url_is_whole(std::string_view url) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (!is_uri_character(url[i])) return false;
    // A percent sign needs two hex digits after it, so "%4" at the end is refused.
    if (url[i] == '%' && (i + 2 >= url.size() || !is_hex(url[i + 1]) || !is_hex(url[i + 2]))) return false;
  }
  const std::size_t colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon + 1 == url.size()) return false;
  const std::string_view scheme = url.substr(0, colon);
  if (!std::ranges::all_of(scheme, [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; })) {
    return false;
  }
  // Schemes such as mailto and tel carry no host, so the check below does not apply to them.
  if (scheme != "http" && scheme != "https") return true;
  const std::string_view rest = url.substr(colon + 1);
  return rest.starts_with("//") && !authority_host(rest.substr(2)).empty();
}

}  // namespace shell

// The shell's own services for the front end: scoped files, paths and application info, called as
// "<service>|<operation>" through the same IPC as the host's commands and checked against the compiled-in
// permissions first. The host's own commands (names without "|") pass to the host's handler unchecked.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/command.h"
#include "shell/context.h"
#include "shell/result.h"

namespace shell {

struct ServiceSettings {
  Permissions permissions;
  std::filesystem::path app_data;  // what "$APPDATA" stands for in the file scope
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string updater_endpoint;
  std::string updater_pubkey;  // a minisign public-key file as one line of base64; empty: no updates
  // Test builds: where the opener records what it was asked to open instead of launching anything.
  std::filesystem::path opener_record_file;
};

// Routes service calls to the services and everything else to host_commands.
CommandHandler with_services(ServiceSettings settings, CommandHandler host_commands);

// Whether window may call service|operation at all; the error says why not.
Status check_operation_allowed(const Permissions& permissions, std::string_view window, std::string_view service,
                               std::string_view operation);

// The file scope's patterns resolved against the application-data folder. A path is checked as the file system
// would reach it: relative paths start at the application-data folder, "." and ".." are folded, symbolic links
// are followed, and for a path that does not exist yet its nearest existing parent is resolved.
class FileScope {
 public:
  FileScope(std::span<const std::string_view> patterns, std::filesystem::path app_data);

  // The resolved path when it lies within the scope; the operation then works on this path only.
  Result<std::filesystem::path> resolve(std::string_view requested) const;

 private:
  std::span<const std::string_view> patterns_;
  std::filesystem::path app_data_;
};

// Whether url matches one of the opener's patterns ("*" matches any run of characters).
bool url_in_scope(std::span<const std::string_view> patterns, std::string_view url);

// Whether url reads whole as one URI: only the characters a URI may hold (no spaces, controls or line breaks
// that a program receiving it could cut at), well-formed percent escapes, a scheme, and for http(s) a host.
bool url_is_whole(std::string_view url);

// Replaces the file whole or not at all: the text goes to a temporary file in the same folder, is flushed to
// disk, given its mode, and is renamed over the target. On any failure the old file is left as it was.
Status write_file_atomically(const std::filesystem::path& target, std::string_view text,
                             std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write);

}  // namespace shell

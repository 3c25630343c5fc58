// Desktop updates from the maker's release feed. The feed (GET <web origin>/api/release/latest) answers JSON:
//
//   {"version": "0.3.0", "notes": "…", "pub_date": "2026-12-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/inkwold-0.3.0-linux-x86_64",
//                                   "signature": "<the package's .minisig file as one line of base64>"}}}
//
// The package is the new executable itself. It is installed only when its minisign signature holds for the
// configured key and its trusted comment names a version ("version:0.3.0") newer than the running one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

inline constexpr std::string_view release_platform = "linux-x86_64";

struct ReleaseUpdate {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;
};

// The feed's release for this platform when it is newer than current_version; nullopt when there is none.
Result<std::optional<ReleaseUpdate>> parse_release_feed(std::string_view body, std::string_view current_version);

// Verifies the downloaded package and, only then, replaces the executable with it (written beside it and
// renamed over it). Nothing is written when any check fails.
Status install_release(std::span<const std::uint8_t> package, const ReleaseUpdate& update, std::string_view pubkey,
                       std::string_view current_version, const std::filesystem::path& executable);

}  // namespace shell

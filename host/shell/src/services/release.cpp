// The release feed's content and the checked installation of a downloaded package.
#include <nlohmann/json.hpp>

#include "shell/minisign.h"
#include "shell/services.h"
#include "shell/updater.h"

namespace shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A missing key and a value of another type both come back as an empty string, so callers test for
// emptiness alone.
std::string text_or_empty(const json& object, const char* key) {
  return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : "";
}

}  // namespace

// There are three results: an error for a malformed feed, an empty optional when there is nothing
// to install, and a filled one for a newer release. The version is compared before the package
// entry is looked at, so a bad entry in a release that is not newer raises no error.
Result<std::optional<ReleaseUpdate>> parse_release_feed(std::string_view body, std::string_view current_version) {
  // With exceptions off, text that is not JSON parses to a discarded value, which is_object() then
  // refuses.
  const json feed = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!feed.is_object() || !feed.contains("version") || !feed["version"].is_string()) {
    return Error{"the release feed is not a release"};
  }
  ReleaseUpdate update;
  update.version = feed["version"].get<std::string>();
  update.notes = text_or_empty(feed, "notes");
  update.pub_date = text_or_empty(feed, "pub_date");
  if (!is_newer_version(update.version, current_version)) return std::optional<ReleaseUpdate>();
  const std::string platform(release_platform);
  if (!feed.contains("platforms") || !feed["platforms"].is_object() || !feed["platforms"].contains(platform)) {
    return std::optional<ReleaseUpdate>();  // nothing for this platform in this release
  }
  const json& package = feed["platforms"][platform];
  if (!package.is_object()) return Error{"the release feed's package entry is malformed"};
  update.url = text_or_empty(package, "url");
  update.signature = text_or_empty(package, "signature");
  if (!update.url.starts_with("https://") || update.signature.empty()) {
    return Error{"the release feed's package needs an https URL and a signature"};
  }
  return std::optional<ReleaseUpdate>(std::move(update));
}

// Each check returns early, and the executable is touched only after all of them have passed.
Status install_release(std::span<const std::uint8_t> package, const ReleaseUpdate& update, std::string_view pubkey,
                       std::string_view current_version, const fs::path& executable) {
  auto key = parse_minisign_public_key(pubkey);
  if (!key) return Error{key.error()};
  auto comment = verify_minisign(key.value(), update.signature, package);
  if (!comment) return Error{comment.error()};
  // The version is read from the comment that verify_minisign returned, so this must follow the
  // signature check.
  auto version = signed_version(comment.value());
  if (!version) return Error{version.error()};
  // The signed version decides: an old release signed with the right key must not be installed again.
  if (!is_newer_version(version.value(), current_version)) {
    return Error{"the signed release " + version.value() + " is not newer than " + std::string(current_version)};
  }
  // With 0.2.1 running, a package signed as 0.2.9 is newer, yet it is refused if the feed
  // announced 0.3.0.
  if (version.value() != update.version) {
    return Error{"the signed release " + version.value() + " is not the announced " + update.version};
  }
  using fs::perms;
  const std::string_view bytes(reinterpret_cast<const char*>(package.data()), package.size());
  // The mode comes to 0755, so the replaced file stays executable.
  return write_file_atomically(
      executable, bytes,
      perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
}

}  // namespace shell

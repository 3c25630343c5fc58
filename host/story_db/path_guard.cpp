/*
 * Decides whether a path may be opened as a story file, answering a refusal text or nothing.
 * story_path_refusal judges the text alone, from its general form down to the exact folder, while
 * story_link_refusal looks at the disk.
 */
#include "story_db/path_guard.h"

#include <array>
#include <string_view>
#include <system_error>

namespace wold_db {
namespace {

constexpr std::string_view kExtension = ".wold";

std::string refusal(std::string_view reason, const std::string& path) {
  return "wold db path refused (" + std::string(reason) + "): " + path;
}

// ASCII case is ignored, so "FILE:" is caught as well.
bool starts_with_uri_scheme(std::string_view path) {
  constexpr std::string_view kScheme = "file:";
  if (path.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = path[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

// The story folder as text, without trailing separators (the root stays "/").
std::string folder_text(const std::filesystem::path& story_folder) {
  std::string folder = story_folder.native();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool is_link(const std::string& path) {
  // A file that does not exist yet counts as no link, which lets a new story be created.
  std::error_code ignored;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored));
}

}  // namespace

std::optional<std::string> story_link_refusal(const std::string& path) {
  // SQLite keeps its journal, write-ahead log and shared memory beside the database under these
  // suffixes, so a link there would redirect writes too.
  constexpr std::array<std::string_view, 4> kSuffixes = {"", "-journal", "-wal", "-shm"};
  for (std::string_view suffix : kSuffixes) {
    if (is_link(path + std::string(suffix))) return refusal("a symbolic link", path + std::string(suffix));
  }
  return std::nullopt;
}

std::optional<std::string> story_path_refusal(const std::filesystem::path& story_folder, const std::string& path) {
  // SQLite takes the path as a C string and would stop at the NUL, opening another name than the
  // one checked here.
  if (path.find('\0') != std::string::npos) {
    return std::string("wold db path refused (it holds a NUL character)");
  }
  if (starts_with_uri_scheme(path)) return refusal("URI form", path);
  if (path.empty() || path.front() != '/') return refusal("not an absolute path", path);

  // Every component between separators must be a plain name.
  std::string_view rest(path);
  rest.remove_prefix(1);
  std::string_view last;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    // Catches doubled and trailing slashes, as in "/w//a.wold" and "/w/".
    if (component.empty()) return refusal("empty path component", path);
    if (component == "." || component == "..") return refusal("\".\" or \"..\" component", path);
    if (slash == std::string_view::npos) {
      last = component;
      break;
    }
    rest.remove_prefix(slash + 1);
  }

  // A bare ".wold" is refused, as its 5 bytes do not exceed the extension's 5; the size test also
  // keeps the subtraction from wrapping.
  if (last.size() <= kExtension.size() || last.substr(last.size() - kExtension.size()) != kExtension) {
    return refusal("not a .wold file name", path);
  }

  const std::string folder = folder_text(story_folder);
  const std::size_t last_slash = path.rfind('/');
  const std::string parent = last_slash == 0 ? std::string("/") : path.substr(0, last_slash);
  // The comparison is textual: with the folder "/w", "/w/a.wold" has the parent "/w" and passes,
  // while "/w/sub/a.wold" has "/w/sub" and is refused.
  if (folder.empty() || parent != folder) return refusal("not directly inside the story folder", path);
  return std::nullopt;
}

}  // namespace wold_db

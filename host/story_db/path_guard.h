// Which paths wold_db_open accepts: only "<story folder>/<one file name>.wold", checked lexically, and never
// a symbolic link there (it could lead SQLite to a file outside the folder).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace wold_db {

// nullopt when `path` is an absolute path of the form <story folder>/<name>.wold (the folder
// being exactly `story_folder`, the name a single non-empty component); otherwise the reason
// it is refused, as the full error text. Never touches the file system.
std::optional<std::string> story_path_refusal(const std::filesystem::path& story_folder, const std::string& path);

// For a path `story_path_refusal` accepted: the reason it is refused when the story file, or the journal or
// write-ahead files SQLite keeps beside it, is a symbolic link. SQLite follows links, so a link planted in the
// story folder would let writes land outside it. Looks at the links themselves, never follows them.
std::optional<std::string> story_link_refusal(const std::string& path);

}  // namespace wold_db

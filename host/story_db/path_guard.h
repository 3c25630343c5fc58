// Which paths wold_db_open accepts: only "<story folder>/<one file name>.wold", checked lexically.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace wold_db {

// nullopt when `path` is an absolute path of the form <story folder>/<name>.wold (the folder
// being exactly `story_folder`, the name a single non-empty component); otherwise the reason
// it is refused, as the full error text. Never touches the file system.
std::optional<std::string> story_path_refusal(const std::filesystem::path& story_folder, const std::string& path);

}  // namespace wold_db

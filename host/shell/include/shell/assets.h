// The embedded front end: finding a file for a request path and decompressing it.
#pragma once

#include <string>
#include <string_view>

#include "shell/context.h"
#include "shell/result.h"

namespace shell {

// The path itself, then with ".html", then with "/index.html" appended; failing those, "/index.html".
// Null only when the table has no index page either.
const Asset* find_asset(const AssetTable& table, std::string_view path);

Result<std::string> decompress_asset(const Asset& asset);

}  // namespace shell

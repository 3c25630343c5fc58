// Turns the front end's build output into the table the host embeds: every file Brotli-compressed, with its
// MIME type, and the content-security-policy hashes of the script modules and of each page's inline scripts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace asset_pack {

struct PackedFile {
  std::string path;  // from the site's root, with a leading slash
  std::string mime;
  std::string compressed;
  std::size_t size = 0;
  std::vector<std::string> inline_script_hashes;  // HTML pages only
};

struct PackedSite {
  std::vector<PackedFile> files;           // sorted by path, byte by byte
  std::vector<std::string> module_hashes;  // one per script module (.js, .mjs), sorted
};

std::string mime_type(std::string_view path);

// The text of every <script> element without a src attribute that has content, in document order.
std::vector<std::string> inline_scripts(std::string_view html);

// "'sha256-<base64 of the SHA-256 digest>'", a CSP source for exactly these bytes.
std::string csp_hash(std::string_view bytes);

std::string brotli_compress(std::string_view bytes);

// Reads and packs every file below the root. The root must hold "index.html".
shell::Result<PackedSite> pack_site(const std::filesystem::path& root);

// Writes assets.bin (the compressed files, back to back), assets.S (embeds the blob with .incbin) and
// assets_table.cpp (defines embedded_assets(), the table over the blob) into the folder.
shell::Status write_embedding(const PackedSite& site, const std::filesystem::path& out_dir);

}  // namespace asset_pack

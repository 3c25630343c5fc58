/*
 * Finds embedded files by request path and unpacks them with Brotli. Lookup yields a pointer into
 * the table, which decompress_asset turns into a fresh string.
 */
#include "shell/assets.h"

#include <algorithm>
#include <string>

#include <brotli/decode.h>

namespace shell {

namespace {

const Asset* find_exact(const AssetTable& table, std::string_view path) {
  // Binary search: the table must be sorted by path in byte order, or existing files are missed.
  auto it = std::lower_bound(table.assets.begin(), table.assets.end(), path,
                             [](const Asset& asset, std::string_view p) { return asset.path < p; });
  return it != table.assets.end() && it->path == path ? &*it : nullptr;
}

}  // namespace

const Asset* find_asset(const AssetTable& table, std::string_view path) {
  // "/guide/" is looked up as "/guide", so that it finds "/guide.html" or "/guide/index.html".
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::string base(path);
  for (const std::string& candidate : {base, base + ".html", base + "/index.html"}) {
    if (const Asset* asset = find_exact(table, candidate)) return asset;
  }
  // Unknown paths get the index page; "/" also ends here, as its candidates are "/", "/.html" and
  // "//index.html".
  return find_exact(table, "/index.html");
}

Result<std::string> decompress_asset(const Asset& asset) {
  std::string out(asset.size, '\0');
  std::size_t decoded = out.size();
  const auto status =
      BrotliDecoderDecompress(asset.compressed.size(), reinterpret_cast<const std::uint8_t*>(asset.compressed.data()),
                              &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  // asset.size must be the exact unpacked size: a larger result does not fit the buffer, a smaller
  // one fails the second test.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return Error{"embedded file " + std::string(asset.path) + " does not decompress"};
  }
  return out;
}

}  // namespace shell

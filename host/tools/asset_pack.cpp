#include "asset_pack.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <brotli/encode.h>
#include <glib.h>

namespace asset_pack {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view style_nonce_placeholder = "__IW_STYLE_NONCE__";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::size_t find_ci(std::string_view haystack, std::string_view needle, std::size_t from) {
  auto it =
      std::search(haystack.begin() + static_cast<std::ptrdiff_t>(std::min(from, haystack.size())), haystack.end(),
                  needle.begin(), needle.end(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                  });
  return it == haystack.end() ? std::string_view::npos : static_cast<std::size_t>(it - haystack.begin());
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The end of a start tag that begins at `at` ("<script ..."), skipping quoted attribute values; npos if the
// tag does not end. Sets has_src when the tag carries a src attribute.
std::size_t parse_script_tag(std::string_view html, std::size_t at, bool& has_src) {
  has_src = false;
  std::size_t i = at + std::string_view("<script").size();
  while (i < html.size()) {
    while (i < html.size() && (is_space(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size()) break;
    if (html[i] == '>') return i;
    const std::size_t name_start = i;
    while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
    if (lower(html.substr(name_start, i - name_start)) == "src") has_src = true;
    while (i < html.size() && is_space(html[i])) ++i;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && is_space(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const std::size_t close = html.find(html[i], i + 1);
        if (close == std::string_view::npos) return std::string_view::npos;
        i = close + 1;
      } else {
        while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
      }
    }
  }
  return std::string_view::npos;
}

// What the HTML parser hands the script engine: line breaks normalised to LF.
std::string normalise_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

shell::Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return shell::Error{"cannot read " + path.string()};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

shell::Status write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return shell::Error{"cannot write " + path.string()};
  return {};
}

// A C++ string literal for any bytes (octal escapes, so no following character is swallowed).
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string string_views(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += "    " + cpp_literal(item) + "sv,\n";
  return out;
}

}  // namespace

std::string mime_type(std::string_view path) {
  static const std::map<std::string, std::string, std::less<>> types = {
      {".html", "text/html"},        {".htm", "text/html"},
      {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"},
      {".map", "application/json"},  {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"}, {".txt", "text/plain"},
      {".xml", "application/xml"},   {".png", "image/png"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},         {".webp", "image/webp"},
      {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},
      {".icns", "image/icns"},       {".woff", "font/woff"},
      {".woff2", "font/woff2"},      {".ttf", "font/ttf"},
      {".otf", "font/otf"},          {".eot", "application/vnd.ms-fontobject"},
  };
  const std::string extension = lower(fs::path(path).extension().string());
  auto it = types.find(extension);
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while (true) {
    const std::size_t tag = find_ci(html, "<script", at);
    const std::size_t comment = html.find("<!--", at);
    if (tag == std::string_view::npos) break;
    if (comment != std::string_view::npos && comment < tag) {
      const std::size_t end = html.find("-->", comment + 4);
      if (end == std::string_view::npos) break;
      at = end + 3;
      continue;
    }
    const std::size_t after = tag + std::string_view("<script").size();
    if (after < html.size() && !is_space(html[after]) && html[after] != '>' && html[after] != '/') {
      at = after;  // <scripts>, <script-foo>: not a script element
      continue;
    }
    bool has_src = false;
    const std::size_t open_end = parse_script_tag(html, tag, has_src);
    if (open_end == std::string_view::npos) break;
    const std::size_t close = find_ci(html, "</script", open_end + 1);
    const std::size_t content_end = close == std::string_view::npos ? html.size() : close;
    const std::string_view content = html.substr(open_end + 1, content_end - open_end - 1);
    if (!has_src && !content.empty()) scripts.push_back(normalise_newlines(content));
    if (close == std::string_view::npos) break;
    at = close + 1;
  }
  return scripts;
}

std::string csp_hash(std::string_view bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string source = std::string("'sha256-") + base64 + "'";
  g_free(base64);
  return source;
}

std::string brotli_compress(std::string_view bytes) {
  // The highest quality costs about eight times the time of quality 9 for some 8% fewer bytes; the few
  // large files (fonts, WebAssembly, the word list) get quality 9 so the build step stays short.
  const int quality = bytes.size() > (1u << 20) ? 9 : BROTLI_MAX_QUALITY;
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 1024, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

shell::Result<PackedSite> pack_site(const fs::path& root) {
  std::error_code error;
  if (!fs::is_regular_file(root / "index.html", error)) {
    return shell::Error{"no index.html in " + root.string() + ": build the front end first (bash scripts/build-web)"};
  }
  PackedSite site;
  std::vector<std::string> contents;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    auto bytes = read_file(it->path());
    if (!bytes) return shell::Error{bytes.error()};
    PackedFile file;
    file.path = "/";
    file.path += it->path().lexically_relative(root).generic_string();
    file.mime = mime_type(file.path);
    file.size = bytes.value().size();
    site.files.push_back(std::move(file));
    contents.push_back(std::move(bytes).value());
  }
  if (error) return shell::Error{"cannot list " + root.string() + ": " + error.message()};

  for (std::size_t i = 0; i < site.files.size(); ++i) {
    PackedFile& file = site.files[i];
    const std::string& bytes = contents[i];
    if (file.mime == "text/javascript") site.module_hashes.push_back(csp_hash(bytes));
    if (file.mime != "text/html") continue;
    for (const std::string& script : inline_scripts(bytes)) {
      // The placeholder is filled in when the page is served, which would change the script's hash.
      if (script.find(style_nonce_placeholder) != std::string::npos) {
        return shell::Error{file.path + ": an inline script holds the style nonce placeholder"};
      }
      file.inline_script_hashes.push_back(csp_hash(script));
    }
  }

  // Compression dominates the build step; the files are compressed in parallel.
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < site.files.size();) site.files[i].compressed = brotli_compress(contents[i]);
    });
  }
  for (auto& worker : pool) worker.join();

  std::sort(site.files.begin(), site.files.end(),
            [](const PackedFile& a, const PackedFile& b) { return a.path < b.path; });
  std::sort(site.module_hashes.begin(), site.module_hashes.end());
  site.module_hashes.erase(std::unique(site.module_hashes.begin(), site.module_hashes.end()), site.module_hashes.end());
  return site;
}

shell::Status write_embedding(const PackedSite& site, const fs::path& out_dir) {
  std::error_code error;
  fs::create_directories(out_dir, error);
  if (error) return shell::Error{"cannot create " + out_dir.string() + ": " + error.message()};

  std::string blob;
  std::string hash_lists;
  std::string entries;
  for (std::size_t i = 0; i < site.files.size(); ++i) {
    const PackedFile& file = site.files[i];
    std::string hashes = "{}";
    if (!file.inline_script_hashes.empty()) {
      const std::string name = "inline_hashes_" + std::to_string(i);
      hash_lists +=
          "constexpr std::string_view " + name + "[] = {\n" + string_views(file.inline_script_hashes) + "};\n";
      hashes = name;
    }
    entries += "    {" + cpp_literal(file.path) + "sv, " + cpp_literal(file.mime) + "sv, {inkwold_asset_blob + " +
               std::to_string(blob.size()) + ", " + std::to_string(file.compressed.size()) + "}, " +
               std::to_string(file.size) + ", " + hashes + "},\n";
    blob += file.compressed;
  }
  std::string modules = "const std::span<const std::string_view> module_hashes;\n";
  if (!site.module_hashes.empty()) {
    modules = "constexpr std::string_view module_hashes[] = {\n" + string_views(site.module_hashes) + "};\n";
  }

  const std::string table =
      "// Generated by embed_assets; do not edit.\n"
      "#include <cstddef>\n#include <string_view>\n\n#include \"shell/context.h\"\n\n"
      "extern \"C\" const std::byte inkwold_asset_blob[];\n\n"
      "namespace {\n\nusing namespace std::string_view_literals;\n\n" +
      hash_lists + "\n" + modules + "\nconst shell::Asset assets[] = {\n" + entries +
      "};\n\n}  // namespace\n\n"
      "const shell::AssetTable& embedded_assets() {\n"
      "  static const shell::AssetTable table{assets, module_hashes};\n"
      "  return table;\n}\n";

  const fs::path blob_path = fs::absolute(out_dir / "assets.bin");
  const std::string assembly =
      "/* Generated by embed_assets; do not edit. */\n"
      "    .section .rodata.inkwold_assets, \"a\"\n"
      "    .balign 16\n"
      "    .globl inkwold_asset_blob\n"
      "    .type inkwold_asset_blob, @object\n"
      "inkwold_asset_blob:\n"
      "    .incbin " +
      cpp_literal(blob_path.string()) +
      "\n"
      "    .size inkwold_asset_blob, . - inkwold_asset_blob\n"
      "    .section .note.GNU-stack, \"\", @progbits\n";

  if (auto written = write_file(blob_path, blob); !written) return written;
  if (auto written = write_file(out_dir / "assets.S", assembly); !written) return written;
  return write_file(out_dir / "assets_table.cpp", table);
}

}  // namespace asset_pack

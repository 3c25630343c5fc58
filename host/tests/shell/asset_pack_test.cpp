/*
 * Exercises the packing of a site folder from its small helpers up to the generated files. The
 * type, script and hash helpers are tested alone first, since the packing tests then use csp_hash
 * to work out what they expect. Those later tests write a small site into a temporary folder, pack
 * it, and inspect either the result in memory or the files generated from it.
 */
#include "asset_pack.h"

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/assets.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct MimeCase {
  std::string_view path;
  std::string_view mime;
};
// Shows the path alone in test output, which is enough to identify the case.
void PrintTo(const MimeCase& c, std::ostream* out) { *out << c.path; }

class MimeType : public ::testing::TestWithParam<MimeCase> {};

TEST_P(MimeType, FollowsTheExtension) { EXPECT_EQ(asset_pack::mime_type(GetParam().path), GetParam().mime); }

// Only the part after the last dot decides, so "entry.E1xyWpek.js" is a script. Letter case is
// ignored, as "/LOUD.HTML" shows, and both the extension "fst" and a name without one give
// application/octet-stream.
INSTANTIATE_TEST_SUITE_P(
    Extensions, MimeType,
    ::testing::Values(MimeCase{"/index.html", "text/html"}, MimeCase{"/_nuxt/entry.E1xyWpek.js", "text/javascript"},
                      MimeCase{"/_nuxt/entry.E1xyWpek.css", "text/css"}, MimeCase{"/lexicon.wasm", "application/wasm"},
                      MimeCase{"/sql-wasm.wasm", "application/wasm"},
                      MimeCase{"/lexicon.fst", "application/octet-stream"},
                      MimeCase{"/_nuxt/builds/latest.json", "application/json"},
                      MimeCase{"/fonts/materialdesignicons-webfont.woff2", "font/woff2"},
                      MimeCase{"/fonts/materialdesignicons-webfont.woff", "font/woff"},
                      MimeCase{"/fonts/materialdesignicons-webfont.ttf", "font/ttf"},
                      MimeCase{"/fonts/materialdesignicons-webfont.eot", "application/vnd.ms-fontobject"},
                      MimeCase{"/icons/32x32.png", "image/png"}, MimeCase{"/hero.jpg", "image/jpeg"},
                      MimeCase{"/logo.svg", "image/svg+xml"}, MimeCase{"/favicon.ico", "image/x-icon"},
                      MimeCase{"/LOUD.HTML", "text/html"}, MimeCase{"/no-extension", "application/octet-stream"}));

// `scripts` holds the expected script texts in page order; an empty list means that the page
// yields none.
struct ScriptCase {
  std::string_view html;
  std::vector<std::string> scripts;
};
// PrintToString quotes the page and escapes its line breaks, so each case stays on one line of
// output.
void PrintTo(const ScriptCase& c, std::ostream* out) { *out << ::testing::PrintToString(std::string(c.html)); }

class InlineScripts : public ::testing::TestWithParam<ScriptCase> {};

// The text must come out exactly as a browser sees it, surrounding whitespace included, because a
// CSP hash matches only identical content.
TEST_P(InlineScripts, AreTheScriptsWithoutSrcThatHaveContent) {
  EXPECT_EQ(asset_pack::inline_scripts(GetParam().html), GetParam().scripts);
}

// Several cases are traps for simple text searching. A ">" inside a quoted attribute does not end
// the tag, and neither "data-source" nor the word src inside a value counts as a src attribute.
// Scripts in comments and tags that merely begin with "script" are skipped. CRLF and lone CR
// become LF, as in HTML parsing, so "line1\r\nline2\rline3" yields three lines joined by LF.
INSTANTIATE_TEST_SUITE_P(
    Pages, InlineScripts,
    ::testing::Values(ScriptCase{"<script>a()</script>", {"a()"}},
                      ScriptCase{R"(<script type="module" src="/_nuxt/x.js" crossorigin></script>)", {}},
                      ScriptCase{"<script src=/x.js>ignored</script>", {}}, ScriptCase{"<script></script>", {}},
                      ScriptCase{"<SCRIPT>b()</SCRIPT>", {"b()"}},
                      ScriptCase{R"(<script type="application/json" id="__NUXT_DATA__">[1]</script>)", {"[1]"}},
                      ScriptCase{R"(<script data-note="a>src">c()</script>)", {"c()"}},
                      ScriptCase{"<script data-source=x>d()</script>", {"d()"}},
                      ScriptCase{"<!-- <script>hidden()</script> --><script>e()</script>", {"e()"}},
                      ScriptCase{"<scripts>not()</scripts><script-x>not()</script-x>", {}},
                      ScriptCase{"<script>one()</script><p></p><script>\ntwo()\n</script>", {"one()", "\ntwo()\n"}},
                      ScriptCase{"<script>line1\r\nline2\rline3</script>", {"line1\nline2\nline3"}},
                      ScriptCase{"<script>if (a < b) x = '</scr' + 'ipt>';</script>",
                                 {"if (a < b) x = '</scr' + 'ipt>';"}}));

// The single quotes belong to the CSP source syntax. A SHA-256 digest has 32 bytes, so its base64
// form has 44 characters and ends in one "=". The empty input is included as the smallest case.
TEST(CspHash, IsTheBase64OfTheSha256DigestAsACspSource) {
  EXPECT_EQ(asset_pack::csp_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(asset_pack::csp_hash("alert(1)"), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own TempDir
// and writes its own site.
class PackSite : public ::testing::Test {
 protected:
  void write(const std::string& path, std::string_view bytes) {
    fs::create_directories((root_ / path).parent_path());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the packer can read it.
    std::ofstream(root_ / path, std::ios::binary) << bytes;
  }

  // Must stay declared before root_, which is initialised from it; members are initialised in
  // declaration order.
  TempDir temp_;
  const fs::path& root_ = temp_.path();
};

TEST_F(PackSite, RefusesASiteWithoutIndexPage) {
  // Another page is present, so the refusal comes from the missing index page and not from an
  // empty folder.
  write("200.html", "<p></p>");
  auto site = asset_pack::pack_site(root_);
  ASSERT_FALSE(site);
  EXPECT_THAT(site.error(), HasSubstr("index.html"));
}

// The placeholder is refused only within an inline script; the full packing test below has it in a
// style tag's attribute and succeeds. The error has to name the page, so that the script can be
// found.
TEST_F(PackSite, RefusesAnInlineScriptHoldingTheNoncePlaceholder) {
  write("index.html", "<script>const n = '__IW_STYLE_NONCE__';</script>");
  auto site = asset_pack::pack_site(root_);
  ASSERT_FALSE(site);
  EXPECT_THAT(site.error(), HasSubstr("/index.html"));
}

TEST_F(PackSite, PacksEveryFileSortedWithTypesHashesAndCompressedBytes) {
  const std::string index =
      "<style nonce=\"__IW_STYLE_NONCE__\"></style><script>boot()</script>"
      "<script type=\"module\" src=\"/_nuxt/b.js\"></script>"
      "<script type=\"application/json\">{\"a\":1}</script>";
  // One repeated byte compresses extremely well, which makes the small size limit further down
  // reliable.
  const std::string big(100'000, 'w');
  write("index.html", index);
  write("splashscreen.html", "<p>splash</p>");
  write("_nuxt/b.js", "export const b = 2;");
  // Written after b.js on purpose for the check: the packed order must come from sorting, not from
  // the order of creation.
  write("_nuxt/a.js", "export const a = 1;");
  write("_nuxt/a.css", "a{}");
  write("lexicon.fst", big);

  auto packed = asset_pack::pack_site(root_);
  ASSERT_TRUE(packed) << packed.error();
  const asset_pack::PackedSite& site = packed.value();

  std::vector<std::string> paths;
  for (const auto& file : site.files) paths.push_back(file.path);
  // Paths sort by byte value, so "/_nuxt" comes before "/index.html": '_' is 0x5F and 'i' is 0x69.
  // The numeric indexes used below rely on this exact list.
  EXPECT_THAT(paths, ElementsAre("/_nuxt/a.css", "/_nuxt/a.js", "/_nuxt/b.js", "/index.html", "/lexicon.fst",
                                 "/splashscreen.html"));

  std::vector<std::string> modules = {asset_pack::csp_hash("export const a = 1;"),
                                      asset_pack::csp_hash("export const b = 2;")};
  // Module hashes are ordered by their own text and not by file path, so the expected pair needs
  // sorting as well.
  std::sort(modules.begin(), modules.end());
  EXPECT_EQ(site.module_hashes, modules);

  const auto& page = site.files[3];
  EXPECT_EQ(page.mime, "text/html");
  // The JSON block counts as an inline script too, while the module with a src attribute adds
  // nothing here. The hashes keep the order of the scripts in the page.
  EXPECT_THAT(page.inline_script_hashes,
              ElementsAre(asset_pack::csp_hash("boot()"), asset_pack::csp_hash("{\"a\":1}")));
  EXPECT_THAT(site.files[5].inline_script_hashes, IsEmpty());

  const auto& word_list = site.files[4];
  EXPECT_EQ(word_list.size, big.size());
  EXPECT_LT(word_list.compressed.size(), 100u);
  // Rebuilds by hand the kind of entry the lookup serves. Its compressed bytes are a span into
  // `packed`, which therefore has to outlive the asset.
  const shell::Asset asset{word_list.path,
                           word_list.mime,
                           std::as_bytes(std::span(word_list.compressed.data(), word_list.compressed.size())),
                           word_list.size,
                           {}};
  auto round_trip = shell::decompress_asset(asset);
  ASSERT_TRUE(round_trip) << round_trip.error();
  // The recovered text must equal all 100,000 original bytes, so the small compressed size above
  // cannot come from lost data.
  EXPECT_EQ(round_trip.value(), big);
}

TEST_F(PackSite, WritesTheBlobTheAssemblyAndTheTable) {
  write("index.html", "<script>boot()</script>");
  write("two words.txt", "x");
  auto site = asset_pack::pack_site(root_);
  ASSERT_TRUE(site) << site.error();
  // The output folder lies inside the site folder, so packing has to come first; otherwise the
  // generated files could be packed as assets.
  const fs::path out = root_ / "out";
  ASSERT_TRUE(asset_pack::write_embedding(site.value(), out));

  std::size_t total = 0;
  for (const auto& file : site.value().files) total += file.compressed.size();
  // The blob is the compressed files back to back, with no header or padding, so its size is
  // exactly their sum.
  EXPECT_EQ(fs::file_size(out / "assets.bin"), total);

  std::ostringstream assembly, table;
  assembly << std::ifstream(out / "assets.S").rdbuf();
  table << std::ifstream(out / "assets_table.cpp").rdbuf();
  // The path is absolute, so the assembler finds the blob whatever folder it runs in.
  EXPECT_THAT(assembly.str(), HasSubstr(".incbin \"" + fs::absolute(out / "assets.bin").string() + "\""));
  EXPECT_THAT(assembly.str(), HasSubstr(".globl inkwold_asset_blob"));
  // Each entry addresses its bytes as the blob's symbol plus an offset. The match stops before the
  // number, so the test does not depend on compressed sizes.
  EXPECT_THAT(table.str(), HasSubstr("{\"/index.html\"sv, \"text/html\"sv, {inkwold_asset_blob + "));
  EXPECT_THAT(table.str(), HasSubstr("\"/two words.txt\"sv"));
  EXPECT_THAT(table.str(), HasSubstr(asset_pack::csp_hash("boot()")));
  EXPECT_THAT(table.str(), HasSubstr("const shell::AssetTable& embedded_assets()"));
}

}  // namespace

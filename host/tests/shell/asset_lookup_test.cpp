/*
 * Checks how a request path is matched to an asset, first on a small hand-made table and then on
 * the fixture site compiled into the test. The hand-made part fixes the order of the fallbacks
 * without needing file contents. The fixture part compares the embedded entries with the source
 * files on disk, covering their bytes, order, types and script hashes.
 */
#include <array>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "asset_pack.h"
#include "embedded_assets.h"
#include "shell/assets.h"

namespace {

using namespace std::string_view_literals;

// Entries point at no bytes: the lookup reads paths only.
constexpr std::array<shell::Asset, 8> paths = {{
    {"/_nuxt/entry.js"sv, "text/javascript"sv, {}, 0, {}},
    {"/about.html"sv, "text/html"sv, {}, 0, {}},
    {"/both"sv, "text/plain"sv, {}, 0, {}},
    {"/both.html"sv, "text/html"sv, {}, 0, {}},
    {"/both/index.html"sv, "text/html"sv, {}, 0, {}},
    {"/guide/index.html"sv, "text/html"sv, {}, 0, {}},
    {"/index.html"sv, "text/html"sv, {}, 0, {}},
    {"/notes.html/index.html"sv, "text/html"sv, {}, 0, {}},
}};
// The entries above are in ascending byte order, and new ones must keep it: "/both.html" comes
// before "/both/index.html" because '.' is 0x2E and '/' is 0x2F.
const shell::AssetTable table{paths, {}};

// `served` is the path of the entry expected to answer `request`, which shows which fallback was
// taken.
struct Lookup {
  std::string_view request;
  std::string_view served;
};
// GoogleTest finds this by argument type and uses it to show the parameter in readable form when a
// case fails.
void PrintTo(const Lookup& lookup, std::ostream* out) { *out << '"' << lookup.request << "\" -> " << lookup.served; }

class AssetLookupChain : public ::testing::TestWithParam<Lookup> {};

// The candidates are tried in turn: the path itself, the path with ".html", the path with
// "/index.html", and finally the root index page. "/guide" has no entry under the first two, so it
// gets "/guide/index.html", while "/stories" fails all three and gets "/index.html".
TEST_P(AssetLookupChain, FindsTheFileOrFallsBackToTheIndexPage) {
  const shell::Asset* asset = shell::find_asset(table, GetParam().request);
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->path, GetParam().served);
}

// The last cases pin the limits of matching: "/About" differs in case and "about.html" lacks its
// leading slash, so both get the root page. A missing script gets that page too, not a null
// result.
INSTANTIATE_TEST_SUITE_P(
    Paths, AssetLookupChain,
    ::testing::Values(Lookup{"/index.html", "/index.html"}, Lookup{"/_nuxt/entry.js", "/_nuxt/entry.js"},
                      Lookup{"/about", "/about.html"}, Lookup{"/about.html", "/about.html"},
                      Lookup{"/guide", "/guide/index.html"}, Lookup{"/guide/", "/guide/index.html"},
                      Lookup{"/both", "/both"},                         // the path itself first,
                      Lookup{"/both.html", "/both.html"},               //
                      Lookup{"/notes.html", "/notes.html/index.html"},  // then "/index.html" appended
                      Lookup{"/stories", "/index.html"}, Lookup{"/stories/abc", "/index.html"},
                      Lookup{"/", "/index.html"}, Lookup{"", "/index.html"}, Lookup{"/_nuxt/missing.js", "/index.html"},
                      Lookup{"/About", "/index.html"}, Lookup{"about.html", "/index.html"}));

// Only the final fallback depends on the root page, so "/about" must still resolve when "/stories"
// has nothing left to fall back to.
TEST(AssetLookup, FindsNothingWithoutAnIndexPage) {
  constexpr std::array<shell::Asset, 1> only = {{{"/about.html"sv, "text/html"sv, {}, 0, {}}}};
  const shell::AssetTable no_index{only, {}};
  EXPECT_EQ(shell::find_asset(no_index, "/stories"), nullptr);
  ASSERT_NE(shell::find_asset(no_index, "/about"), nullptr);
}

// --- the generator's output for the fixture site, as compiled into this test ------------------------------

std::string read_source(std::string_view path) {
  // Asset paths begin with a slash, so joining the strings gives the file's path. Binary mode
  // keeps line endings unchanged for the byte comparison.
  std::ifstream in(std::string(FIXTURE_SITE_DIR) + std::string(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(EmbeddedFixtureSite, EveryFileDecompressesToItsSourceBytes) {
  const shell::AssetTable& assets = embedded_assets();
  ASSERT_EQ(assets.assets.size(), 8u);
  for (const shell::Asset& asset : assets.assets) {
    auto bytes = shell::decompress_asset(asset);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes.value(), read_source(asset.path)) << asset.path;
    // Compression can make a very small file larger, so the limit leaves a little room above the
    // original size.
    EXPECT_LT(asset.compressed.size(), asset.size + 16) << asset.path;
  }
}

TEST(EmbeddedFixtureSite, IsSortedSoTheLookupFindsEveryFile) {
  const shell::AssetTable& assets = embedded_assets();
  // Compares addresses, because a fallback to another entry would also return a non-null asset.
  for (const shell::Asset& asset : assets.assets) EXPECT_EQ(shell::find_asset(assets, asset.path), &asset);
  EXPECT_EQ(shell::find_asset(assets, "/guide")->path, "/guide/index.html");
  EXPECT_EQ(shell::find_asset(assets, "/about")->path, "/about.html");
  EXPECT_EQ(shell::find_asset(assets, "/stories")->path, "/index.html");
}

TEST(EmbeddedFixtureSite, CarriesTypesAndScriptHashes) {
  const shell::AssetTable& assets = embedded_assets();
  EXPECT_EQ(shell::find_asset(assets, "/answer.wasm")->mime, "application/wasm");
  EXPECT_EQ(shell::find_asset(assets, "/module.js")->mime, "text/javascript");
  // The path is stored with a plain space, not percent-encoded.
  EXPECT_EQ(shell::find_asset(assets, "/two words.txt")->mime, "text/plain");

  const shell::Asset* index = shell::find_asset(assets, "/index.html");
  EXPECT_EQ(index->mime, "text/html");
  ASSERT_EQ(index->inline_script_hashes.size(), 1u);
  // openssl dgst -sha256 -binary over the script's text, base64
  EXPECT_EQ(index->inline_script_hashes[0], "'sha256-7KB9/jwXzlQD0pYkYCBqoUIEXPgKJk7/WsSAQ81AERA='");
  // This page must exist as an entry of its own yet contribute no script hash.
  EXPECT_TRUE(shell::find_asset(assets, "/nonce.html")->inline_script_hashes.empty());

  ASSERT_EQ(assets.module_hashes.size(), 1u);
  // Computed from the source file, so editing the module does not require a new literal here.
  EXPECT_EQ(assets.module_hashes[0], asset_pack::csp_hash(read_source("/module.js")));
}

}  // namespace

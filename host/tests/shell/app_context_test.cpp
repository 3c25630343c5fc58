/*
 * Pins the values of the context that the app is built with: its identity, windows, icon, updater,
 * permissions and embedded front end. The tests read one shared context, built on first use and
 * never changed by them. Values that depend on the build are compared with the build settings, and
 * the rest with literals, so changing such a value means changing it here too.
 */
#include "app_context.h"

#include <numeric>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_settings.h"
#include "embedded_assets.h"

namespace {

using ::testing::ElementsAre;

// The function-local static is built once, on the first call, and lives until the program ends, so
// references taken from it stay valid throughout a test.
const shell::CompiledContext& context() {
  static const shell::CompiledContext built = inkwold::build_app_context();
  return built;
}

TEST(AppContext, NamesTheApp) {
  const shell::HostConfig& config = context().config;
  EXPECT_EQ(config.product_name, "Inkwold");
  EXPECT_EQ(config.version, "0.2.1");
  EXPECT_EQ(config.identifier, "com.inkwold.desktop");
  EXPECT_EQ(config.description, "Inkwold desktop app");
  EXPECT_EQ(config.package_name, "inkwold");
  // Follows the build setting rather than a fixed value, so the test holds in test builds and in
  // ordinary ones.
  EXPECT_EQ(config.allow_automation, inkwold::build_settings::test_build);
}

TEST(AppContext, CreatesMainHiddenThenTheSplashShownAndCentred) {
  const auto& windows = context().config.windows;
  // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
  // list. The order counts as well: main is entry 0 and the splash entry 1.
  ASSERT_EQ(windows.size(), 2u);
  const shell::HostWindowConfig& main = windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Inkwold");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 800);
  EXPECT_FALSE(main.visible);
  EXPECT_FALSE(main.center);
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.decorations);

  const shell::HostWindowConfig& splash = windows[1];
  EXPECT_EQ(splash.label, "splashscreen");
  EXPECT_EQ(splash.url, "/splashscreen.html");
  EXPECT_EQ(splash.title, "Inkwold");
  EXPECT_EQ(splash.width, 420);
  EXPECT_EQ(splash.height, 320);
  EXPECT_TRUE(splash.visible);
  EXPECT_TRUE(splash.center);
  EXPECT_FALSE(splash.resizable);
  EXPECT_FALSE(splash.decorations);
}

TEST(AppContext, HasA32By32RgbaWindowIcon) {
  const shell::WindowIcon& icon = context().config.default_window_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  // Four bytes per pixel: 32 * 32 * 4 = 4096.
  EXPECT_EQ(icon.rgba.size(), 4096u);
  // Byte 3 is the alpha of the first pixel.
  EXPECT_EQ(icon.rgba[3], 0) << "the corner is transparent";
  // Row 16, column 4 is pixel 16 * 32 + 4 = 516, whose alpha lies at byte 516 * 4 + 3 = 2067.
  EXPECT_EQ(icon.rgba[(16 * 32 + 4) * 4 + 3], 255) << "the tile is opaque";
}

TEST(AppContext, PointsTheUpdaterAtTheMakersReleaseFeed) {
  const shell::UpdaterConfig& updater = context().config.updater;
  EXPECT_EQ(updater.endpoint, std::string(inkwold::build_settings::web_origin) + "/api/release/latest");
  EXPECT_EQ(updater.pubkey, inkwold::build_settings::updater_pubkey);
  // ElementsAre checks order as well as content, so rearranging the icons fails too.
  EXPECT_THAT(context().config.bundle_icons, ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                         "icons/icon.icns", "icons/icon.ico"));
}

TEST(AppContext, AllowsTheFrontEnd107ServiceOperationsFromMainOnly) {
  const shell::Permissions& permissions = context().permissions;
  EXPECT_EQ(permissions.window, "main");
  std::map<std::string_view, std::size_t> counts;
  // Collecting the counts in a map makes the comparison independent of the order in which services
  // are listed, and a mismatch shows which service changed.
  for (const auto& service : permissions.allowed) counts[service.service] = service.operations.size();
  EXPECT_EQ(counts, (std::map<std::string_view, std::size_t>{{"app", 8},
                                                             {"dialog", 3},
                                                             {"event", 4},
                                                             {"fs", 6},
                                                             {"image", 5},
                                                             {"menu", 22},
                                                             {"opener", 2},
                                                             {"path", 8},
                                                             {"resources", 1},
                                                             {"tray", 12},
                                                             {"updater", 4},
                                                             {"webview", 4},
                                                             {"window", 28}}));
  // The size_t start value sets the type in which the sum is kept.
  const std::size_t total = std::accumulate(counts.begin(), counts.end(), std::size_t{0},
                                            [](std::size_t sum, const auto& entry) { return sum + entry.second; });
  // Adding or removing an operation means updating both its service's count above and this total.
  EXPECT_EQ(total, 107u);
}

TEST(AppContext, ScopesFileAccessToThreeFoldersAndTheOpenerToFourSchemes) {
  EXPECT_THAT(context().permissions.file_scope,
              ElementsAre("$APPDATA/drafts", "$APPDATA/drafts/**", "$APPDATA/local", "$APPDATA/local/**",
                          "$APPDATA/wolds", "$APPDATA/wolds/**"));
  EXPECT_THAT(context().permissions.opener_scope, ElementsAre("mailto:*", "tel:*", "http://*", "https://*"));
}

TEST(AppContext, CarriesTheEmbeddedFrontEnd) {
  // Checked first because two empty tables could both have a null data pointer and pass the
  // comparison below.
  EXPECT_FALSE(context().assets.assets.empty());
  // Equal addresses show that the context refers to the embedded table itself and not to a copy.
  EXPECT_EQ(context().assets.assets.data(), embedded_assets().assets.data());
}

}  // namespace

// The shell's services behind their permission gate: which windows and operations are allowed, which paths the
// file scope admits once "..", links and missing folders are accounted for, and whole-or-nothing writes.
#include "shell/services.h"

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "app_context.h"
#include "fake_windows.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sorted because a directory iterator gives no fixed order. Hidden files are listed too, so a
// leftover temporary file would show up.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// An application-data folder with "wolds" and "drafts", a sibling folder, and links out of and within the scope.
class ServicesTest : public ::testing::Test {
 protected:
  // The "local" folder is deliberately not made here although the scope admits it, so its cases
  // test paths whose first folder is still missing.
  void SetUp() override {
    fs::create_directories(app_data() / "wolds");
    fs::create_directories(app_data() / "drafts");
    fs::create_directories(app_data() / "other");
    fs::create_directories(root_.path() / "outside");
    std::ofstream(root_.path() / "outside" / "secret") << "secret";
    fs::create_directory_symlink(root_.path() / "outside", app_data() / "wolds" / "out");
    fs::create_directory_symlink(app_data() / "drafts", app_data() / "wolds" / "in");
    // The target does not exist, so a write through this link would create a file outside the
    // application data.
    fs::create_symlink(root_.path() / "outside" / "missing", app_data() / "wolds" / "dangling");
    windows_.windows = {{"main", {true}}, {"splashscreen", {true}}};
  }

  fs::path app_data() const { return root_.path() / "data" / "com.inkwold.desktop"; }

  shell::CommandHandler handler() {
    return shell::with_services(shell::ServiceSettings{.permissions = context_.permissions,
                                                       .app_data = app_data(),
                                                       .product_name = "Inkwold",
                                                       .version = "0.2.1",
                                                       .identifier = "com.inkwold.desktop",
                                                       .opener_record_file = root_.path() / "opened.txt"},
                                [this](shell::CommandCall& call) {
                                  host_commands_.emplace_back(call.name);
                                  call.reply.resolve(nullptr);
                                  return true;
                                });
  }

  // Every call, refused ones included, must count as handled and be answered by the time the block
  // ends, because the answer is then read without a check.
  shell::Result<json> call(std::string_view name, const json& args = json::object(), std::string window = "main") {
    std::optional<shell::Result<json>> answer;
    {
      shell::Reply reply([&](shell::Result<json> outcome) { answer.emplace(std::move(outcome)); });
      shell::CommandCall call{name, args, shell::WindowRef(windows_, std::move(window)), reply};
      EXPECT_TRUE(handler()(call));
    }
    return std::move(*answer);
  }

  TempDir root_;
  FakeWindows windows_;
  // The application's own compiled permissions are used, so changing them can change the outcome
  // of these tests.
  shell::CompiledContext context_ = inkwold::build_app_context();
  std::vector<std::string> host_commands_;
};

struct GateCase {
  const char* window;
  const char* call;
  bool allowed;
};

class GateTest : public ServicesTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateTest, AllowsOnlyTheTableFromTheMainWindow) {
  const GateCase& row = GetParam();
  // Every row gets the same arguments; app|version succeeds although it has no use for a path.
  auto answer = call(row.call, {{"path", "wolds"}}, row.window);
  if (row.allowed) {
    EXPECT_TRUE(answer.ok()) << answer.error();
  } else {
    ASSERT_FALSE(answer.ok());
    // The wording is checked so that a call failing for another reason, such as a bad argument,
    // does not pass as a refusal by the gate.
    EXPECT_NE(answer.error().find("is not allowed"), std::string::npos) << answer.error();
  }
}

// The same operations are allowed from main and refused from the splash window, so the window
// counts as well as the name. Names are case-sensitive in both halves: "FS|exists" and "fs|Exists"
// are refused.
INSTANTIATE_TEST_SUITE_P(
    Calls, GateTest,
    ::testing::Values(GateCase{"main", "fs|exists", true}, GateCase{"main", "app|version", true},
                      GateCase{"splashscreen", "fs|exists", false}, GateCase{"splashscreen", "app|version", false},
                      GateCase{"main", "window|show", false}, GateCase{"main", "window|close", false},
                      GateCase{"main", "window|set_size", false}, GateCase{"main", "fs|copy_file", false},
                      GateCase{"main", "fs|read_file", false}, GateCase{"main", "FS|exists", false},
                      GateCase{"main", "fs|Exists", false}, GateCase{"main", "shell|execute", false}));

// Neither name has the "|" that service calls carry. They reach the host from the splash window
// and with a path outside the scope, so neither the window nor the file rules apply to them here.
TEST_F(ServicesTest, HostCommandsPassThroughUnchecked) {
  EXPECT_TRUE(call("close_splashscreen", json::object(), "splashscreen").ok());
  EXPECT_TRUE(call("wold_db_open", {{"path", "/anywhere.wold"}}).ok());
  EXPECT_EQ(host_commands_, (std::vector<std::string>{"close_splashscreen", "wold_db_open"}));
}

// Each call is refused on different grounds: the calling window, a folder outside the scope, a
// ".." that leads out of wolds, and a link to the outside folder. The checks on disk matter as
// much as the errors, since a refusal that came after the work would still return one.
TEST_F(ServicesTest, RefusedCallsHaveNoEffect) {
  auto splash = call("fs|write_text_file", {{"path", "wolds/from-splash.json"}, {"contents", "x"}}, "splashscreen");
  auto sibling = call("fs|write_text_file", {{"path", "other/x.json"}, {"contents", "x"}});
  auto escaped = call("fs|mkdir", {{"path", "wolds/../made"}, {"recursive", true}});
  auto through_link = call("fs|remove", {{"path", "wolds/out/secret"}});
  EXPECT_FALSE(splash.ok() || sibling.ok() || escaped.ok() || through_link.ok());
  EXPECT_FALSE(fs::exists(app_data() / "wolds" / "from-splash.json"));
  EXPECT_FALSE(fs::exists(app_data() / "other" / "x.json"));
  EXPECT_FALSE(fs::exists(app_data() / "made"));
  EXPECT_EQ(read_file(root_.path() / "outside" / "secret"), "secret");
}

struct ScopeCase {
  const char* path;
  bool allowed;
};

class ScopeTest : public ServicesTest, public ::testing::WithParamInterface<ScopeCase> {};

// Asks the scope directly, without the gate or a window, so a failure here points to path
// resolution alone.
TEST_P(ScopeTest, AdmitsTheThreeFoldersAndWhatIsBelowThem) {
  const ScopeCase& row = GetParam();
  const shell::FileScope scope(context_.permissions.file_scope, app_data());
  auto resolved = scope.resolve(row.path);
  EXPECT_EQ(resolved.ok(), row.allowed) << row.path << ": "
                                        << (resolved ? resolved.value().string() : resolved.error());
}

INSTANTIATE_TEST_SUITE_P(Paths, ScopeTest,
                         ::testing::Values(ScopeCase{"wolds", true}, ScopeCase{"wolds/", true},
                                           ScopeCase{"wolds/a.wold", true}, ScopeCase{"wolds/new/deeper/b.wold", true},
                                           ScopeCase{"drafts/u1/s1.json", true}, ScopeCase{"local", true},
                                           ScopeCase{"local/not/yet/made.txt", true},
                                           ScopeCase{"wolds/./x/../b.wold", true}, ScopeCase{"wolds/in/u1.json", true},
                                           ScopeCase{"", false}, ScopeCase{".", false},
                                           ScopeCase{"settings.json", false}, ScopeCase{"other/x", false},
                                           ScopeCase{"wolds/../x", false}, ScopeCase{"wolds/../other/x", false},
                                           ScopeCase{"drafts/../../escape", false}, ScopeCase{"woldsx/a", false},
                                           ScopeCase{"wolds/out", false}, ScopeCase{"wolds/out/secret", false},
                                           ScopeCase{"wolds/out/new.txt", false}, ScopeCase{"wolds/dangling", false},
                                           ScopeCase{"/etc/passwd", false}, ScopeCase{"/", false}));

TEST_F(ServicesTest, AbsolutePathsAreCheckedTheSameWay) {
  const shell::FileScope scope(context_.permissions.file_scope, app_data());
  EXPECT_TRUE(scope.resolve((app_data() / "wolds" / "a.wold").string()).ok());
  // Resolves to a file directly in the application data folder, which is outside the admitted
  // folders, as is that folder itself in the next check.
  EXPECT_FALSE(scope.resolve((app_data() / "wolds" / ".." / "a.wold").string()).ok());
  EXPECT_FALSE(scope.resolve(app_data().string()).ok());
}

// The steps build on each other: the folder must exist before the write, and the file before it is
// read, listed and removed.
TEST_F(ServicesTest, FilesRoundTrip) {
  ASSERT_TRUE(call("fs|mkdir", {{"path", "drafts/u1"}, {"recursive", true}}).ok());
  // The curly quotes take several bytes each in UTF-8, so reading the same text back shows that
  // the contents are not altered on the way.
  ASSERT_TRUE(call("fs|write_text_file", {{"path", "drafts/u1/s1.json"}, {"contents", "{\"v\":“2”}"}}).ok());
  EXPECT_EQ(call("fs|read_text_file", {{"path", "drafts/u1/s1.json"}}).value(), "{\"v\":“2”}");
  EXPECT_EQ(call("fs|exists", {{"path", "drafts/u1/s1.json"}}).value(), true);
  auto listed = call("fs|read_dir", {{"path", "drafts/u1"}});
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed.value(), json::parse(R"([{"name":"s1.json","isDirectory":false,"isFile":true,"isSymlink":false}])"));
  ASSERT_TRUE(call("fs|remove", {{"path", "drafts/u1/s1.json"}}).ok());
  EXPECT_EQ(call("fs|exists", {{"path", "drafts/u1/s1.json"}}).value(), false);
  // Removing a file that is gone is an error, whereas asking whether it exists is a normal
  // question answered with false.
  EXPECT_FALSE(call("fs|remove", {{"path", "drafts/u1/s1.json"}}).ok());
  EXPECT_FALSE(call("fs|read_text_file", {{"path", "drafts/u1"}}).ok());
  EXPECT_FALSE(call("fs|write_text_file", {{"path", "drafts/u1/x.json"}}).ok()) << "contents missing";
}

TEST_F(ServicesTest, PathsAndApplication) {
  EXPECT_EQ(call("path|resolve_directory", {{"directory", "AppData"}}).value(), app_data().string());
  EXPECT_EQ(call("path|join", {{"paths", {"/data", "wolds", "x.wold"}}}).value(), "/data/wolds/x.wold");
  // One item that is not a string rejects the whole join; it is neither skipped nor converted.
  EXPECT_FALSE(call("path|join", {{"paths", {"/data", 3}}}).ok());
  EXPECT_EQ(call("app|version").value(), "0.2.1");
  EXPECT_EQ(call("app|name").value(), "Inkwold");
  EXPECT_EQ(call("app|identifier").value(), "com.inkwold.desktop");
}

TEST_F(ServicesTest, AtomicWriteReplacesTheWholeFile) {
  const fs::path target = app_data() / "drafts" / "s1.json";
  // The old file is much longer than the new text, so any part of it left behind would show in the
  // comparison.
  std::ofstream(target) << std::string(10'000, 'o');
  ASSERT_TRUE(shell::write_file_atomically(target, "new").ok());
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"s1.json"}) << "no temporary file left";
}

// The file-size limit makes the write fail part way, as a full disk would.
TEST_F(ServicesTest, AFailedWriteKeepsTheOldContent) {
  const fs::path target = app_data() / "drafts" / "s1.json";
  // Written and closed before the limit is lowered, so the old content is on disk in full.
  std::ofstream(target) << "the only copy of unsent edits";
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, which lets the process raise the soft
  // one again afterwards.
  small.rlim_cur = 4096;
  // Passing the limit raises SIGXFSZ, which by default ends the process. When it is ignored, the
  // write returns an error instead, and that is the case under test.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // 100,000 bytes do not fit under the 4,096 byte limit, so the write must fail after it has
  // begun.
  auto written = shell::write_file_atomically(target, std::string(100'000, 'n'));
  // Restored before the checks, so neither their output nor later tests run under the small limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(written.ok());
  EXPECT_EQ(read_file(target), "the only copy of unsent edits");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"s1.json"}) << "the temporary file is removed";
}

TEST(OpenerScope, MatchesTheFourSchemes) {
  constexpr std::string_view patterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};
  for (const char* url : {"https://example.org/a?b", "http://x", "mailto:a@b.c", "tel:+441234"}) {
    EXPECT_TRUE(shell::url_in_scope(patterns, url)) << url;
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "HTTPS://x", "app://x", ""}) {
    EXPECT_FALSE(shell::url_in_scope(patterns, url)) << url;
  }
}

// Looks only at how a URL is written, not at whether its scheme is in scope. An IPv6 host, a port
// and user details are all accepted.
TEST(OpenerUrls, OnlyUrlsThatReadWholeWithAHost) {
  for (const char* url : {"https://example.org/a?b=c#d", "http://x", "https://[::1]:8080/p", "http://u:p@e.com:80/",
                          "https://e.com/caf%C3%A9", "mailto:a@b.c", "tel:+441234"}) {
    EXPECT_TRUE(shell::url_is_whole(url)) << url;
  }
  // Covers control characters and spaces, web addresses without a host, and broken escapes: "%zz"
  // is not hexadecimal and "%4" is one digit short. Raw non-ASCII bytes are refused, while the
  // escaped form "caf%C3%A9" above is accepted.
  for (const char* url :
       {"https://e.com/\n--x", "https://e.com/ --new-window", "https://e.com/\t", "http://", "https://", "http:///path",
        "http://user@/", "http:x", "https://e.com/%zz", "https://e.com/%4", "https://e.com/\x7f",
        "https://e.com/\xc3\xa9", "https://e.com/\"x\"", "mailto:", ":x", ""}) {
    EXPECT_FALSE(shell::url_is_whole(url)) << url;
  }
}

// Both refused URLs begin with an admitted scheme, so the scope alone would let them through.
TEST_F(ServicesTest, TheOpenerRefusesUrlsThatDoNotReadWhole) {
  EXPECT_FALSE(call("opener|open_url", {{"url", "https://e.com/\n--x"}}).ok());
  EXPECT_FALSE(call("opener|open_url", {{"url", "http://"}}).ok());
  ASSERT_TRUE(call("opener|open_url", {{"url", "https://e.com/a"}}).ok());
  // The record holds one URL per line, and only the accepted one is there, so the refused calls
  // never got as far as being opened.
  EXPECT_EQ(read_file(root_.path() / "opened.txt"), "https://e.com/a\n");
}

}  // namespace

// Which paths wold_db_open accepts: only <story folder>/<name>.wold; anything else is refused
// before SQLite sees it, and nothing is created.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "story_db/path_guard.h"
#include "story_db/wold_db.h"
#include "temp_folder.h"

namespace {

using nlohmann::json;
using wold_db_test::replace_all;
using wold_db_test::TempFolder;
using wold_db_test::tree_of;

// One path to try and whether wold_db_open should take it. Accepted rows must end in a file and a
// connection that answers queries; refused rows must leave both the disk and the state's table as
// they were. Most of the refused rows stay close to a good path, so each one tests a particular
// rule.
struct PathCase {
  std::string name;
  std::string path;  // "$FOLDER" is the story folder, "$APP" its parent
  bool accepted;
};
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

// The NUL is added by hand because a string built from a literal stops at the first one.
// with_nul("$FOLDER/story", ".wold") ends in ".wold" as a std::string, yet a C function given its
// c_str() would see only "$FOLDER/story".
std::string with_nul(std::string before, const std::string& after) {
  before.push_back('\0');
  return before + after;
}

// The names become test names, so they must be unique and hold no punctuation.
// NulCutsToAnotherFile joins two rules: the whole string ends in ".wold", but read as a C string
// it is "$FOLDER/../escaped.txt", outside the folder.
std::vector<PathCase> path_cases() {
  return {
      {"PlainStoryFile", "$FOLDER/story.wold", true},
      {"UuidStoryFile", "$FOLDER/0f8e2c4a-9b1d-4e6f-8a2b-3c4d5e6f7a8b.wold", true},
      {"NameWithSpacesAndDots", "$FOLDER/my story.v2.wold", true},
      {"RelativeFileName", "story.wold", false},
      {"RelativeWithFolder", "wolds/story.wold", false},
      {"DotSlashRelative", "./story.wold", false},
      {"EmptyPath", "", false},
      {"MemoryDatabase", ":memory:", false},
      {"ParentComponentBackIntoTheFolder", "$FOLDER/../wolds/story.wold", false},
      {"ParentComponentOutOfTheFolder", "$FOLDER/../escaped.wold", false},
      {"ParentComponentAsFileName", "$FOLDER/..", false},
      {"DotComponent", "$FOLDER/./story.wold", false},
      {"DotSlashInsideFolderPath", "$APP/./wolds/story.wold", false},
      {"DoubleSlash", "$FOLDER//story.wold", false},
      {"TrailingSlash", "$FOLDER/story.wold/", false},
      {"FolderItself", "$FOLDER", false},
      {"FolderWithSlash", "$FOLDER/", false},
      {"UriForm", "file:$FOLDER/story.wold", false},
      {"UriFormUpperCase", "FILE:$FOLDER/story.wold", false},
      {"UriFormWithQuery", "file:$FOLDER/story.wold?mode=rwc", false},
      {"UriMemory", "file::memory:?cache=shared", false},
      {"NulBeforeExtension", with_nul("$FOLDER/story", ".wold"), false},
      {"NulAfterExtension", with_nul("$FOLDER/story.wold", "x.wold"), false},
      {"NulCutsToAnotherFile", with_nul("$FOLDER/../escaped.txt", "/x.wold"), false},
      {"OtherFolder", "$APP/drafts/story.wold", false},
      {"ApplicationFolder", "$APP/story.wold", false},
      {"SiblingFolderSharingThePrefix", "$FOLDER2/story.wold", false},
      {"FolderNameWithSuffix", "$FOLDER-other/story.wold", false},
      {"Subfolder", "$FOLDER/sub/story.wold", false},
      {"RootFolder", "/story.wold", false},
      {"WrongExtension", "$FOLDER/story.txt", false},
      {"UpperCaseExtension", "$FOLDER/story.WOLD", false},
      {"ExtensionNotLast", "$FOLDER/story.wold.bak", false},
      {"JournalSuffix", "$FOLDER/story.wold-journal", false},
      {"NoExtension", "$FOLDER/story", false},
      {"ExtensionOnly", "$FOLDER/.wold", false},
      {"ExtensionWithoutDot", "$FOLDER/storywold", false},
  };
}

class StoryPathGuard : public ::testing::TestWithParam<PathCase> {
 protected:
  // The neighbouring folders are made on purpose. Without them, an open in drafts, wolds2,
  // wolds-other or sub would fail in SQLite for lack of a folder, whether or not the path check
  // worked.
  void SetUp() override {
    std::filesystem::create_directories(folder_ / "sub");
    std::filesystem::create_directories(app_ / "drafts");
    std::filesystem::create_directories(app_ / "wolds2");
    std::filesystem::create_directories(app_ / "wolds-other");
  }
  // Only the marker is replaced and the text after it stays, so "$FOLDER-other/story.wold" becomes
  // a path in wolds-other, which shares its first letters with the story folder but is not inside
  // it. Text without a marker passes through unchanged.
  std::string substitute(const std::string& text) const {
    // $FOLDER2 before $FOLDER, as one contains the other.
    return replace_all(
        replace_all(replace_all(text, "$FOLDER2", (app_ / "wolds2").string()), "$FOLDER", folder_.string()), "$APP",
        app_.string());
  }

  // Each member is built from the one above it, so the order of declaration has to stay as it is.
  TempFolder temp_;
  std::filesystem::path app_ = temp_.path() / "app";
  std::filesystem::path folder_ = app_ / "wolds";
  wold_db::WoldDbState state_{folder_};
};

// Runs the real open for both kinds of row and then asks the state what it kept, so a path that is
// refused but still registered would be caught too.
TEST_P(StoryPathGuard, AcceptsOnlyStoryFilesOfTheStoryFolder) {
  const std::string path = substitute(GetParam().path);
  // Taken before the open and over the whole temporary folder, so a file created outside the story
  // folder, such as escaped.wold beside it, shows up in the comparison as well.
  const auto before = tree_of(temp_.path());
  const auto result = wold_db::wold_db_open(state_, path);

  if (GetParam().accepted) {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    // The key is the string exactly as passed.
    EXPECT_TRUE(wold_db::conn_for(state_, path).has_value());
    const auto rows = wold_db::wold_db_query(state_, path, "SELECT 1 AS x", json::array());
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ(rows.value().dump(), R"([{"x":1}])");
  } else {
    ASSERT_FALSE(result.ok());
    // rfind with position 0 can match only at the start, so this is a prefix test. The reason
    // after the prefix differs from row to row and is checked separately in
    // RefusalNamesTheReasonAndThePath.
    EXPECT_EQ(result.error().rfind("wold db path refused", 0), 0u) << result.error();
    EXPECT_EQ(tree_of(temp_.path()), before) << "a refused path created something";
    const auto query = wold_db::wold_db_query(state_, path, "SELECT 1", json::array());
    ASSERT_FALSE(query.ok());
    // The comparison covers the full length of the string, so a path with a NUL in it has to come
    // back whole and not cut short.
    EXPECT_EQ(query.error(), "wold db not open: " + path);
    EXPECT_TRUE(state_.connections().lock().value()->empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, StoryPathGuard, ::testing::ValuesIn(path_cases()),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// nullopt is the accepting answer; a refusal is returned as its message. Both spellings of the
// folder must match the same story path, which has a single slash before the file name.
TEST(StoryPathRefusal, StoryFolderGivenWithATrailingSlashStillMatches) {
  EXPECT_EQ(wold_db::story_path_refusal("/data/app/wolds/", "/data/app/wolds/a.wold"), std::nullopt);
  EXPECT_EQ(wold_db::story_path_refusal("/data/app/wolds", "/data/app/wolds/a.wold"), std::nullopt);
}

// An empty folder followed by a slash and a name gives "/a.wold", so a plain text comparison would
// accept files in the root folder.
TEST(StoryPathRefusal, RelativeOrEmptyStoryFolderAcceptsNothing) {
  EXPECT_NE(wold_db::story_path_refusal("wolds", "wolds/a.wold"), std::nullopt);
  EXPECT_NE(wold_db::story_path_refusal("", "/a.wold"), std::nullopt);
  EXPECT_NE(wold_db::story_path_refusal("", "a.wold"), std::nullopt);
}

// The path begins with exactly the folder's text, so matching the two as text is not enough; the
// ".." has to lead to a refusal even when it comes from the configured folder.
TEST(StoryPathRefusal, StoryFolderWithDotComponentsAcceptsNothing) {
  EXPECT_NE(wold_db::story_path_refusal("/data/app/../wolds", "/data/app/../wolds/a.wold"), std::nullopt);
}

// Some of these paths break more than one rule, so the expected reasons also fix which check wins.
// The "file:" path is not absolute either, but is reported as a URI; the path with ".." is not
// directly inside the folder either, but is reported for its component.
TEST(StoryPathRefusal, RefusalNamesTheReasonAndThePath) {
  EXPECT_EQ(wold_db::story_path_refusal("/data/wolds", "/data/wolds/a.txt"),
            "wold db path refused (not a .wold file name): /data/wolds/a.txt");
  EXPECT_EQ(wold_db::story_path_refusal("/data/wolds", "a.wold"),
            "wold db path refused (not an absolute path): a.wold");
  EXPECT_EQ(wold_db::story_path_refusal("/data/wolds", "/data/other/a.wold"),
            "wold db path refused (not directly inside the story folder): /data/other/a.wold");
  EXPECT_EQ(wold_db::story_path_refusal("/data/wolds", "/data/wolds/../a.wold"),
            "wold db path refused (\".\" or \"..\" component): /data/wolds/../a.wold");
  EXPECT_EQ(wold_db::story_path_refusal("/data/wolds", "file:/data/wolds/a.wold"),
            "wold db path refused (URI form): file:/data/wolds/a.wold");
  // "/data/wolds/a.wold" has 18 characters, so the length 19 takes in the NUL that follows. Unlike
  // the other refusals, this message does not repeat the path.
  EXPECT_EQ(wold_db::story_path_refusal("/data/wolds", std::string("/data/wolds/a.wold\0", 19)),
            "wold db path refused (it holds a NUL character)");
}

// A link in the story folder passes the lexical check but could lead SQLite anywhere: refused, and the file it
// points at is left as it was.
class StoryLinkGuard : public ::testing::Test {
 protected:
  // The outside file lies next to the story folder and holds known text, so any write that reaches
  // it through a link can be detected.
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    std::ofstream(outside_) << "not a story";
  }
  // The empty braces stand for the end-of-stream iterator, so the whole file is read. A file that
  // cannot be opened gives an empty string, which fails the comparison as well.
  std::string read_outside() const {
    std::ifstream in(outside_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempFolder temp_;
  std::filesystem::path folder_ = temp_.path() / "wolds";
  std::filesystem::path outside_ = temp_.path() / "outside.db";
  wold_db::WoldDbState state_{folder_};
};

// In each row, name is the story to open and link is the path the message must blame. They differ
// for the last two: SQLite keeps its rollback journal and write-ahead log beside the database,
// under its name plus "-journal" or "-wal", so a link there could redirect writes although the
// story path itself is no link.
TEST_F(StoryLinkGuard, LinksAsTheStoryFileOrItsJournalAreRefused) {
  const struct {
    const char* name;
    const char* link;
  } cases[] = {
      {"link.wold", "link.wold"},                // to a file outside
      {"dangling.wold", "dangling.wold"},        // to a file not made yet: SQLite would create it outside
      {"journal.wold", "journal.wold-journal"},  // the story is real, its journal leads out
      {"wal.wold", "wal.wold-wal"},
  };
  std::filesystem::create_symlink(outside_, folder_ / "link.wold");
  // The target does not exist, so a check that follows links would see nothing at this path and
  // take it for a new story.
  std::filesystem::create_symlink(temp_.path() / "later.db", folder_ / "dangling.wold");
  std::filesystem::create_symlink(outside_, folder_ / "journal.wold-journal");
  std::filesystem::create_symlink(outside_, folder_ / "wal.wold-wal");
  for (const auto& row : cases) {
    const std::string path = (folder_ / row.name).string();
    const auto opened = wold_db::wold_db_open(state_, path);
    ASSERT_FALSE(opened.ok()) << row.name;
    EXPECT_EQ(opened.error(), "wold db path refused (a symbolic link): " + (folder_ / row.link).string());
    // If the refused open had left a usable connection behind, this statement would write through
    // the link.
    EXPECT_FALSE(wold_db::wold_db_execute(state_, path, "CREATE TABLE t(x)", json::array()).ok()) << row.name;
  }
  EXPECT_EQ(read_outside(), "not a story");
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "later.db"));
}

// Only links at the story file and its side files are refused, not one at the story folder itself.
// The state and the path use the same linked spelling, so the comparison of folder and path still
// matches.
TEST_F(StoryLinkGuard, AStoryFolderReachedThroughALinkStillWorks) {
  const auto linked = temp_.path() / "linked-wolds";
  std::filesystem::create_directory_symlink(folder_, linked);
  wold_db::WoldDbState state{linked};
  const std::string path = (linked / "story.wold").string();
  ASSERT_TRUE(wold_db::wold_db_open(state, path).ok());
  EXPECT_TRUE(wold_db::wold_db_execute(state, path, "CREATE TABLE t(x)", json::array()).ok());
  // Looks through the real folder, which shows that the story was written where the link leads.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "story.wold"));
}

TEST(StoryPathGuardThroughTheDispatcher, NulInsideTheJsonStringIsRefused) {
  TempFolder temp;
  const auto folder = temp.path() / "wolds";
  std::filesystem::create_directories(folder);
  wold_db::WoldDbState state{folder};
  const std::string cut = (folder / "a.wold").string();
  // dump() adds the quotes and escapes the path, so the text stays valid JSON whatever characters
  // the temporary path holds.
  const json args = json::parse("{\"path\":" + json(cut).dump() + "}");
  json with_nul = args;
  // The result is the good path, a NUL and ".wold", so it still ends in the right extension. Cut
  // at the NUL it equals the good path, which is why the check below looks for that file.
  with_nul["path"] = cut + std::string(1, '\0') + ".wold";
  const auto refused = wold_db::run_story_db_command(state, "wold_db_open", with_nul);
  ASSERT_TRUE(refused.has_value());
  ASSERT_FALSE(refused->ok());
  EXPECT_FALSE(std::filesystem::exists(cut));
  // The same arguments without the NUL are accepted, so the refusal above can only have come from
  // that character and what follows it.
  const auto accepted = wold_db::run_story_db_command(state, "wold_db_open", args);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_TRUE(accepted->ok());
  EXPECT_TRUE(std::filesystem::exists(cut));
}

}  // namespace

// Opening story files: what a failed open leaves behind, what the open sets on the connection.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "story_db/connection.h"
#include "story_db/wold_db.h"
#include "temp_folder.h"

namespace {

using nlohmann::json;
using wold_db_test::TempFolder;

TEST(StoryOpen, FailedOpenLeavesNoEntry) {
  TempFolder temp;
  const auto folder = temp.path() / "missing-wolds";  // never created
  wold_db::WoldDbState state{folder};
  const std::string path = (folder / "story.wold").string();

  const auto opened = wold_db::wold_db_open(state, path);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "unable to open database file");
  EXPECT_TRUE(state.connections().lock().value()->empty());
  EXPECT_FALSE(std::filesystem::exists(folder));

  const auto query = wold_db::wold_db_query(state, path, "SELECT 1", json::array());
  ASSERT_FALSE(query.ok());
  EXPECT_EQ(query.error(), "wold db not open: " + path);
  const auto execute = wold_db::wold_db_execute(state, path, "SELECT 1", json::array());
  ASSERT_FALSE(execute.ok());
  EXPECT_EQ(execute.error(), "wold db not open: " + path);
}

TEST(StoryOpen, FileThatIsNotADatabaseFailsAtItsFirstStatement) {
  TempFolder temp;
  wold_db::WoldDbState state{temp.path()};
  const std::string path = (temp.path() / "junk.wold").string();
  std::ofstream(path) << std::string(4096, 'x');

  ASSERT_TRUE(wold_db::wold_db_open(state, path).ok());
  const auto query = wold_db::wold_db_query(state, path, "SELECT * FROM sqlite_master", json::array());
  ASSERT_FALSE(query.ok());
  EXPECT_EQ(query.error(), "file is not a database");
}

TEST(StoryOpen, OpenCreatesTheFileAndSetsTheConnection) {
  TempFolder temp;
  const std::string path = (temp.path() / "s.wold").string();
  auto db = wold_db::open_story_connection(path);
  ASSERT_TRUE(db.has_value()) << db.error();
  EXPECT_TRUE(std::filesystem::exists(path));

  int foreign_keys = -1;
  ASSERT_EQ(sqlite3_db_config(db.value().get(), SQLITE_DBCONFIG_ENABLE_FKEY, -1, &foreign_keys), SQLITE_OK);
  EXPECT_EQ(foreign_keys, 1);
}

TEST(StoryOpen, SettingsSeenThroughTheCommands) {
  TempFolder temp;
  wold_db::WoldDbState state{temp.path()};
  const std::string path = (temp.path() / "s.wold").string();
  ASSERT_TRUE(wold_db::wold_db_open(state, path).ok());
  const auto pragmas = wold_db::wold_db_query(
      state, path,
      "SELECT (SELECT foreign_keys FROM pragma_foreign_keys) AS fk,"
      " (SELECT recursive_triggers FROM pragma_recursive_triggers) AS rt,"
      " (SELECT timeout FROM pragma_busy_timeout) AS busy,"
      " (SELECT journal_mode FROM pragma_journal_mode) AS journal",
      json::array());
  ASSERT_TRUE(pragmas.ok()) << pragmas.error();
  EXPECT_EQ(pragmas.value().dump(), R"([{"busy":5000,"fk":1,"journal":"delete","rt":0}])");
}

TEST(StoryOpen, SecondConnectionWaitsForTheLockThenReportsItBusy) {
  TempFolder temp;
  wold_db::WoldDbState state{temp.path()};
  const std::string path = (temp.path() / "s.wold").string();
  ASSERT_TRUE(wold_db::wold_db_open(state, path).ok());
  ASSERT_TRUE(wold_db::wold_db_execute(state, path, "CREATE TABLE t(a)", json::array()).ok());
  ASSERT_TRUE(wold_db::wold_db_execute(state, path, "BEGIN IMMEDIATE", json::array()).ok());

  // A second, independent connection to the same file cannot write while the first holds it.
  auto other = wold_db::open_story_connection(path);
  ASSERT_TRUE(other.has_value());
  sqlite3_busy_timeout(other.value().get(), 50);  // keep the test short; the story setting is 5 s
  char* message = nullptr;
  const int rc = sqlite3_exec(other.value().get(), "INSERT INTO t VALUES (1)", nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_BUSY);
  EXPECT_STREQ(message, "database is locked");
  sqlite3_free(message);
  EXPECT_TRUE(wold_db::wold_db_execute(state, path, "COMMIT", json::array()).ok());
}

}  // namespace

// A story connection cannot reach another file: ATTACH of a named file and VACUUM INTO are
// refused; plain VACUUM still works.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "story_db/connection.h"
#include "story_db/wold_db.h"
#include "temp_folder.h"

namespace {

using nlohmann::json;
using wold_db_test::TempFolder;

// Every test starts with an open story file holding one row, 'kept', so that a test can refuse a
// statement and then show that the connection and its data are still usable.
class AttachGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(wold_db::wold_db_open(state_, db_).ok());
    ASSERT_TRUE(execute("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT)").ok());
    ASSERT_TRUE(execute("INSERT INTO t(a) VALUES ('kept')").ok());
  }
  wold_db::CommandResult execute(const std::string& sql, json params = json::array()) {
    return wold_db::wold_db_execute(state_, db_, sql, params);
  }
  wold_db::CommandResult query(const std::string& sql, json params = json::array()) {
    return wold_db::wold_db_query(state_, db_, sql, params);
  }
  // Makes an SQL string literal without doubling quotes inside it, so the path must not contain a
  // single quote.
  static std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

  // The order of these members matters: each of the next three is built from one above it.
  // Destruction runs in reverse, so state_ goes before temp_.
  TempFolder temp_;
  std::filesystem::path folder_ = temp_.path() / "wolds";
  std::string db_ = (folder_ / "story.wold").string();
  wold_db::WoldDbState state_{folder_};
};

TEST_F(AttachGuard, AttachOfANamedFileIsRefusedAndCreatesNothing) {
  const auto other = folder_ / "other.wold";
  const auto result = execute("ATTACH DATABASE " + quoted(other) + " AS other");
  ASSERT_FALSE(result.ok());
  // rfind with position 0 matches only at the start, so this checks the prefix and ignores
  // whatever detail follows it.
  EXPECT_EQ(result.error().rfind("not authorized", 0), 0u) << result.error();
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(AttachGuard, AttachThroughQueryIsRefusedToo) {
  // This target lies beside the story folder, not in it; the test above tries one inside. Both are
  // refused, so the location makes no difference.
  const auto outside = temp_.path() / "outside.db";
  const auto result = query("ATTACH " + quoted(outside) + " AS o");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("not authorized", 0), 0u) << result.error();
  EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST_F(AttachGuard, AttachOfABoundOrComputedNameIsRefused) {
  const auto outside = temp_.path() / "bound.db";
  // SQLite runs the authorizer while compiling, before a bound value is known, and passes a null
  // file name for anything but a literal. The refusal therefore has to cover null as well as a
  // given name.
  auto bound = execute("ATTACH ? AS o", json::array({outside.string()}));
  ASSERT_FALSE(bound.ok());
  EXPECT_EQ(bound.error().rfind("not authorized", 0), 0u) << bound.error();
  // Here the name would be joined at run time from "comp" and ".db", so comp.db is the file that
  // must not appear.
  auto computed = execute("ATTACH " + quoted(temp_.path() / "comp") + " || '.db' AS o");
  ASSERT_FALSE(computed.ok());
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "comp.db"));
}

TEST_F(AttachGuard, AttachOfMemoryAndUriFormsIsRefused) {
  EXPECT_FALSE(execute("ATTACH ':memory:' AS m").ok());
  EXPECT_FALSE(execute("ATTACH 'file:" + (temp_.path() / "uri.db").string() + "?mode=rwc' AS u").ok());
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "uri.db"));
}

// VACUUM INTO compiles without trouble and attaches its target only while running. The refusal
// therefore comes from the run, with a different message from that of a plain ATTACH.
TEST_F(AttachGuard, VacuumIntoAnotherFileIsRefusedAndCreatesNothing) {
  const auto copy = folder_ / "copy.wold";
  const auto result = execute("VACUUM INTO " + quoted(copy));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "authorization denied");
  EXPECT_FALSE(std::filesystem::exists(copy));

  const auto bound = temp_.path() / "bound-copy.db";
  EXPECT_FALSE(execute("VACUUM INTO ?", json::array({bound.string()})).ok());
  EXPECT_FALSE(query("VACUUM main INTO ?", json::array({bound.string()})).ok());
  EXPECT_FALSE(std::filesystem::exists(bound));
}

// Plain VACUUM also attaches a database internally, an unnamed temporary one, so refusing every
// ATTACH outright would break it.
TEST_F(AttachGuard, PlainVacuumStillWorks) {
  const auto result = execute("VACUUM");
  ASSERT_TRUE(result.ok()) << result.error();
  const auto main_result = execute("VACUUM main");
  ASSERT_TRUE(main_result.ok()) << main_result.error();
  const auto rows = query("SELECT a FROM t");
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(rows.value().dump(), R"([{"a":"kept"}])");
}

TEST_F(AttachGuard, ConnectionStillWorksAfterARefusal) {
  ASSERT_FALSE(execute("VACUUM INTO " + quoted(folder_ / "copy.wold")).ok());
  EXPECT_TRUE(execute("INSERT INTO t(a) VALUES ('after')").ok());
  const auto rows = query("SELECT count(*) AS n FROM t");
  ASSERT_TRUE(rows.ok());
  // The two rows are 'kept' from SetUp and 'after' from this test.
  EXPECT_EQ(rows.value().dump(), R"([{"n":2}])");
}

// Calls the callback directly, as SQLite would: user data, action code, two strings whose meaning
// depends on the action, database name, and innermost trigger or view. For ATTACH the first string
// is the file name, null when it is unknown at compile time.
TEST(StoryAuthorizer, DeniesOnlyAttachOfANamedOrUnknownFile) {
  EXPECT_EQ(wold_db::story_authorizer(nullptr, SQLITE_ATTACH, "x.db", nullptr, nullptr, nullptr), SQLITE_DENY);
  EXPECT_EQ(wold_db::story_authorizer(nullptr, SQLITE_ATTACH, nullptr, nullptr, nullptr, nullptr), SQLITE_DENY);
  EXPECT_EQ(wold_db::story_authorizer(nullptr, SQLITE_ATTACH, "", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(wold_db::story_authorizer(nullptr, SQLITE_DETACH, "o", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(wold_db::story_authorizer(nullptr, SQLITE_READ, "t", "a", "main", nullptr), SQLITE_OK);
  EXPECT_EQ(wold_db::story_authorizer(nullptr, SQLITE_INSERT, "t", nullptr, "main", nullptr), SQLITE_OK);
}

}  // namespace

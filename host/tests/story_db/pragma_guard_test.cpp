// A story connection refuses the pragmas that could corrupt or expose a story file, and keeps the ones the app
// and SQLite's own tools use.
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "story_db/wold_db.h"
#include "temp_folder.h"

namespace {

using nlohmann::json;
using wold_db_test::TempFolder;

struct PragmaCase {
  std::string sql;
  bool allowed;
};
// GoogleTest finds this by argument-dependent lookup and shows the SQL for a case instead of the
// raw bytes of the struct.
void PrintTo(const PragmaCase& c, std::ostream* out) { *out << c.sql; }

class PragmaGuard : public ::testing::TestWithParam<PragmaCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(wold_db::wold_db_open(state_, db_).ok());
    // The table_info case and the schema rewrite test both need this table.
    ASSERT_TRUE(execute("CREATE TABLE chapters(id TEXT PRIMARY KEY, title TEXT)").ok());
  }
  wold_db::CommandResult execute(const std::string& sql) {
    return wold_db::wold_db_execute(state_, db_, sql, json::array());
  }
  wold_db::CommandResult query(const std::string& sql) {
    return wold_db::wold_db_query(state_, db_, sql, json::array());
  }

  TempFolder temp_;
  std::filesystem::path folder_ = temp_.path() / "wolds";
  std::string db_ = (folder_ / "story.wold").string();
  // Declared last so that it is destroyed first, before temp_ removes the folder with the database
  // in it.
  wold_db::WoldDbState state_{folder_};
};

TEST_P(PragmaGuard, RefusesOnlyTheDangerousSettings) {
  const auto result = query(GetParam().sql);
  if (GetParam().allowed) {
    EXPECT_TRUE(result.ok()) << result.error();
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind("not authorized", 0), 0u) << result.error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pragmas, PragmaGuard,
    ::testing::Values(
        PragmaCase{"PRAGMA writable_schema=ON", false}, PragmaCase{"PRAGMA writable_schema = 1", false},
        PragmaCase{"PRAGMA main.writable_schema='on'", false}, PragmaCase{"PRAGMA schema_version=7", false},
        PragmaCase{"PRAGMA journal_mode=OFF", false}, PragmaCase{"PRAGMA journal_mode = 'off'", false},
        PragmaCase{"PRAGMA main.journal_mode=MEMORY", false}, PragmaCase{"PRAGMA journal_mode=WAL", false},
        PragmaCase{"PRAGMA temp_store_directory='/tmp'", false},
        PragmaCase{"PRAGMA data_store_directory='/tmp'", false}, PragmaCase{"PRAGMA foreign_keys=OFF", false},
        PragmaCase{"PRAGMA foreign_keys=0", false}, PragmaCase{"PRAGMA ignore_check_constraints=ON", false},
        PragmaCase{"PRAGMA mmap_size=268435456", false}, PragmaCase{"PRAGMA hard_heap_limit=1", false},
        PragmaCase{"PRAGMA soft_heap_limit=1", false},
        // Reading any of them, and the settings that cannot harm the file, stay allowed.
        PragmaCase{"PRAGMA writable_schema", true}, PragmaCase{"PRAGMA journal_mode", true},
        PragmaCase{"PRAGMA temp_store_directory", true}, PragmaCase{"PRAGMA journal_mode=DELETE", true},
        PragmaCase{"PRAGMA journal_mode=truncate", true}, PragmaCase{"PRAGMA synchronous=OFF", true},
        PragmaCase{"PRAGMA foreign_keys=ON", true}, PragmaCase{"PRAGMA foreign_keys", true},
        PragmaCase{"PRAGMA table_info(chapters)", true}, PragmaCase{"PRAGMA user_version=3", true},
        PragmaCase{"PRAGMA integrity_check", true}));

// TEST_F supplies no parameter, so GetParam must not be called here although the fixture offers
// it.
TEST_F(PragmaGuard, ARefusedSettingLeavesTheConnectionAsItWas) {
  EXPECT_FALSE(execute("PRAGMA journal_mode=OFF").ok());
  EXPECT_FALSE(execute("PRAGMA writable_schema=ON").ok());
  EXPECT_FALSE(execute("PRAGMA foreign_keys=OFF").ok());
  // Values are read back because an error alone would not prove that nothing changed; "delete" and
  // 0 are SQLite's usual defaults.
  EXPECT_EQ(query("PRAGMA journal_mode").value().dump(), R"([{"journal_mode":"delete"}])");
  EXPECT_EQ(query("PRAGMA writable_schema").value().dump(), R"([{"writable_schema":0}])");
  EXPECT_EQ(query("PRAGMA foreign_keys").value().dump(), R"([{"foreign_keys":1}])");
  // With writable_schema refused, the schema table stays read-only.
  const auto rewrite = execute("UPDATE sqlite_master SET sql = 'x' WHERE name = 'chapters'");
  EXPECT_FALSE(rewrite.ok());
  // The stored definition must still be usable after the refused rewrite.
  EXPECT_TRUE(query("SELECT * FROM chapters").ok());
}

}  // namespace

// run_story_db_command: which names it handles, and how it reads and checks the arguments.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "story_db/wold_db.h"
#include "temp_folder.h"

namespace {

using nlohmann::json;
using wold_db_test::replace_all;
using wold_db_test::TempFolder;

// One row of the dispatch table. The fixture puts the real path in place of "$DB", parses the
// text, runs the named command and compares the outcome with the error field. Keeping the
// arguments as text lets a row hold JSON of the wrong shape as well, such as a bare number or
// null.
struct DispatchCase {
  std::string label;
  std::string name;
  std::string args;                  // JSON text; "$DB" is an open story file
  std::optional<std::string> error;  // exact error; nullopt: the command succeeds
};
// GoogleTest finds this through the argument's namespace, so it has to stay in the same namespace
// as the struct. Failures then print the label instead of the raw bytes.
void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.label; }

// invalid("wold_db_open", "path", "missing required key path") gives "invalid args `path` for
// command `wold_db_open`: missing required key path". The tests compare the whole text, so a
// change of wording in the dispatcher has to be made here too.
std::string invalid(const std::string& command, const std::string& key, const std::string& detail) {
  return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}
// No key can be named when the arguments as a whole have the wrong shape, so this text gives only
// the JSON type that was found.
std::string not_an_object(const std::string& command, const std::string& type) {
  return "invalid args for command `" + command + "`: expected an object of named arguments, got " + type;
}

// Labels become test names, so they must be unique and hold only letters, digits and underscores.
// Rows whose SQL ends in a bracket before the closing quote need the R"j( form: the plain raw
// string would end at the first )" inside the text.
std::vector<DispatchCase> dispatch_cases() {
  const std::string q = "wold_db_query";
  const std::string x = "wold_db_execute";
  const std::string o = "wold_db_open";
  const std::string c = "wold_db_close";
  // Several rows pin the order of the checks by being wrong in more than one way. With 7 for path,
  // sql and params, only the path is reported; with a good path and 7 for the other two, only sql
  // is. Extra or wrongly cased keys count as unknown, so "Path" does not stand in for "path".
  return {
      // Arguments that are not an object.
      {"OpenWithArrayArgs", o, R"(["$DB"])", not_an_object(o, "array")},
      {"CloseWithNullArgs", c, "null", not_an_object(c, "null")},
      {"QueryWithStringArgs", q, R"("$DB")", not_an_object(q, "string")},
      {"ExecuteWithNumberArgs", x, "5", not_an_object(x, "number")},
      // path: missing, null, mistyped.
      {"OpenWithoutPath", o, "{}", invalid(o, "path", "missing required key path")},
      {"OpenWithNullPath", o, R"({"path":null})", invalid(o, "path", "expected a string, got null")},
      {"OpenWithNumberPath", o, R"({"path":5})", invalid(o, "path", "expected a string, got number")},
      {"OpenWithArrayPath", o, R"({"path":["$DB"]})", invalid(o, "path", "expected a string, got array")},
      {"OpenWithBooleanPath", o, R"({"path":true})", invalid(o, "path", "expected a string, got boolean")},
      {"OpenWithPathKeyInOtherCase", o, R"({"Path":"$DB"})", invalid(o, "path", "missing required key path")},
      {"CloseWithObjectPath", c, R"({"path":{"p":"$DB"}})", invalid(c, "path", "expected a string, got object")},
      {"QueryWithoutAnything", q, "{}", invalid(q, "path", "missing required key path")},
      {"ExecuteWithNumberPathAndNothingElse", x, R"({"path":1.5})",
       invalid(x, "path", "expected a string, got number")},
      // sql: checked after path, before params.
      {"QueryWithoutSql", q, R"({"path":"$DB","params":[]})", invalid(q, "sql", "missing required key sql")},
      {"QueryWithNullSql", q, R"({"path":"$DB","sql":null,"params":[]})",
       invalid(q, "sql", "expected a string, got null")},
      {"ExecuteWithArraySql", x, R"({"path":"$DB","sql":["SELECT 1"],"params":[]})",
       invalid(x, "sql", "expected a string, got array")},
      {"ExecuteWithoutSqlOrParams", x, R"({"path":"$DB"})", invalid(x, "sql", "missing required key sql")},
      {"BadPathReportedBeforeBadSql", q, R"({"path":7,"sql":7,"params":7})",
       invalid(q, "path", "expected a string, got number")},
      {"BadSqlReportedBeforeBadParams", x, R"({"path":"$DB","sql":7,"params":7})",
       invalid(x, "sql", "expected a string, got number")},
      // params: no default, no conversion.
      {"ExecuteWithoutParams", x, R"j({"path":"$DB","sql":"INSERT INTO t VALUES (1)"})j",
       invalid(x, "params", "missing required key params")},
      {"ExecuteWithNullParams", x, R"j({"path":"$DB","sql":"INSERT INTO t VALUES (1)","params":null})j",
       invalid(x, "params", "expected an array, got null")},
      {"ExecuteWithObjectParams", x, R"j({"path":"$DB","sql":"INSERT INTO t VALUES (1)","params":{}})j",
       invalid(x, "params", "expected an array, got object")},
      {"QueryWithStringParams", q, R"({"path":"$DB","sql":"SELECT 1","params":"[]"})",
       invalid(q, "params", "expected an array, got string")},
      {"QueryWithNumberParams", q, R"({"path":"$DB","sql":"SELECT ?","params":1})",
       invalid(q, "params", "expected an array, got number")},
      // Arguments are checked before the state is looked at.
      {"BadParamsOnAPathNotOpen", q, R"({"path":"/nowhere.wold","sql":"SELECT 1"})",
       invalid(q, "params", "missing required key params")},
      {"GoodArgumentsOnAPathNotOpen", q, R"({"path":"/nowhere.wold","sql":"SELECT 1","params":[]})",
       std::string("wold db not open: /nowhere.wold")},
      // Extra keys are ignored.
      {"QueryWithExtraKeys", q, R"({"path":"$DB","sql":"SELECT 1","params":[],"extra":1,"Path":"x","PARAMS":null})",
       std::nullopt},
      {"ExecuteWithExtraKeys", x, R"j({"params":[2],"sql":"INSERT INTO t VALUES (?)","path":"$DB","x":{}})j",
       std::nullopt},
      {"CloseIgnoresSqlAndParams", c, R"({"path":"$DB","sql":5,"params":null})", std::nullopt},
      {"OpenIgnoresSqlAndParams", o, R"({"path":"$DB","sql":5,"params":{}})", std::nullopt},
      {"CloseOfAPathNeverOpened", c, R"({"path":"not/even/absolute"})", std::nullopt},
  };
}

// GoogleTest builds a new fixture for each row, so a row that closes the story or inserts into it
// cannot affect another.
class StoryCommandDispatch : public ::testing::TestWithParam<DispatchCase> {
 protected:
  // The folder has to exist first, as SQLite creates a missing database file but not its parent
  // folder. A fatal failure here keeps the test body from running, so a row starts with the story
  // open and table t empty.
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(wold_db::wold_db_open(state_, db_).ok());
    ASSERT_TRUE(wold_db::wold_db_execute(state_, db_, "CREATE TABLE t(a)", json::array()).ok());
  }
  // Gives [{"n":0}] for the empty table. It needs db_ to be open: value() on a failed result
  // throws, so the test would end with an exception rather than a failed comparison.
  json count_rows() {
    return wold_db::wold_db_query(state_, db_, "SELECT count(*) AS n FROM t", json::array()).value();
  }

  // The order of these members matters. They are initialised from top to bottom, each from the
  // ones above it, and destroyed in reverse, so the state goes before the temporary folder does.
  TempFolder temp_;
  std::filesystem::path folder_ = temp_.path() / "wolds";
  std::string db_ = (folder_ / "story.wold").string();
  wold_db::WoldDbState state_{folder_};
};

TEST_P(StoryCommandDispatch, ReadsArgumentsInOrderAndRuns) {
  const DispatchCase& c = GetParam();
  // The path is put into the JSON text as it is, which relies on it holding no character that JSON
  // must escape, such as a quote or a backslash.
  const json args = json::parse(replace_all(c.args, "$DB", db_));
  const json rows_before = count_rows();
  const auto result = wold_db::run_story_db_command(state_, c.name, args);
  // An empty optional means the name was not recognised, which is separate from a command that ran
  // and failed. All rows use one of the four command names, so a result is due even for bad
  // arguments.
  ASSERT_TRUE(result.has_value());
  if (c.error) {
    ASSERT_FALSE(result->ok()) << result->value().dump();
    EXPECT_EQ(result->error(), *c.error);
    // The count is repeated only for rejected calls. A successful row may have closed the story,
    // as CloseIgnoresSqlAndParams does, or added a row, as ExecuteWithExtraKeys does.
    EXPECT_EQ(count_rows(), rows_before) << "a rejected call ran its statement";
  } else {
    EXPECT_TRUE(result->ok()) << result->error();
  }
}

// The last argument names each test after its label, so one row can be picked out as
// Calls/StoryCommandDispatch.ReadsArgumentsInOrderAndRuns/OpenWithNullPath.
INSTANTIATE_TEST_SUITE_P(Calls, StoryCommandDispatch, ::testing::ValuesIn(dispatch_cases()),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) { return info.param.label; });

// The label is kept apart from the name because names such as "" or " wold_db_open" cannot be part
// of a test name.
struct NameCase {
  std::string label;
  std::string name;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class StoryCommandNames : public ::testing::TestWithParam<NameCase> {};

// The arguments are complete and the path lies directly in the state's folder, so only the name
// can be the cause of the refusal. Had a name been matched loosely as an open, the file and an
// entry in the table would show it.
TEST_P(StoryCommandNames, AreNotHandled) {
  TempFolder temp;
  wold_db::WoldDbState state{temp.path()};
  const std::string path = (temp.path() / "a.wold").string();
  const json args = {{"path", path}, {"sql", "CREATE TABLE t(a)"}, {"params", json::array()}};
  EXPECT_EQ(wold_db::run_story_db_command(state, GetParam().name, args), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing may run for a name that is not handled";
  EXPECT_TRUE(state.connections().lock().value()->empty());
}

// The length 13 keeps the NUL in the string: "wold_db_open" has 12 characters, and a string built
// from the bare literal would stop there and equal the handled name.
INSTANTIATE_TEST_SUITE_P(
    Names, StoryCommandNames,
    ::testing::Values(NameCase{"CapitalFirstLetter", "Wold_db_open"}, NameCase{"AllCapitals", "WOLD_DB_QUERY"},
                      NameCase{"CamelCase", "woldDbExecute"}, NameCase{"OneCapitalLetter", "wold_db_closE"},
                      NameCase{"TrailingSpace", "wold_db_open "}, NameCase{"LeadingSpace", " wold_db_open"},
                      NameCase{"TrailingNul", std::string("wold_db_open\0", 13)}, NameCase{"Prefix", "wold_db_"},
                      NameCase{"Empty", ""}, NameCase{"SplashCommand", "close_splashscreen"},
                      NameCase{"Unknown", "wold_db_drop"}, NameCase{"Hyphenated", "wold-db-open"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// Only the presence of a result is checked, not its success. Sending the same SELECT through both
// query and execute is therefore fine here, whatever execute makes of it.
TEST(StoryCommandNames, TheFourNamesAreHandled) {
  TempFolder temp;
  wold_db::WoldDbState state{temp.path()};
  const std::string path = (temp.path() / "a.wold").string();
  for (const char* name : {"wold_db_open", "wold_db_query", "wold_db_execute", "wold_db_close"}) {
    SCOPED_TRACE(name);
    const auto result = wold_db::run_story_db_command(
        state, name, {{"path", path}, {"sql", "SELECT 1 AS x"}, {"params", json::array()}});
    ASSERT_TRUE(result.has_value());
  }
}

// The calls run in the order open, execute, query, close, because the middle two need the
// connection that the open registers. The JSON types are part of the contract: null for open and
// close, an unsigned number for execute and an array for query.
TEST(StoryCommandResults, SuccessValuesHaveTheirTableTypes) {
  TempFolder temp;
  wold_db::WoldDbState state{temp.path()};
  const std::string path = (temp.path() / "a.wold").string();
  const json p = {{"path", path}};
  const auto opened = wold_db::run_story_db_command(state, "wold_db_open", p);
  ASSERT_TRUE(opened && opened->ok());
  EXPECT_TRUE(opened->value().is_null());
  const auto created = wold_db::run_story_db_command(
      state, "wold_db_execute", {{"path", path}, {"sql", "CREATE TABLE t(a)"}, {"params", json::array()}});
  ASSERT_TRUE(created && created->ok());
  // Stricter than a check for a number: a json value made from a signed int would fail it, even
  // when the number is not negative.
  EXPECT_TRUE(created->value().is_number_unsigned());
  const auto rows = wold_db::run_story_db_command(
      state, "wold_db_query", {{"path", path}, {"sql", "SELECT * FROM t"}, {"params", json::array()}});
  ASSERT_TRUE(rows && rows->ok());
  // Table t has no rows here, so this also fixes that an empty result is still an array and not
  // null.
  EXPECT_TRUE(rows->value().is_array());
  const auto closed = wold_db::run_story_db_command(state, "wold_db_close", p);
  ASSERT_TRUE(closed && closed->ok());
  EXPECT_TRUE(closed->value().is_null());
}

// Asking a result for the side it does not hold throws std::logic_error, so callers must test ok()
// before they read value() or error().
TEST(StoryCommandResults, ResultTypeHoldsOneOfTheTwo) {
  const auto ok = wold_db::CommandResult::ok(json::array({1}));
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), json::array({1}));
  EXPECT_THROW((void)ok.error(), std::logic_error);
  const auto error = wold_db::CommandResult::error("boom");
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.error(), "boom");
  EXPECT_THROW((void)error.value(), std::logic_error);
  // Success does not depend on the content: a null value is still a success, and an empty message
  // is still an error.
  EXPECT_TRUE(wold_db::CommandResult::ok(nullptr).ok());
  EXPECT_FALSE(wold_db::CommandResult::error("").ok());
}

}  // namespace

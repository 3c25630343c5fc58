// The four story-database commands, table-driven: each case is a script of commands run on a
// fresh story file (opened, with the table t(id INTEGER PRIMARY KEY, a, b)) in a temporary folder.
#include <filesystem>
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

// What a step must answer. RunsItsScript picks the comparison by kind: `value` compares the whole
// JSON text, `error` the whole message, and `error_containing` looks for the text anywhere in the
// message.
struct Expect {
  enum class Kind { value, error, error_containing } kind;
  std::string text;  // compact JSON for `value`; "$DB" and "$FOLDER" are substituted
};
// The comparison is between texts, so write the JSON without spaces, with keys in byte order and
// reals as the library prints them: 3.0 rather than 3. Open and close answer null, execute a
// change count, and query an array with one object per row.
Expect answers(std::string compact_json) { return {Expect::Kind::value, std::move(compact_json)}; }
Expect fails(std::string exact) { return {Expect::Kind::error, std::move(exact)}; }
// For messages where only a part is to be pinned down, such as a syntax error that goes on to
// quote the SQL and an offset.
Expect fails_with(std::string part) { return {Expect::Kind::error_containing, std::move(part)}; }

// One command of a script. The arguments stay text until the step runs, because the story file's
// path differs for each test and is filled in only then.
struct Step {
  std::string command;
  std::string args;  // JSON text; "$DB" and "$FOLDER" are substituted
  Expect expect;
};
// The SQL is escaped as a JSON string, but params is pasted in as written. That keeps the spelling
// of numbers such as 1e2, 2.0 or 9223372036854775808 intact up to the JSON parser, where it
// decides between integer and real.
std::string sql_args(const std::string& sql, const std::string& params) {
  return "{\"path\":\"$DB\",\"sql\":" + json(sql).dump() + ",\"params\":" + params + "}";
}
// A query compiles the SQL before it converts the parameters, so with both a syntax error and an
// array parameter the syntax error is reported. It also performs statements that write: an INSERT
// takes effect and answers an empty array. If a later row fails, the rows already read are dropped
// and only the error is answered.
Step query(const std::string& sql, const std::string& params, Expect expect) {
  return {"wold_db_query", sql_args(sql, params), std::move(expect)};
}
// An execute converts the parameters before it compiles, the reverse of a query, so bad SQL with
// an array parameter reports the parameter. Its answer is the connection's last change count,
// which statements other than INSERT, UPDATE and DELETE leave alone: after a DELETE of 2 rows,
// CREATE INDEX answers 2 as well, and COMMIT after a one-row INSERT answers 1.
Step execute(const std::string& sql, const std::string& params, Expect expect) {
  return {"wold_db_execute", sql_args(sql, params), std::move(expect)};
}
// The placeholder contains nothing that JSON escapes, so it survives dump() and is still found by
// substitute().
Step open_path(const std::string& path, Expect expect) {
  return {"wold_db_open", json{{"path", path}}.dump(), std::move(expect)};
}
// Closing never depends on the path being open: closing twice, or closing a relative path that was
// never opened, answers null too.
Step close_path(const std::string& path, Expect expect) {
  return {"wold_db_close", json{{"path", path}}.dump(), std::move(expect)};
}
// Follows a refused or failed statement to show what really reached the table. It runs on the same
// connection, so it also sees rows of a transaction that is still open.
Step count_rows(const std::string& expected_count) {
  return query("SELECT count(*) AS n FROM t", "[]", answers("[{\"n\":" + expected_count + "}]"));
}

// The name becomes part of the GoogleTest name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct CommandCase {
  std::string name;
  std::vector<Step> steps;
};
// GoogleTest finds this by argument lookup and prints the name; otherwise it would dump the bytes
// of the struct.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

// Connections are looked up by the exact path string. A path with "/./" in it names the same file
// but is not open, and opening the same string twice still needs only one close.
const std::string kNotOpen = "wold db not open: $DB";
// The error depends on a row being produced, not on the kind of statement: a SELECT over the empty
// table answers 0. An INSERT with RETURNING fails with it, yet its row stays in the table.
const std::string kReturnedResults = "Execute returned results - did you mean to call query?";

// Each script starts with t empty and the connection open, and its steps build on each other.
// Numbers bind as integers only within the signed 64-bit range: 9223372036854775807 stays an
// integer, while one more becomes the real 9.223372036854776e+18. A fraction or exponent always
// gives a real, so 1e2 reads back as 100.0. Booleans bind as 1 and 0, and the text "1" stays text.
std::vector<CommandCase> command_cases() {
  // Some expected values need working out. Offsets in compile errors count from zero: in "SELECT *
  // FORM t" the word FORM starts at 9. The 28 bytes of the round-trip text are UTF-8 bytes: 7 for
  // the first word, 3 for the dash, 4 for the pen, 3 for the quoted q, 1 each for the backslash
  // and the NUL, 3 for "end", and 6 spaces. Blobs, invalid UTF-8 and infinities read back as null
  // because JSON cannot hold them.
  return {
      {"OpenTwiceThenOneCloseRemovesTheConnection",
       {open_path("$DB", answers("null")), query("SELECT 1 AS x", "[]", answers("[{\"x\":1}]")),
        close_path("$DB", answers("null")), query("SELECT 1 AS x", "[]", fails(kNotOpen)),
        execute("SELECT 1", "[]", fails(kNotOpen))}},
      {"CloseOfAPathNeverOpenedSucceeds",
       {close_path("$FOLDER/never.wold", answers("null")), close_path("relative.wold", answers("null")),
        query("SELECT 1 AS x", "[]", answers("[{\"x\":1}]"))}},
      {"CloseTwiceSucceeds", {close_path("$DB", answers("null")), close_path("$DB", answers("null"))}},
      {"QueryOfAnotherStringNamingTheSameFileIsNotOpen",
       {{"wold_db_query", R"({"path":"$FOLDER/./story.wold","sql":"SELECT 1","params":[]})",
         fails("wold db not open: $FOLDER/./story.wold")}}},
      {"BeginInsertCommitCounts",
       {execute("BEGIN", "[]", answers("0")), execute("INSERT INTO t(a) VALUES (?)", "[\"x\"]", answers("1")),
        execute("COMMIT", "[]", answers("1")), count_rows("1")}},
      {"ChangesCountOfAnUpdateAndADelete",
       {execute("INSERT INTO t(a) VALUES (1)", "[]", answers("1")),
        execute("INSERT INTO t(a) VALUES (2)", "[]", answers("1")),
        execute("INSERT INTO t(a) VALUES (3)", "[]", answers("1")), execute("UPDATE t SET b = 'y'", "[]", answers("3")),
        execute("UPDATE t SET b = 'z' WHERE a = 99", "[]", answers("0")),
        execute("DELETE FROM t WHERE a > ?", "[1]", answers("2")),
        execute("CREATE INDEX t_a ON t(a)", "[]", answers("2"))}},
      {"TransactionStaysOpenAcrossCommandsAndCloseRollsItBack",
       {execute("BEGIN", "[]", answers("0")), execute("INSERT INTO t(a) VALUES (1)", "[]", answers("1")),
        count_rows("1"), close_path("$DB", answers("null")), open_path("$DB", answers("null")), count_rows("0")}},
      {"FailedStatementInsideATransactionDoesNotEndIt",
       {execute("BEGIN", "[]", answers("0")), execute("INSERT INTO t(id) VALUES (1)", "[]", answers("1")),
        execute("INSERT INTO t(id) VALUES (1)", "[]", fails_with("UNIQUE constraint failed: t.id")),
        // The failed INSERT was the last one: its count of 0 is what COMMIT answers.
        execute("COMMIT", "[]", answers("0")), count_rows("1")}},
      {"ExecuteOfASelectFails",
       {execute("SELECT 1", "[]", fails(kReturnedResults)),
        execute("SELECT * FROM t", "[]", answers("0")),  // no row: it simply finishes
        execute("PRAGMA foreign_keys", "[]", fails(kReturnedResults))}},
      {"ExecuteThatYieldsARowKeepsWhatItChanged",
       {execute("INSERT INTO t(a) VALUES (5) RETURNING id", "[]", fails(kReturnedResults)), count_rows("1")}},
      {"QueryOfAnInsertPerformsItAndAnswersNoRows",
       {query("INSERT INTO t(a) VALUES (?)", "[7]", answers("[]")), count_rows("1"),
        query("SELECT a FROM t WHERE a = 8", "[]", answers("[]"))}},
      {"OnlyTheFirstStatementRuns",
       {execute("INSERT INTO t(a) VALUES (1); INSERT INTO t(a) VALUES (2)", "[]", answers("1")), count_rows("1"),
        query("SELECT 1 AS x; DROP TABLE t", "[]", answers("[{\"x\":1}]")), count_rows("1"),
        query("SELECT 2 AS x; this is not SQL at all", "[]", answers("[{\"x\":2}]")),
        execute("DELETE FROM t; garbage ?", "[]", answers("1"))}},
      {"ArrayParamIsRejectedAsCompactJson",
       {query("SELECT ? AS v", "[[1, 2]]", fails("unsupported param type: [1,2]")),
        execute("INSERT INTO t(a) VALUES (?)", "[[1, 2]]", fails("unsupported param type: [1,2]")), count_rows("0")}},
      {"ObjectParamIsRejectedAsCompactJson",
       {query("SELECT ? AS v", R"([{"k": [1, {"z": null}]}])",
              fails(R"(unsupported param type: {"k":[1,{"z":null}]})"))}},
      {"FirstUnconvertibleParamEndsTheConversion",
       {query("SELECT ?, ?, ?", R"([1, [2], {"x": 3}])", fails("unsupported param type: [2]"))}},
      {"ExecuteReportsParamErrorsBeforeCompileErrors",
       {execute("THIS IS NOT SQL ?", "[[1,2]]", fails("unsupported param type: [1,2]")),
        execute("THIS IS NOT SQL ?", "[1]", fails_with("syntax error"))}},
      {"QueryReportsCompileErrorsBeforeParamErrors",
       {query("THIS IS NOT SQL ?", "[[1,2]]", fails_with("syntax error")),
        query("SELECT nope FROM t", "[[1,2]]", fails("no such column: nope in SELECT nope FROM t at offset 7"))}},
      {"CompileErrorsAreSqlitesMessageWithTheOffsetWhenKnown",
       {query("SELECT * FORM t", "[]", fails("near \"FORM\": syntax error in SELECT * FORM t at offset 9")),
        query("SELECT * FROM missing_table", "[]", fails("no such table: missing_table")),
        execute("INSERT INTO missing_table VALUES (1)", "[]", fails_with("no such table: missing_table"))}},
      {"TooManyParamsFailsAndNothingRuns",
       {execute("INSERT INTO t(a) VALUES (?)", "[1, 2]",
                fails("Wrong number of parameters passed to query. Got 2, needed 1")),
        query("SELECT ? AS v", "[1, 2, 3]", fails("Wrong number of parameters passed to query. Got 3, needed 1")),
        count_rows("0")}},
      {"TooFewParamsFailsAndNothingRuns",
       {execute("INSERT INTO t(a, b) VALUES (?, ?)", "[1]",
                fails("Wrong number of parameters passed to query. Got 1, needed 2")),
        query("INSERT INTO t(a) VALUES (?) RETURNING id", "[]",
              fails("Wrong number of parameters passed to query. Got 0, needed 1")),
        count_rows("0")}},
      {"NamedParamsAreNumberedInOrderOfFirstAppearance",
       {query("SELECT :b AS b, :a AS a, :b AS c, ?3 AS d", R"(["x", "y", "z"])",
              answers(R"([{"a":"y","b":"x","c":"x","d":"z"}])"))}},
      {"KeysComeSortedNotInColumnOrder",
       {execute("INSERT INTO t(id, a, b) VALUES (2, 'T', 'B')", "[]", answers("1")),
        query("SELECT a AS title, id FROM t", "[]", answers(R"([{"id":2,"title":"T"}])")),
        query("SELECT 1 AS b, 2 AS B, 3 AS a, 4 AS \"é\", 5 AS _", "[]",
              answers(R"([{"B":2,"_":5,"a":3,"b":1,"é":4}])"))}},
      {"DuplicateColumnNamesKeepTheLaterValue",
       {query("SELECT 1 AS x, 2 AS x", "[]", answers(R"([{"x":2}])")),
        execute("INSERT INTO t(id, a, b) VALUES (1, 'first', 'second')", "[]", answers("1")),
        query("SELECT a AS v, b AS v FROM t", "[]", answers(R"([{"v":"second"}])"))}},
      {"RowsComeInRowOrder",
       {execute("INSERT INTO t(id, a) VALUES (3, 'c'), (1, 'a'), (2, 'b')", "[]", answers("3")),
        query("SELECT id, a FROM t ORDER BY id DESC", "[]",
              answers(R"([{"a":"c","id":3},{"a":"b","id":2},{"a":"a","id":1}])"))}},
      {"CellsJsonCannotCarryReadAsNull",
       {query("SELECT x'00ff' AS blob, CAST(x'c328' AS TEXT) AS bad, 9e999 AS inf, -9e999 AS ninf, 1 AS one", "[]",
              answers(R"([{"bad":null,"blob":null,"inf":null,"ninf":null,"one":1}])")),
        execute("INSERT INTO t(id, a, b) VALUES (1, CAST(x'80' AS TEXT), x'01')", "[]", answers("1")),
        execute("INSERT INTO t(id, a, b) VALUES (2, CAST(x'eda080' AS TEXT), CAST(x'c0af' AS TEXT))", "[]",
                answers("1")),
        query("SELECT id, a, b FROM t ORDER BY id", "[]",
              answers(R"([{"a":null,"b":null,"id":1},{"a":null,"b":null,"id":2}])"))}},
      {"TextRoundTripsUnchanged",
       {execute("INSERT INTO t(id, a) VALUES (1, ?)", R"(["Grüße — 🖋 \"q\" \\ \u0000 end"])", answers("1")),
        query("SELECT a, length(CAST(a AS BLOB)) AS bytes, typeof(a) AS type FROM t", "[]",
              answers(R"([{"a":"Grüße — 🖋 \"q\" \\ \u0000 end","bytes":28,"type":"text"}])"))}},
      {"NullsAndRealsReadBack",
       {query("SELECT NULL AS n, 0.5 AS r, -2.25 AS s, 1e300 AS big, 3.0 AS whole", "[]",
              answers(R"([{"big":1e+300,"n":null,"r":0.5,"s":-2.25,"whole":3.0}])"))}},
      {"SixtyFourBitBoundaries",
       {query("SELECT ?1 AS v, typeof(?1) AS t", "[9223372036854775807]",
              answers(R"([{"t":"integer","v":9223372036854775807}])")),
        query("SELECT ?1 AS v, typeof(?1) AS t", "[9223372036854775808]",
              answers(R"([{"t":"real","v":9.223372036854776e+18}])")),
        query("SELECT ?1 = 9223372036854775808.0 AS same", "[9223372036854775808]", answers(R"([{"same":1}])")),
        query("SELECT ?1 AS v, typeof(?1) AS t", "[18446744073709551615]",
              answers(R"([{"t":"real","v":1.8446744073709552e+19}])")),
        query("SELECT ?1 AS v, typeof(?1) AS t", "[18446744073709551616]",
              answers(R"([{"t":"real","v":1.8446744073709552e+19}])")),
        query("SELECT ?1 AS v, typeof(?1) AS t", "[-9223372036854775808]",
              answers(R"([{"t":"integer","v":-9223372036854775808}])")),
        query("SELECT ?1 AS v, typeof(?1) AS t", "[-9223372036854775809]",
              answers(R"([{"t":"real","v":-9.223372036854776e+18}])")),
        query("SELECT ?1 AS v, typeof(?1) AS t", "[-1]", answers(R"([{"t":"integer","v":-1}])")),
        query("SELECT ?1 AS v, typeof(?1) AS t", "[0]", answers(R"([{"t":"integer","v":0}])")),
        execute("INSERT INTO t(id, a, b) VALUES (1, ?, ?)", "[9223372036854775807, -9223372036854775808]",
                answers("1")),
        query("SELECT a, b FROM t", "[]", answers(R"([{"a":9223372036854775807,"b":-9223372036854775808}])"))}},
      {"NumbersWithAFractionOrExponentBindAsReal",
       {query("SELECT ?1 AS v, typeof(?1) AS t", "[1.5]", answers(R"([{"t":"real","v":1.5}])")),
        query("SELECT ?1 AS v, typeof(?1) AS t", "[1e2]", answers(R"([{"t":"real","v":100.0}])")),
        query("SELECT ?1 AS v, typeof(?1) AS t", "[2.0]", answers(R"([{"t":"real","v":2.0}])"))}},
      {"BooleansNullAndDigitText",
       {query("SELECT ?1 AS v, typeof(?1) AS t", "[true]", answers(R"([{"t":"integer","v":1}])")),
        query("SELECT ?1 AS v, typeof(?1) AS t", "[false]", answers(R"([{"t":"integer","v":0}])")),
        query("SELECT ?1 AS v, typeof(?1) AS t", "[\"1\"]", answers(R"([{"t":"text","v":"1"}])")),
        query("SELECT ?1 AS v, typeof(?1) AS t", "[null]", answers(R"([{"t":"null","v":null}])"))}},
      {"EmptyOrCommentOnlySqlIsAnError",
       {query("", "[]", fails_with("no SQL statement")), execute("", "[]", fails_with("no SQL statement")),
        query("   \n\t ", "[]", fails_with("no SQL statement")),
        execute("-- only a comment", "[]", fails_with("no SQL statement")),
        query("/* only a comment */", "[]", fails_with("no SQL statement")),
        execute(";", "[]", fails_with("no SQL statement"))}},
      {"ForeignKeysAreEnforced",
       {query("PRAGMA foreign_keys", "[]", answers(R"([{"foreign_keys":1}])")),
        execute("CREATE TABLE parent(id INTEGER PRIMARY KEY)", "[]", answers("0")),
        execute("CREATE TABLE child(id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent(id))", "[]",
                answers("0")),
        execute("INSERT INTO child(parent_id) VALUES (42)", "[]", fails("FOREIGN KEY constraint failed")),
        execute("INSERT INTO parent(id) VALUES (42)", "[]", answers("1")),
        execute("INSERT INTO child(parent_id) VALUES (42)", "[]", answers("1")),
        execute("DELETE FROM parent", "[]", fails("FOREIGN KEY constraint failed"))}},
      {"StepFailureDropsTheRowsReadSoFar",
       {execute("INSERT INTO t(id, b) VALUES (1, '{}'), (2, '{broken')", "[]", answers("2")),
        query("SELECT id, json(b) AS j FROM t ORDER BY id", "[]", fails("malformed JSON"))}},
      {"ConstraintFailureOfAQuery",
       {query("INSERT INTO t(id) VALUES (1)", "[]", answers("[]")),
        query("INSERT INTO t(id) VALUES (1)", "[]", fails("UNIQUE constraint failed: t.id"))}},
  };
}

// Every case gets its own fixture, and so its own folder, file and connection state; no script can
// see what another one left behind.
class StoryCommands : public ::testing::TestWithParam<CommandCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(wold_db::wold_db_open(state_, db_).ok());
    // Creating the table changes no rows, so the connection's change count is still 0 when a
    // script starts. Scripts that open with BEGIN or CREATE TABLE expect that 0, and inserting a
    // row here would alter their answers.
    auto created = wold_db::wold_db_execute(state_, db_, "CREATE TABLE t(id INTEGER PRIMARY KEY, a, b)", json::array());
    ASSERT_TRUE(created.ok()) << created.error();
  }

  // Applied to arguments and expected texts alike, so an error message that quotes the path can be
  // compared whole. The path goes into JSON text unescaped, so it must not contain quotes or
  // backslashes.
  std::string substitute(const std::string& text) const {
    return replace_all(replace_all(text, "$DB", db_), "$FOLDER", folder_.string());
  }

  // Keep this order: folder_ needs temp_, and db_ and state_ need folder_. In reverse, state_ is
  // destroyed before temp_.
  TempFolder temp_;
  std::filesystem::path folder_ = temp_.path() / "app" / "wolds";
  std::string db_ = (folder_ / "story.wold").string();
  wold_db::WoldDbState state_{folder_};
};

// Sends each step through the dispatcher that takes a command name and JSON arguments, so argument
// parsing is tested along with the database work.
TEST_P(StoryCommands, RunsItsScript) {
  int index = 0;
  for (const Step& step : GetParam().steps) {
    ++index;
    const std::string args = substitute(step.args);
    // Added to any failure reported within this turn of the loop, to show which step of the script
    // failed and with which real path.
    SCOPED_TRACE("step " + std::to_string(index) + ": " + step.command + " " + args);
    const auto result = wold_db::run_story_db_command(state_, step.command, json::parse(args));
    // The outer optional has to be filled before the result inside it is read. ASSERT leaves the
    // test at once, which suits a script whose later steps rely on the earlier ones.
    ASSERT_TRUE(result.has_value());
    const std::string expected = substitute(step.expect.text);
    switch (step.expect.kind) {
      case Expect::Kind::value:
        // The streamed text is evaluated only when the check fails, so error() is read only from a
        // failed result; the branches below do the same with value().
        ASSERT_TRUE(result->ok()) << result->error();
        // EXPECT lets the script go on after a wrong value, so one run can show several
        // mismatches.
        EXPECT_EQ(result->value().dump(), expected);
        break;
      case Expect::Kind::error:
        ASSERT_FALSE(result->ok()) << result->value().dump();
        EXPECT_EQ(result->error(), expected);
        break;
      case Expect::Kind::error_containing:
        ASSERT_FALSE(result->ok()) << result->value().dump();
        EXPECT_NE(result->error().find(expected), std::string::npos) << result->error();
        break;
    }
  }
}

// The generator turns the case name into the last part of the test name, so a single script can be
// chosen with a filter.
INSTANTIATE_TEST_SUITE_P(Scripts, StoryCommands, ::testing::ValuesIn(command_cases()),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

}  // namespace

/*
 * Drives the host's command dispatcher with named calls and JSON arguments, against a story
 * database folder on disk and a fake window set. Every test sends its calls through one fixture
 * helper, which hands back whether the dispatcher took the call and the answer it gave, if one
 * came. The database state lives as long as the test, so one test can open a story, run statements
 * and close it over several calls. The window log and the files in the temporary folder show side
 * effects, which lets a refused or unknown call be shown to have done nothing.
 */
#include "command_dispatcher.h"

#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_windows.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the dispatcher's return value apart from the answer, because a call can be handled and
// still be rejected. Without an answer both resolved() and rejected() are false, so the one is not
// simply the opposite of the other.
struct Outcome {
  bool handled = false;
  std::optional<shell::Result<json>> answer;

  bool resolved() const { return answer && answer->ok(); }
  bool rejected() const { return answer && !answer->ok(); }
};

class CommandDispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_.path() / "wolds");
    // The folder is made first and then handed to the state; the optional lets the fixture build
    // the state this late.
    state_.emplace(folder_.path() / "wolds");
    // The flag is visibility: main starts hidden, so a test that finds it visible knows that a
    // show went through.
    windows_.windows = {{"main", {false}}, {"splashscreen", {true}}};
  }
  void TearDown() override { state_.reset(); }

  // Runs one call through the dispatcher. Only an answer given during the call counts: a call the
  // dispatcher does not handle stays unanswered, and the shell rejects it afterwards.
  Outcome call(std::string_view name, const json& args = json::object(), std::string caller = "main") {
    Outcome outcome;
    std::optional<shell::Result<json>> answer;
    bool answered = false;
    {
      // The callback writes to a local declared outside the block, so that local outlives the
      // reply that refers to it.
      shell::Reply reply([&](shell::Result<json> given) { answer.emplace(std::move(given)); });
      shell::CommandCall call{name, args, shell::WindowRef(windows_, caller), reply};
      outcome.handled = inkwold::command_dispatcher(*state_, call);
      // Read while the reply still exists. Anything the callback receives only when the block ends
      // and the reply is destroyed is thus left out of the outcome.
      answered = reply.answered();
    }
    if (answered) outcome.answer = std::move(answer);
    return outcome;
  }

  // Only builds the path and creates nothing, so a test can later check whether a call made the
  // file.
  std::string wold(std::string_view name) const { return (folder_.path() / "wolds" / name).string(); }

  // Declared before state_, so it is destroyed after it and the folder outlives the database
  // state.
  TempDir folder_;
  std::optional<wold_db::WoldDbState> state_;
  FakeWindows windows_;
};

// --- close_splashscreen -------------------------------------------------------------------------------------

class CloseSplashscreenFromAnyWindow : public CommandDispatcherTest,
                                       public ::testing::WithParamInterface<std::string> {};

// Runs once with each window as the caller, including the one being closed. ElementsAre compares
// order as well as content, so the splash must go before main is shown, and an extra operation
// would fail the test too.
TEST_P(CloseSplashscreenFromAnyWindow, ClosesSplashThenShowsAndFocusesMain) {
  const Outcome outcome = call("close_splashscreen", json::object(), GetParam());
  EXPECT_TRUE(outcome.handled);
  ASSERT_TRUE(outcome.resolved());
  EXPECT_EQ(outcome.answer->value(), json(nullptr));
  EXPECT_THAT(windows_.log, ElementsAre("close splashscreen", "show main", "focus main"));
  EXPECT_FALSE(windows_.contains("splashscreen"));
  EXPECT_TRUE(windows_.windows["main"].visible);
}

INSTANTIATE_TEST_SUITE_P(Callers, CloseSplashscreenFromAnyWindow, ::testing::Values("main", "splashscreen"));

TEST_F(CommandDispatcherTest, CloseSplashscreenAgainShowsAndFocusesMainOnly) {
  // This first call removes the splash window from the fake set, which sets up the repeat below.
  ASSERT_TRUE(call("close_splashscreen").resolved());
  windows_.log.clear();
  const Outcome again = call("close_splashscreen");
  ASSERT_TRUE(again.resolved());
  EXPECT_EQ(again.answer->value(), json(nullptr));
  // The fake logs even a close that fails, so the absence of "close splashscreen" shows that the
  // dispatcher did not try to close a window that is gone.
  EXPECT_THAT(windows_.log, ElementsAre("show main", "focus main"));
}

TEST_F(CommandDispatcherTest, CloseSplashscreenDropsEveryWindowFailure) {
  // Closing and showing both fail here, yet the log must still reach "focus main": a failed step
  // does not stop the ones after it.
  windows_.failing = {"close splashscreen", "show main"};
  const Outcome outcome = call("close_splashscreen");
  ASSERT_TRUE(outcome.resolved()) << "window failures are not the caller's concern";
  EXPECT_THAT(windows_.log, ElementsAre("close splashscreen", "show main", "focus main"));
}

// The caller "gone" is not in the set either. The log stays empty because the dispatcher attempts
// nothing on a window that does not exist, main included.
TEST_F(CommandDispatcherTest, CloseSplashscreenWithoutWindowsStillResolves) {
  windows_.windows.clear();
  const Outcome outcome = call("close_splashscreen", json::object(), "gone");
  ASSERT_TRUE(outcome.resolved());
  EXPECT_THAT(windows_.log, IsEmpty());
}

// The second call passes null, which is not even an object, so the arguments cannot be required to
// have any shape.
TEST_F(CommandDispatcherTest, CloseSplashscreenIgnoresItsArguments) {
  EXPECT_TRUE(call("close_splashscreen", json{{"anything", 1}}).resolved());
  EXPECT_TRUE(call("close_splashscreen", json(nullptr)).resolved());
}

// --- names that are not the host's ---------------------------------------------------------------------------

class UnknownCommand : public CommandDispatcherTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(UnknownCommand, IsNotHandledAndRunsNothing) {
  // These include the path that wold_db_open needs, so a name matched too loosely, such as
  // "WOLD_DB_OPEN", could create x.wold and be caught by the last check.
  const json args = {{"path", wold("x.wold")}, {"sql", "SELECT 1"}, {"params", json::array()}};
  const Outcome outcome = call(GetParam(), args);
  EXPECT_FALSE(outcome.handled);
  EXPECT_FALSE(outcome.answer.has_value()) << "the shell, not the dispatcher, rejects it";
  EXPECT_THAT(windows_.log, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(wold("x.wold"))) << "no story database may have been opened";
}

// Matching must be exact in case, spacing and length. The last name is the 18 characters of
// close_splashscreen plus a NUL, 19 in all; a comparison that stops at the NUL would wrongly
// accept it.
INSTANTIATE_TEST_SUITE_P(Names, UnknownCommand,
                         ::testing::Values("Close_Splashscreen", "CLOSE_SPLASHSCREEN", "close_splashscreen ",
                                           " close_splashscreen", "closeSplashscreen", "Wold_db_open", "WOLD_DB_OPEN",
                                           "wold_db_opn", "wold_db", "", "fs|write_text_file",
                                           std::string("close_splashscreen\0", 19)));

// --- the story-database commands, run by the story_db library ---------------------------------------------------

TEST_F(CommandDispatcherTest, DelegatesTheStoryDatabaseCommandsInARoundTrip) {
  const std::string path = wold("x.wold");
  const Outcome opened = call("wold_db_open", {{"path", path}});
  ASSERT_TRUE(opened.resolved()) << opened.answer->error();
  EXPECT_EQ(opened.answer->value(), json(nullptr));
  EXPECT_TRUE(std::filesystem::exists(path));

  const Outcome created =
      call("wold_db_execute",
           {{"path", path}, {"sql", "CREATE TABLE t(id INTEGER, title TEXT)"}, {"params", json::array()}});
  ASSERT_TRUE(created.resolved()) << created.answer->error();

  // The inner braces become a JSON array, as their items are not key and value pairs. The values
  // bind in order, 7 to id and the title to title, and the unknown key "extra" does no harm.
  const Outcome inserted = call(
      "wold_db_execute",
      {{"path", path}, {"sql", "INSERT INTO t VALUES (?, ?)"}, {"params", {7, "Chapter one"}}, {"extra", "ignored"}});
  ASSERT_TRUE(inserted.resolved()) << inserted.answer->error();
  // One row was inserted, and the answer is that count.
  EXPECT_EQ(inserted.answer->value(), json(1));

  const Outcome queried =
      call("wold_db_query", {{"path", path}, {"sql", "SELECT title, id FROM t WHERE id = ?"}, {"params", {7}}});
  ASSERT_TRUE(queried.resolved()) << queried.answer->error();
  // Each row is an object keyed by column name, so it makes no difference that the statement
  // selects title before id.
  EXPECT_EQ(queried.answer->value(), json::parse(R"([{"id": 7, "title": "Chapter one"}])"));

  const Outcome closed = call("wold_db_close", {{"path", path}});
  ASSERT_TRUE(closed.resolved());
  EXPECT_EQ(closed.answer->value(), json(nullptr));

  // The file still exists after the close, but a query needs an open database and does not open
  // one by itself.
  const Outcome after = call("wold_db_query", {{"path", path}, {"sql", "SELECT 1"}, {"params", json::array()}});
  ASSERT_TRUE(after.rejected());
  EXPECT_EQ(after.answer->error(), "wold db not open: " + path);
  EXPECT_THAT(windows_.log, IsEmpty());
}

TEST_F(CommandDispatcherTest, RejectsAPathThatIsNotAStringAndOpensNothing) {
  const Outcome outcome = call("wold_db_open", {{"path", 42}});
  EXPECT_TRUE(outcome.handled);
  ASSERT_TRUE(outcome.rejected());
  EXPECT_FALSE(outcome.answer->error().empty());
  // Asks with the text "42" to show that the number was not turned into a path and opened under
  // that name.
  const Outcome query = call("wold_db_query", {{"path", "42"}, {"sql", "SELECT 1"}, {"params", json::array()}});
  ASSERT_TRUE(query.rejected());
  EXPECT_EQ(query.answer->error(), "wold db not open: 42");
}

class ExecuteWithBadParams : public CommandDispatcherTest, public ::testing::WithParamInterface<json> {};

// The statement itself is valid, so only the params can cause the rejection.
TEST_P(ExecuteWithBadParams, IsRejectedBeforeTheStatementRuns) {
  const std::string path = wold("p.wold");
  ASSERT_TRUE(call("wold_db_open", {{"path", path}}).resolved());
  json args = {{"path", path}, {"sql", "CREATE TABLE never(a)"}};
  // A discarded value stands for leaving the key out altogether, which is a different case from
  // passing null.
  if (!GetParam().is_discarded()) args["params"] = GetParam();
  const Outcome outcome = call("wold_db_execute", args);
  EXPECT_TRUE(outcome.handled);
  ASSERT_TRUE(outcome.rejected());
  EXPECT_FALSE(outcome.answer->error().empty());

  // A new database has an empty sqlite_master. Had the CREATE TABLE run, this query would return
  // one row named "never".
  const Outcome tables =
      call("wold_db_query", {{"path", path}, {"sql", "SELECT name FROM sqlite_master"}, {"params", json::array()}});
  ASSERT_TRUE(tables.resolved());
  EXPECT_EQ(tables.answer->value(), json::array()) << "the statement must not have run";
}

// The "[]" entry is a string that looks like an array, and it must be refused as well: the text is
// not parsed.
INSTANTIATE_TEST_SUITE_P(Params, ExecuteWithBadParams,
                         ::testing::Values(json(json::value_t::discarded), json(nullptr), json::object(), json("[]"),
                                           json(0)));

}  // namespace

// Opening story files: what a failed open leaves behind, what the open sets on the connection.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "story_db/connection.h"
#include "story_db/wold_db.h"
#include "temp_folder.h"

namespace {

using nlohmann::json;
using wold_db_test::TempFolder;

// The path has the right form for the state's folder, but that folder is not on disk, so the
// failure comes from SQLite and not from the path check. No entry may stay in the table, or the
// later calls would find a connection that never opened instead of reporting "wold db not open".
TEST(StoryOpen, FailedOpenLeavesNoEntry) {
  TempFolder temp;
  const auto folder = temp.path() / "missing-wolds";  // never created
  wold_db::WoldDbState state{folder};
  const std::string path = (folder / "story.wold").string();

  const auto opened = wold_db::wold_db_open(state, path);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "unable to open database file");
  EXPECT_TRUE(state.connections().lock().value()->empty());
  // The open must not create the missing folder to make itself succeed.
  EXPECT_FALSE(std::filesystem::exists(folder));

  const auto query = wold_db::wold_db_query(state, path, "SELECT 1", json::array());
  ASSERT_FALSE(query.ok());
  EXPECT_EQ(query.error(), "wold db not open: " + path);
  const auto execute = wold_db::wold_db_execute(state, path, "SELECT 1", json::array());
  ASSERT_FALSE(execute.ok());
  EXPECT_EQ(execute.error(), "wold db not open: " + path);
}

// 4096 bytes of 'x' do not begin with the SQLite file header. The open is still expected to
// succeed, and the error to appear at the first query that reads the file.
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

// Calls the connection function directly, without a state, so the raw handle can be inspected.
TEST(StoryOpen, OpenCreatesTheFileAndSetsTheConnection) {
  TempFolder temp;
  const std::string path = (temp.path() / "s.wold").string();
  auto db = wold_db::open_story_connection(path);
  ASSERT_TRUE(db.has_value()) << db.error();
  EXPECT_TRUE(std::filesystem::exists(path));

  int foreign_keys = -1;
  // Passing -1 leaves the setting unchanged and only writes its current value to foreign_keys.
  // That variable starts at -1, so a value that was never written cannot pass for on or off.
  ASSERT_EQ(sqlite3_db_config(db.value().get(), SQLITE_DBCONFIG_ENABLE_FKEY, -1, &foreign_keys), SQLITE_OK);
  EXPECT_EQ(foreign_keys, 1);
}

TEST(StoryOpen, SettingsSeenThroughTheCommands) {
  TempFolder temp;
  wold_db::WoldDbState state{temp.path()};
  const std::string path = (temp.path() / "s.wold").string();
  ASSERT_TRUE(wold_db::wold_db_open(state, path).ok());
  const auto pragmas = wold_db::wold_db_query(state, path,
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
  // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take none until the first
  // statement that needs it, and the second connection could then write.
  ASSERT_TRUE(wold_db::wold_db_execute(state, path, "BEGIN IMMEDIATE", json::array()).ok());

  // A second, independent connection to the same file cannot write while the first holds it.
  auto other = wold_db::open_story_connection(path);
  ASSERT_TRUE(other.has_value());
  // Replaces the busy handler on this connection only, so its INSERT gives up after about 50 ms
  // with SQLITE_BUSY.
  sqlite3_busy_timeout(other.value().get(), 50);  // keep the test short; the story setting is 5 s
  char* message = nullptr;
  const int rc = sqlite3_exec(other.value().get(), "INSERT INTO t VALUES (1)", nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_BUSY);
  EXPECT_STREQ(message, "database is locked");
  // sqlite3_exec allocates the message, and the caller has to release it with sqlite3_free.
  sqlite3_free(message);
  EXPECT_TRUE(wold_db::wold_db_execute(state, path, "COMMIT", json::array()).ok());
}

// Another program holding the story file locked: a child process that takes an exclusive lock and keeps it
// until the test lets it go.
class LockingProcess {
 public:
  // Two pipes carry the handshake. The child reports 'y' or 'n' on ready once it has tried for the
  // lock, then blocks on release. The constructor waits for that report, so by the time it
  // returns, locked() gives the real outcome.
  explicit LockingProcess(const std::string& path) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // The child must close its own copy of the write end. While any copy is open, its read on
      // release cannot see the end of the pipe, and let_go() would wait forever.
      close(release[1]);
      sqlite3* db = nullptr;
      sqlite3_open(path.c_str(), &db);
      const char answer = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK ? 'y' : 'n';
      (void)!write(ready[1], &answer, 1);
      char ignored;
      (void)!read(release[0], &ignored, 1);  // returns when the test closes its end
      // _exit skips the exit handlers and stream buffers copied from the test process, and no
      // destructors run, so the child does not delete the parent's temporary folder. The system
      // drops the file lock when the process ends.
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    // Starts at 'n' so that a child that dies without answering, or a failed fork, counts as not
    // locked. The read then returns 0 and leaves the value alone, which needs the parent's copy of
    // the write end to be closed already, as it is above.
    char answer = 'n';
    (void)!read(ready[0], &answer, 1);
    close(ready[0]);
    locked_ = answer == 'y';
  }
  ~LockingProcess() { let_go(); }
  LockingProcess(const LockingProcess&) = delete;
  LockingProcess& operator=(const LockingProcess&) = delete;

  bool locked() const { return locked_; }
  // Closing the pipe wakes the child, and waitpid returns only when it has ended, so the lock is
  // gone once this returns. Setting pid_ to -1 makes a second call do nothing, which the
  // destructor relies on after an explicit call.
  void let_go() {
    if (pid_ <= 0) return;
    close(release_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

TEST(StoryOpen, AFileAnotherProgramHoldsLockedIsReportedBusyWhenOpened) {
  TempFolder temp;
  wold_db::WoldDbState state{temp.path()};
  const std::string busy = (temp.path() / "busy.wold").string();
  const std::string free = (temp.path() / "free.wold").string();
  {
    // The table gives the file real content for the query at the end. The inner block ends this
    // connection's use before the child process starts.
    auto made = wold_db::open_story_connection(busy);
    ASSERT_TRUE(made.has_value());
    ASSERT_EQ(sqlite3_exec(made.value().get(), "CREATE TABLE meta(key, value)", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // Created before the state opens any story, because an open SQLite connection must not be
  // carried across a fork.
  LockingProcess other(busy);
  ASSERT_TRUE(other.locked());

  // The open itself says why, instead of succeeding and leaving every later statement to wait out the busy timeout.
  const auto opened = wold_db::wold_db_open(state, busy);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "database is locked");
  EXPECT_TRUE(wold_db::wold_db_open(state, free).ok()) << "other stories are not held up";

  other.let_go();
  // The earlier failure must leave nothing behind that stops a new open of the same path once the
  // lock is gone.
  ASSERT_TRUE(wold_db::wold_db_open(state, busy).ok());
  EXPECT_TRUE(wold_db::wold_db_query(state, busy, "SELECT * FROM meta", json::array()).ok());
}

}  // namespace

// Broken locks: a lock whose holder failed abnormally stays broken, and the commands that need
// it answer the poisoned-lock error from then on.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "story_db/poison_mutex.h"
#include "story_db/wold_db.h"
#include "temp_folder.h"

namespace {

using nlohmann::json;
using wold_db_test::TempFolder;

// Breaks locks on purpose and checks who notices. The PoisonMutex tests throw at chosen moments
// around a guard's life to pin down which exceptions count as a failure of the holder. The
// PoisonedStoryLocks tests then break one of two locks in the story database, that of a single
// connection or that of the table holding the connections, and compare the answers of the
// commands. Each test builds its own mutex or state, because a broken lock is expected to stay
// broken.
struct Fault : std::runtime_error {
  Fault() : std::runtime_error("injected fault") {}
};

// Takes the lock and fails while holding it.
template <class T>
void fail_while_holding(wold_db::PoisonMutex<T>& mutex) {
  // The guard lives inside the try block, so unwinding destroys it before the handler runs;
  // declared outside, it would outlive the exception and end normally.
  try {
    auto guard = mutex.lock();
    // A failed ASSERT returns from this helper only, so the calling test carries on with its own
    // checks.
    ASSERT_TRUE(guard.has_value());
    throw Fault();
  } catch (const Fault&) {
  }
}

TEST(PoisonMutex, NormalUseNeverPoisons) {
  wold_db::PoisonMutex<int> mutex(1);
  {
    // The block ends this guard before the second lock() below, which runs on the same thread.
    auto guard = mutex.lock();
    ASSERT_TRUE(guard.has_value());
    **guard = 2;
  }
  auto again = mutex.lock();
  ASSERT_TRUE(again.has_value());
  // The first star unwraps the lock result, the second reaches the int behind the guard.
  EXPECT_EQ(**again, 2);
  EXPECT_FALSE(mutex.is_poisoned());
}

TEST(PoisonMutex, ExceptionWhileHeldPoisonsForGood) {
  wold_db::PoisonMutex<int> mutex(1);
  fail_while_holding(mutex);
  EXPECT_TRUE(mutex.is_poisoned());
  // Asked twice, because a refused attempt must not clear the mark for the next one.
  EXPECT_FALSE(mutex.lock().has_value());
  EXPECT_FALSE(mutex.lock().has_value());
}

TEST(PoisonMutex, ExceptionCaughtInsideTheScopeDoesNotPoison) {
  wold_db::PoisonMutex<int> mutex(1);
  {
    // The exception starts and ends within the guard's life, so the guard is destroyed by the
    // normal end of the block.
    auto guard = mutex.lock();
    try {
      throw Fault();
    } catch (const Fault&) {
    }
  }
  EXPECT_FALSE(mutex.is_poisoned());
}

TEST(PoisonMutex, ExceptionAfterTheGuardIsGoneDoesNotPoison) {
  wold_db::PoisonMutex<int> mutex(1);
  // The guard is gone before the throw, so unwinding has no guard to destroy.
  try {
    { auto guard = mutex.lock(); }
    throw Fault();
  } catch (const Fault&) {
  }
  EXPECT_FALSE(mutex.is_poisoned());
}

TEST(PoisonMutex, MovedGuardPoisonsOnlyOnce) {
  wold_db::PoisonMutex<int> mutex(1);
  try {
    auto guard = mutex.lock();
    // Both objects are alive at the throw; unwinding destroys moved first and then guard, which
    // has been moved from.
    auto moved = std::move(guard);
    throw Fault();
  } catch (const Fault&) {
  }
  EXPECT_TRUE(mutex.is_poisoned());
}

// The guard's whole life falls inside the unwinding of another exception. Asking only whether an
// exception is in flight at release would give the wrong answer here: one is, but it was already
// there when the lock was taken.
struct LocksDuringUnwinding {
  wold_db::PoisonMutex<int>& mutex;
  ~LocksDuringUnwinding() {
    auto guard = mutex.lock();  // taken and let go normally while another exception unwinds
  }
};

TEST(PoisonMutex, GuardTakenAndReleasedDuringUnwindingDoesNotPoison) {
  wold_db::PoisonMutex<int> mutex(1);
  try {
    LocksDuringUnwinding locker{mutex};
    throw Fault();
  } catch (const Fault&) {
  }
  EXPECT_FALSE(mutex.is_poisoned());
}

TEST(PoisonMutex, PoisonSeenFromAnotherThread) {
  wold_db::PoisonMutex<int> mutex(1);
  // The helper catches its own Fault, as an exception leaving a thread function would end the
  // process. The join makes sure the failure is complete before the check.
  std::thread([&] { fail_while_holding(mutex); }).join();
  EXPECT_FALSE(mutex.lock().has_value());
}

class PoisonedStoryLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    for (const auto* path : {&a_, &b_}) {
      ASSERT_TRUE(wold_db::wold_db_open(state_, *path).ok());
      ASSERT_TRUE(wold_db::wold_db_execute(state_, *path, "CREATE TABLE t(x)", json::array()).ok());
    }
  }
  wold_db::CommandResult query(const std::string& path) {
    return wold_db::wold_db_query(state_, path, "SELECT count(*) AS n FROM t", json::array());
  }
  wold_db::CommandResult execute(const std::string& path) {
    return wold_db::wold_db_execute(state_, path, "INSERT INTO t VALUES (1)", json::array());
  }

  // Order matters: each path is built from the member above it, and destruction runs in reverse,
  // so state_ goes before temp_ deletes the folder.
  TempFolder temp_;
  std::filesystem::path folder_ = temp_.path() / "wolds";
  std::string a_ = (folder_ / "a.wold").string();
  std::string b_ = (folder_ / "b.wold").string();
  wold_db::WoldDbState state_{folder_};
};

TEST_F(PoisonedStoryLocks, BrokenConnectionLockStopsThatConnectionOnly) {
  auto entry = wold_db::conn_for(state_, a_);
  ASSERT_TRUE(entry.has_value());
  // The failure happens on the entry the commands use for this path, so they meet the broken lock
  // themselves.
  fail_while_holding(*entry.value());

  for (const auto& result : {query(a_), execute(a_)}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "poisoned lock: another task failed inside");
  }
  const auto through_dispatcher = wold_db::run_story_db_command(
      state_, "wold_db_query", {{"path", a_}, {"sql", "SELECT 1"}, {"params", json::array()}});
  // The dispatcher's result can be empty, so its presence is tested before its content.
  ASSERT_TRUE(through_dispatcher && !through_dispatcher->ok());
  EXPECT_EQ(through_dispatcher->error(), "poisoned lock: another task failed inside");

  // The other story and the table are untouched.
  EXPECT_TRUE(execute(b_).ok());
  // One row: SetUp made the table empty and the line above inserted once.
  EXPECT_EQ(query(b_).value().dump(), R"([{"n":1}])");
  // Opening again keeps the broken entry; closing needs only the table's lock and removes it.
  EXPECT_TRUE(wold_db::wold_db_open(state_, a_).ok());
  EXPECT_FALSE(query(a_).ok());
  EXPECT_TRUE(wold_db::wold_db_close(state_, a_).ok());
  EXPECT_EQ(query(a_).error(), "wold db not open: " + a_);
  // A fresh open gives a sound connection to the same file.
  ASSERT_TRUE(wold_db::wold_db_open(state_, a_).ok());
  EXPECT_TRUE(execute(a_).ok());
  // Still one row, so the INSERT refused earlier wrote nothing to the file.
  EXPECT_EQ(query(a_).value().dump(), R"([{"n":1}])");
}

TEST_F(PoisonedStoryLocks, BrokenTableLockStopsAllFourCommands) {
  fail_while_holding(state_.connections());
  const std::string poisoned = "poisoned lock: another task failed inside";
  const std::string c_ = (folder_ / "c.wold").string();

  EXPECT_EQ(wold_db::wold_db_open(state_, c_).error(), poisoned);
  // The refusal comes before the database file is created.
  EXPECT_FALSE(std::filesystem::exists(c_));
  EXPECT_EQ(wold_db::wold_db_open(state_, a_).error(), poisoned);
  EXPECT_EQ(query(a_).error(), poisoned);
  EXPECT_EQ(execute(b_).error(), poisoned);
  EXPECT_EQ(wold_db::wold_db_close(state_, a_).error(), poisoned);
  // Even a path that was never opened gets the lock error, not an answer about the path.
  EXPECT_EQ(wold_db::wold_db_close(state_, "/never-opened.wold").error(), poisoned);
  EXPECT_EQ(wold_db::conn_for(state_, a_).error(), poisoned);
  // Nothing repairs it.
  EXPECT_EQ(query(b_).error(), poisoned);
}

TEST_F(PoisonedStoryLocks, PathGuardStillAnswersFirstForARefusedPath) {
  fail_while_holding(state_.connections());
  const auto refused = wold_db::wold_db_open(state_, "relative.wold");
  ASSERT_FALSE(refused.ok());
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(refused.error().rfind("wold db path refused", 0), 0u);
}

}  // namespace

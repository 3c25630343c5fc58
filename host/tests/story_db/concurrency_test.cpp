// Commands called from several threads at once stay sound: the table's lock and each
// connection's lock serialise them.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "story_db/wold_db.h"
#include "temp_folder.h"

namespace {

using nlohmann::json;
using wold_db_test::TempFolder;

// Six workers share one state and one story. Each sends 150 inserts through the dispatcher and now
// and then opens, reads and closes a story of its own. The workers only count failures; the checks
// run after the joins, when no other thread uses the state.
TEST(StoryCommandsConcurrently, WritesFromManyThreadsAllLand) {
  TempFolder temp;
  const auto folder = temp.path() / "wolds";
  std::filesystem::create_directories(folder);
  wold_db::WoldDbState state{folder};
  const std::string shared = (folder / "shared.wold").string();
  ASSERT_TRUE(wold_db::wold_db_open(state, shared).ok());
  // Test speed only: no disk syncs.
  ASSERT_TRUE(wold_db::wold_db_execute(state, shared, "PRAGMA synchronous = OFF", json::array()).ok());
  ASSERT_TRUE(wold_db::wold_db_execute(state, shared, "CREATE TABLE t(worker, n)", json::array()).ok());

  constexpr int kThreads = 6;
  constexpr int kWrites = 150;
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kThreads; ++w) {
    // w is captured by value because the loop changes it while workers run. The rest is by
    // reference, which holds because the joins below come before these locals end.
    workers.emplace_back([&, w] {
      // Each worker also opens, uses and closes a story of its own meanwhile.
      const std::string own = (folder / ("own-" + std::to_string(w) + ".wold")).string();
      for (int i = 0; i < kWrites; ++i) {
        const auto args = json{{"path", shared}, {"sql", "INSERT INTO t VALUES (?, ?)"}, {"params", {w, i}}};
        const auto written = wold_db::run_story_db_command(state, "wold_db_execute", args);
        if (!written || !written->ok() || written->value() != 1) ++failures;
        // True for i = 0, 50 and 100, so each worker opens and closes its own story three times
        // while the others look up the shared one.
        if (i % 50 == 0) {
          if (!wold_db::wold_db_open(state, own).ok()) ++failures;
          if (!wold_db::wold_db_query(state, own, "SELECT 1", json::array()).ok()) ++failures;
          if (!wold_db::wold_db_close(state, own).ok()) ++failures;
        }
        if (!wold_db::wold_db_query(state, shared, "SELECT count(*) AS n FROM t", json::array()).ok()) ++failures;
      }
    });
  }
  for (auto& worker : workers) worker.join();

  EXPECT_EQ(failures.load(), 0);
  const auto count = wold_db::wold_db_query(state, shared, "SELECT count(*) AS n FROM t", json::array());
  ASSERT_TRUE(count.ok()) << count.error();
  // 6 * 150 = 900 rows are expected; a smaller count would mean a write was reported as done but
  // lost.
  EXPECT_EQ(count.value().dump(), "[{\"n\":" + std::to_string(kThreads * kWrites) + "}]");
}

}  // namespace

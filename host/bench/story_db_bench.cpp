// The story-database commands through the IPC's JSON path against the SQLite C API.
//
// Each benchmark iteration runs 10,000 statements on a story file in a temporary folder:
//   - Insert: 10,000 single-row INSERTs (inside one BEGIN ... COMMIT, issued the same way, so that
//     10,000 disk syncs do not hide the cost being measured);
//   - Select: 10,000 point SELECTs by primary key on a table of 10,000 rows.
// "Commands" parses each request's arguments from JSON text, runs run_story_db_command and
// serialises the result to text, as the IPC does. "CApi" runs the same statement on the C API,
// preparing, binding, stepping and finalizing it each time (the commands keep no statement cache
// either). At the end the ratio Commands / CApi is printed for both.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "story_db/connection.h"
#include "story_db/wold_db.h"

namespace {

constexpr int kStatements = 10'000;
constexpr int kSelectRows = 10'000;

const char* const kInsertSql = "INSERT INTO items(n, title) VALUES (?, ?)";
const char* const kSelectSql = "SELECT id, n, title FROM points WHERE id = ?";

std::int64_t point_id(int i) { return (static_cast<std::int64_t>(i) * 7919) % kSelectRows + 1; }

struct BenchFiles {
  std::filesystem::path root;
  std::unique_ptr<wold_db::WoldDbState> state;
  std::string story_path;    // reached through the commands
  wold_db::DbHandle direct;  // a second file, reached through the C API

  BenchFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wold-db-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    const auto folder = root / "wolds";
    std::filesystem::create_directories(folder);
    state = std::make_unique<wold_db::WoldDbState>(folder);
    story_path = (folder / "commands.wold").string();
    require(wold_db::wold_db_open(*state, story_path));
    auto opened = wold_db::open_story_connection((folder / "direct.wold").string());
    if (!opened) throw std::runtime_error(opened.error());
    direct = std::move(opened).value();

    const char* schema[] = {
        "CREATE TABLE items(id INTEGER PRIMARY KEY, n INTEGER NOT NULL, title TEXT NOT NULL)",
        "CREATE TABLE points(id INTEGER PRIMARY KEY, n INTEGER NOT NULL, title TEXT NOT NULL)",
    };
    for (const char* sql : schema) {
      require(wold_db::wold_db_execute(*state, story_path, sql, nlohmann::json::array()));
      exec_direct(sql);
    }
    fill_points();
  }

  ~BenchFiles() {
    direct.reset();
    state.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  static void require(const wold_db::CommandResult& result) {
    if (!result.ok()) throw std::runtime_error(result.error());
  }

  void exec_direct(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(direct.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message != nullptr ? message : "sqlite3_exec failed";
      sqlite3_free(message);
      throw std::runtime_error(text);
    }
  }

  // The same 10,000 rows in both files.
  void fill_points() {
    const char* sql = "INSERT INTO points(id, n, title) VALUES (?, ?, ?)";
    require(wold_db::wold_db_execute(*state, story_path, "BEGIN", nlohmann::json::array()));
    exec_direct("BEGIN");
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(direct.get(), sql, -1, &raw, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(direct.get()));
    }
    wold_db::StmtHandle stmt(raw);
    for (int i = 1; i <= kSelectRows; ++i) {
      const std::string title = "Chapter " + std::to_string(i);
      require(wold_db::wold_db_execute(*state, story_path, sql, nlohmann::json::array({i, i * 3, title})));
      sqlite3_bind_int64(raw, 1, i);
      sqlite3_bind_int64(raw, 2, i * 3);
      sqlite3_bind_text(raw, 3, title.c_str(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(raw) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(direct.get()));
      sqlite3_reset(raw);
    }
    require(wold_db::wold_db_execute(*state, story_path, "COMMIT", nlohmann::json::array()));
    exec_direct("COMMIT");
  }
};

BenchFiles* files = nullptr;

// ---- through the commands: JSON text in, JSON text out ------------------------------------

std::string command_text(const std::string& sql, const std::string& params_text) {
  return "{\"path\":" + nlohmann::json(files->story_path).dump() + ",\"sql\":" + nlohmann::json(sql).dump() +
         ",\"params\":" + params_text + "}";
}

std::string run_command_text(const char* name, const std::string& request_text) {
  const auto args = nlohmann::json::parse(request_text);
  const auto result = wold_db::run_story_db_command(*files->state, name, args);
  if (!result || !result->ok()) throw std::runtime_error(result ? result->error() : "not handled");
  return result->value().dump();
}

void Insert_Commands(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(run_command_text("wold_db_execute", command_text("BEGIN", "[]")));
    for (int i = 0; i < kStatements; ++i) {
      const std::string params = "[" + std::to_string(i) + ",\"Chapter " + std::to_string(i) + "\"]";
      benchmark::DoNotOptimize(run_command_text("wold_db_execute", command_text(kInsertSql, params)));
    }
    benchmark::DoNotOptimize(run_command_text("wold_db_execute", command_text("COMMIT", "[]")));
  }
  state.SetItemsProcessed(state.iterations() * kStatements);
}

void Select_Commands(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kStatements; ++i) {
      const std::string params = "[" + std::to_string(point_id(i)) + "]";
      benchmark::DoNotOptimize(run_command_text("wold_db_query", command_text(kSelectSql, params)));
    }
  }
  state.SetItemsProcessed(state.iterations() * kStatements);
}

// ---- the same statements on the C API: prepare, bind, step, finalize each time ---------------

void direct_statement(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  if (sqlite3_step(raw) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
  sqlite3_finalize(raw);
}

void Insert_CApi(benchmark::State& state) {
  sqlite3* db = files->direct.get();
  for (auto _ : state) {
    direct_statement(db, "BEGIN");
    for (int i = 0; i < kStatements; ++i) {
      const std::string title = "Chapter " + std::to_string(i);
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, kInsertSql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
      sqlite3_bind_int64(stmt, 1, i);
      sqlite3_bind_text(stmt, 2, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
      benchmark::DoNotOptimize(sqlite3_changes64(db));
      sqlite3_finalize(stmt);
    }
    direct_statement(db, "COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * kStatements);
}

void Select_CApi(benchmark::State& state) {
  sqlite3* db = files->direct.get();
  for (auto _ : state) {
    for (int i = 0; i < kStatements; ++i) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, kSelectSql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
      sqlite3_bind_int64(stmt, 1, point_id(i));
      int rc = 0;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
        benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 1));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
        std::string title(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 2)));
        benchmark::DoNotOptimize(title);
      }
      if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
      sqlite3_finalize(stmt);
    }
  }
  state.SetItemsProcessed(state.iterations() * kStatements);
}

BENCHMARK(Insert_Commands)->Unit(benchmark::kMillisecond);
BENCHMARK(Insert_CApi)->Unit(benchmark::kMillisecond);
BENCHMARK(Select_Commands)->Unit(benchmark::kMillisecond);
BENCHMARK(Select_CApi)->Unit(benchmark::kMillisecond);

// Prints the usual table, then the ratio of the commands' time to the C API's for each pair
// (the medians when run with --benchmark_repetitions, else the one run).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration) {
        single_[name] = run.GetAdjustedRealTime();
      } else if (run.aggregate_name == "median") {
        median_[name] = run.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto& times = median_.empty() ? single_ : median_;
    for (const char* kind : {"Insert", "Select"}) {
      const auto commands = times.find(std::string(kind) + "_Commands");
      const auto direct = times.find(std::string(kind) + "_CApi");
      if (commands == times.end() || direct == times.end()) continue;
      std::cout << kind << (median_.empty() ? "" : " (medians)") << ": " << kStatements << " statements, commands "
                << commands->second << " ms, C API " << direct->second << " ms, ratio "
                << commands->second / direct->second << "\n";
    }
  }

 private:
  std::map<std::string, double> single_;  // milliseconds per batch of kStatements
  std::map<std::string, double> median_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BenchFiles bench_files;
  files = &bench_files;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  files = nullptr;
  return 0;
}

// The JSON-lines test bridge, run as a separate process the way the TypeScript tests run it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

using wold_db_test::replace_all;
using wold_db_test::TempFolder;

// Passes the requests through files and the shell's redirections, then splits the output into
// lines. The two files sit in the temporary folder, outside the story folder given to the bridge.
// Paths are wrapped in single quotes for the shell, so they must not contain one.
std::vector<std::string> run_bridge(const TempFolder& temp, const std::filesystem::path& folder,
                                    const std::string& input) {
  const auto in = temp.path() / "in.jsonl";
  const auto out = temp.path() / "out.jsonl";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the bridge reads it.
  std::ofstream(in) << input;
  const std::string command = std::string("'") + WOLD_DB_BRIDGE_PATH + "' '" + folder.string() + "' < '" + in.string() +
                              "' > '" + out.string() + "'";
  // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function that returns
  // void.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream answers(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(answers, line);) lines.push_back(line);
  return lines;
}

TEST(WoldDbBridge, AnswersOneLinePerRequestInOrder) {
  TempFolder temp;
  const auto folder = temp.path() / "wolds";
  std::filesystem::create_directories(folder);
  const std::string db = (folder / "s.wold").string();
  // The delimiter j is needed because the SQL contains )" itself, as in t(b, a)", which would end
  // a plain raw string early.
  const std::string input = replace_all(R"j({"id":1,"cmd":"wold_db_open","args":{"path":"$DB"}}
{"id":2,"cmd":"wold_db_execute","args":{"path":"$DB","sql":"CREATE TABLE t(b, a)","params":[]}}
{"id":3,"cmd":"wold_db_execute","args":{"path":"$DB","sql":"INSERT INTO t VALUES (?, ?)","params":["x",9223372036854775808]}}
{"id":4,"cmd":"wold_db_query","args":{"path":"$DB","sql":"SELECT b, a FROM t","params":[]}}
{"id":"five","cmd":"wold_db_execute","args":{"path":"$DB","sql":"SELECT 1","params":[]}}
{"id":6,"cmd":"Wold_db_open","args":{"path":"$DB"}}
{"id":7,"cmd":"wold_db_query","args":{"path":"$DB","sql":"SELECT 1"}}

{"id":8,"cmd":"wold_db_close","args":{"path":"$DB"}}
{"id":9,"cmd":"wold_db_query","args":{"path":"$DB","sql":"SELECT 1","params":[]}}
not json
{"cmd":"wold_db_open","args":{"path":"relative.wold"}}
{"id":10,"cmd":"wold_db_open"}
)j",
                                        "$DB", db);
  const auto lines = run_bridge(temp, folder, input);
  // Thirteen lines go in and twelve answers come out: the blank line gets none.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], R"({"id":1,"ok":null})");
  EXPECT_EQ(lines[1], R"({"id":2,"ok":0})");
  EXPECT_EQ(lines[2], R"({"id":3,"ok":1})");
  // The number sent was 2^63, one more than a signed 64-bit integer holds, so it was stored as a
  // real. Keys come sorted, though the table declares b before a.
  EXPECT_EQ(lines[3], R"({"id":4,"ok":[{"a":9.223372036854776e+18,"b":"x"}]})");
  // The id comes back with its own JSON type, here a string.
  EXPECT_EQ(lines[4], R"({"id":"five","error":"Execute returned results - did you mean to call query?"})");
  // Command names are case-sensitive.
  EXPECT_EQ(lines[5], R"({"id":6,"error":"command Wold_db_open not found"})");
  EXPECT_EQ(lines[6],
            R"({"id":7,"error":"invalid args `params` for command `wold_db_query`: missing required key params"})");
  EXPECT_EQ(lines[7], R"({"id":8,"ok":null})");
  EXPECT_EQ(lines[8], R"({"id":9,"error":"wold db not open: )" + db + R"("})");
  // A line that cannot be parsed has no id to echo, so the id is null, and the bridge goes on to
  // the next line.
  EXPECT_EQ(lines[9], R"({"id":null,"error":"bridge: a request line must be a JSON object"})");
  EXPECT_EQ(lines[10], R"({"id":null,"error":"wold db path refused (not an absolute path): relative.wold"})");
  // Absent args are treated as null, which is refused before any single argument is looked for.
  EXPECT_EQ(
      lines[11],
      R"({"id":10,"error":"invalid args for command `wold_db_open`: expected an object of named arguments, got null"})");
}

}  // namespace

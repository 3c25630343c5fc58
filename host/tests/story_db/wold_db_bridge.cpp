// Test bridge: drives the story-database commands over JSON lines, as the IPC would.
//
//   wold_db_bridge <story folder>
//
// Each line on standard input is one request {"id":<any>,"cmd":"<name>","args":{...}}; each is
// answered by one line on standard output, {"id":<id>,"ok":<value>} or {"id":<id>,"error":"<text>"},
// flushed at once. An unknown command, or a line that is not such a request, answers an error line
// (with "id" null when the line had none). Ends at the end of standard input, with status 0.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "story_db/wold_db.h"

namespace {

using nlohmann::json;

std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void answer_ok(const json& id, const json& value) {
  std::cout << "{\"id\":" << dump(id) << ",\"ok\":" << dump(value) << "}\n" << std::flush;
}

void answer_error(const json& id, const std::string& message) {
  std::cout << "{\"id\":" << dump(id) << ",\"error\":" << dump(json(message)) << "}\n" << std::flush;
}

void handle_line(wold_db::WoldDbState& state, const std::string& line) {
  json request = json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    answer_error(nullptr, "bridge: a request line must be a JSON object");
    return;
  }
  const json id = request.value("id", json(nullptr));
  const auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) {
    answer_error(id, "bridge: the request has no string \"cmd\"");
    return;
  }
  const auto args = request.find("args");
  const json& arguments = args == request.end() ? json(nullptr) : *args;
  const std::string& name = cmd->get_ref<const std::string&>();
  const auto result = wold_db::run_story_db_command(state, name, arguments);
  if (!result) {
    answer_error(id, "command " + name + " not found");
  } else if (result->ok()) {
    answer_ok(id, result->value());
  } else {
    answer_error(id, result->error());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: wold_db_bridge <story folder>\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  wold_db::WoldDbState state{std::filesystem::path(argv[1])};
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    try {
      handle_line(state, line);
    } catch (const std::exception& fault) {
      answer_error(nullptr, std::string("bridge: ") + fault.what());
    }
  }
  return 0;
}

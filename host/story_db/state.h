// WoldDbState: the story folder and the table from path to open connection.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "story_db/expected.h"
#include "story_db/poison_mutex.h"
#include "story_db/sqlite_handles.h"

namespace wold_db {

// One open connection with its own lock, shared so that a command can keep using it after it
// has let go of the table's lock. The connection closes when the last handle goes.
using ConnectionEntry = PoisonMutex<DbHandle>;
using ConnectionHandle = std::shared_ptr<ConnectionEntry>;

// Keyed by the path exactly as the caller passed it (byte for byte, no normalisation).
using ConnectionMap = std::map<std::string, ConnectionHandle, std::less<>>;

class WoldDbState {
 public:
  // `story_folder` is <application-data folder>/wolds: the only folder wold_db_open accepts.
  explicit WoldDbState(std::filesystem::path story_folder);

  WoldDbState(const WoldDbState&) = delete;
  WoldDbState& operator=(const WoldDbState&) = delete;

  const std::filesystem::path& story_folder() const noexcept { return story_folder_; }
  PoisonMutex<ConnectionMap>& connections() noexcept { return connections_; }

 private:
  std::filesystem::path story_folder_;
  PoisonMutex<ConnectionMap> connections_;
};

// A new handle to the path's connection entry, taken under the table's lock and let go of it
// before returning. Errors: "wold db not open: <path>" and the poisoned-lock text.
Expected<ConnectionHandle> conn_for(WoldDbState& state, const std::string& path);

}  // namespace wold_db

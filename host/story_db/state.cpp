/*
 * Finds open connections by their exact path text.
 */
#include "story_db/state.h"

#include <utility>

namespace wold_db {

WoldDbState::WoldDbState(std::filesystem::path story_folder) : story_folder_(std::move(story_folder)) {}

Expected<ConnectionHandle> conn_for(WoldDbState& state, const std::string& path) {
  auto table = state.connections().lock();
  if (!table) return Failure{kPoisonedLockError};
  const auto found = (*table)->find(path);
  if (found == (*table)->end()) return Failure{"wold db not open: " + path};
  // Copies the shared_ptr while the table is locked, so removing the entry afterwards cannot close
  // the connection under the caller.
  return found->second;
}

}  // namespace wold_db

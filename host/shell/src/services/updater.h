// The updater service: asks the release feed for a newer release and installs the one it found, after the
// signature check. Both answer their call when the network has answered; soup runs the requests on the
// UI thread's main context, so every callback is on the UI thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "shell/command.h"
#include "shell/updater.h"

namespace shell {

class Updater : public std::enable_shared_from_this<Updater> {
 public:
  Updater(std::string endpoint, std::string pubkey, std::string current_version, std::filesystem::path executable);
  ~Updater();

  // Answers null, or {currentVersion, version, notes, pubDate} for a newer release.
  void check(Reply& reply);
  // Downloads, verifies and installs the release the last check found; answers null.
  void download_and_install(Reply& reply);

 private:
  struct Session;
  std::string endpoint_;
  std::string pubkey_;
  std::string current_version_;
  std::filesystem::path executable_;
  std::optional<ReleaseUpdate> found_;
  std::unique_ptr<Session> session_;
};

}  // namespace shell

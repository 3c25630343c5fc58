// Whole-file replacement for records that may hold the only copy of unsent edits.
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/services.h"

namespace shell {

namespace {

// Owns one descriptor and closes it on destruction unless close() has already done so. It cannot
// be copied, as two owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }
  int get() const { return fd_; }
  // Closing reports the last write errors of some file systems, so it is checked when it matters.
  bool close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    // Cleared even when closing failed: Linux has released the number by then, and a second close
    // could hit a file opened since.
    fd_ = -1;
    return closed;
  }

 private:
  int fd_;
};

// Reads errno, so it must be called before anything else can change it.
Error system_error(const std::string& what, const std::filesystem::path& path) {
  return Error{what + " " + path.string() + ": " + std::strerror(errno)};
}

Status write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno; it is reported as EIO rather than retried forever.
    if (written <= 0) return Error{std::strerror(written < 0 ? errno : EIO)};
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

// Writes a temporary file, flushes it and renames it over the target. Until the rename succeeds
// the target keeps its old content, and a failure on the way removes the temporary file.
Status write_file_atomically(const std::filesystem::path& target, std::string_view text, std::filesystem::perms mode) {
  const std::filesystem::path folder = target.parent_path();
  // It lies in the target's folder because rename does not work across file systems. "notes.json"
  // gives ".notes.json.XXXXXX", whose last six characters mkostemp replaces in place.
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return system_error("cannot create a temporary file beside", target);

  // The error is built before this runs, so close and unlink cannot alter the errno it reports.
  auto discard = [&](Error error) -> Status {
    file.close();
    ::unlink(temporary.c_str());
    return error;
  };
  if (auto written = write_all(file.get(), text); !written) {
    return discard(Error{"cannot write " + target.string() + ": " + written.error()});
  }
  // mkostemp creates the file readable by its owner only; fchmod sets the requested mode
  // regardless of the umask.
  if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0) {
    return discard(system_error("cannot set the mode of", target));
  }
  // Must come before the rename, or a crash could leave the target's name on data that never
  // reached the disk.
  if (::fsync(file.get()) != 0) return discard(system_error("cannot flush", target));
  if (!file.close()) return discard(system_error("cannot close", target));
  if (::rename(temporary.c_str(), target.c_str()) != 0) return discard(system_error("cannot replace", target));

  // The rename itself is durable once the folder's entry is on disk.
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace shell

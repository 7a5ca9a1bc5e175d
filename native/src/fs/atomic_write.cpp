#include "fs/atomic_write.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/unique_fd.hpp"

namespace velmar {

namespace {

namespace fs = std::filesystem;

constexpr int kTempAttempts = 1024;
std::atomic<std::uint64_t> temp_counter{0};

// A temporary file that is removed again unless it was published.
class TempFile {
 public:
  TempFile(int dir, std::string name, UniqueFd fd) : dir_(dir), name_(std::move(name)), fd_(std::move(fd)) {}
  TempFile(TempFile&& other) noexcept
      : dir_(other.dir_), name_(std::move(other.name_)), fd_(std::move(other.fd_)), armed_(std::exchange(other.armed_, false)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    if (armed_) ::unlinkat(dir_, name_.c_str(), 0);
  }

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  void disarm() { armed_ = false; }

 private:
  int dir_;
  std::string name_;
  UniqueFd fd_;
  bool armed_ = true;
};

// Created 0600 so that no one else can read a half-written file; O_EXCL and
// O_NOFOLLOW make sure we write into a file we made, never through a link
// someone placed at the name.
Result<TempFile, NativeError> create_temp(int dir, const fs::path& parent) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto stamp = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  std::string prefix = ".velmar-write-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-";
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string name = prefix + std::to_string(temp_counter.fetch_add(1)) + ".tmp";
    int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return TempFile(dir, std::move(name), UniqueFd(fd));
    if (errno != EEXIST) return fail(NativeError::io_errno("Create temporary file", parent / name, errno));
  }
  return fail(NativeError::invalid("Could not allocate a unique temporary file"));
}

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

Result<Ok, NativeError> publish_new_text(const fs::path& target, std::string_view text) {
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  const std::string name = target.filename().native();
  if (name.empty() || name == "." || name == "..") return fail(NativeError::invalid("Destination has no file name"));

  // Every later step works relative to this descriptor, so a rename of the
  // parent in the meantime cannot split the write across two directories.
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(NativeError::io_errno("Open directory", parent, errno));

  VELMAR_TRY(TempFile temp, create_temp(dir.get(), parent));
  if (int err = write_all(temp.fd(), text))
    return fail(NativeError::io_errno("Write temporary file", parent / temp.name(), err));

  // The data must be on the device before any name points at it; otherwise
  // a crash right after the rename could leave an empty or torn file.
  if (::fsync(temp.fd()) != 0) return fail(NativeError::io_errno("Sync temporary file", parent / temp.name(), errno));

  // RENAME_NOREPLACE makes "only if absent" one atomic step: a file created
  // by someone else since the caller looked is never replaced.
  if (::renameat2(dir.get(), temp.name().c_str(), dir.get(), name.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return fail(NativeError::already_exists(display_path(target)));
    return fail(NativeError::io_errno("Publish text file", target, errno));
  }
  temp.disarm();

  // The new name lives in the directory; flushing it makes the publish
  // itself survive a crash. The file is already in place, so a failure here
  // is reported, not returned.
  if (::fsync(dir.get()) != 0) {
    auto e = NativeError::io_errno("Sync directory", parent, errno);
    std::fprintf(stderr, "Velmar: Publish text file committed, but its parent directory could not be synced: %s\n",
                 e.text().c_str());
  }
  return Ok{};
}

}  // namespace velmar

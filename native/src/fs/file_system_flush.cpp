/*
 * Runs syncfs on a thread that holds its own duplicate of the folder descriptor, or inline when a
 * probe is set, the duplicate fails or no thread starts. Either way the errno lands in a heap-held
 * Running, which wait() joins, reads and then drops.
 */
#include "fs/file_system_flush.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "fs/fs_step.hpp"
#include "support/start_thread.hpp"
#include "support/unique_fd.hpp"

namespace velmar {

namespace {

int flush_file_system(int fd) {
  return sys_errno([&] { return ::syncfs(fd); });
}

}  // namespace

FileSystemFlush FileSystemFlush::start(int dir_fd, std::filesystem::path shown, std::string step) {
  FileSystemFlush flush;
  flush.shown_ = std::move(shown);
  flush.step_ = std::move(step);
  flush.running_ = std::make_unique<Running>();
  // The thread writes through this pointer, so Running lives on the heap: its address stays the
  // same when the FileSystemFlush that owns it is moved.
  Running* running = flush.running_.get();
  if (fs_step_probe.load(std::memory_order_acquire) == nullptr) {
    UniqueFd own(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
    if (own) {
      auto thread = start_thread("file system flush", [running, fd = std::move(own)] {
        running->err = flush_file_system(fd.get());
      });
      if (thread) {
        running->thread = std::move(*thread);
        return flush;
      }
    }
  }
  running->err = fs_step(flush.step_, [&] { return flush_file_system(dir_fd); });
  return flush;
}

FileSystemFlush& FileSystemFlush::operator=(FileSystemFlush&& other) noexcept {
  if (this != &other) {
    // The flush being replaced has to end first: its thread still writes into running_, and
    // destroying a joinable std::thread terminates the process.
    join();
    running_ = std::move(other.running_);
    shown_ = std::move(other.shown_);
    step_ = std::move(other.step_);
  }
  return *this;
}

FileSystemFlush::~FileSystemFlush() { join(); }

void FileSystemFlush::join() {
  if (running_ && running_->thread.joinable()) running_->thread.join();
}

Result<Ok, NativeError> FileSystemFlush::wait() {
  if (!running_) return Ok{};
  join();
  const int err = running_->err;
  running_.reset();
  if (err) return fail(NativeError::io_errno(step_, shown_, err));
  return Ok{};
}

}  // namespace velmar

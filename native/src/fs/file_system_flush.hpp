#pragma once
// Part of the write kit: the flush of a whole file system begun on a thread
// of its own, so that work that does not rely on it goes on while the device
// writes, and awaited where something first does.
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

class FileSystemFlush {
 public:
  // The flush of the file system holding the open folder `dir_fd` (shown as
  // `shown`), as the step `step`. Without a thread to be had it is made at
  // once, here; so it is while a test probes the steps, which come on one
  // thread, in one order.
  static FileSystemFlush start(int dir_fd, std::filesystem::path shown, std::string step);

  FileSystemFlush() = default;  // nothing to wait for
  FileSystemFlush(FileSystemFlush&& other) noexcept = default;
  FileSystemFlush& operator=(FileSystemFlush&& other) noexcept;
  FileSystemFlush(const FileSystemFlush&) = delete;
  FileSystemFlush& operator=(const FileSystemFlush&) = delete;
  ~FileSystemFlush();  // waits for the flush, leaving its answer untaken

  // The flush's answer, as an io_error of its step; once taken, Ok.
  Result<Ok, NativeError> wait();

 private:
  struct Running {
    std::thread thread;
    int err = 0;  // written by the thread before it ends
  };
  void join();
  std::unique_ptr<Running> running_;
  std::filesystem::path shown_;
  std::string step_;
};

}  // namespace velmar

#pragma once
// In-process serialisation of work on one path (text reads and writes of a
// file, renames within a folder). Other processes are never locked out;
// revisions and entry tokens catch their changes.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

// A mutex that remembers a holder that left by an exception: the work it
// guarded may be half-done, so later users refuse.
struct PathMutex {
  std::mutex mutex;
  bool poisoned = false;
};

// Held for the whole operation on the path.
class PathLock {
 public:
  PathLock(std::shared_ptr<PathMutex> m);
  PathLock(PathLock&& other) noexcept;
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;
  PathLock& operator=(PathLock&&) = delete;
  ~PathLock();

 private:
  std::shared_ptr<PathMutex> m_;
  int exceptions_at_lock_ = 0;
};

// The shared mutex of `path`; keys compare component by component.
Result<std::shared_ptr<PathMutex>, NativeError> path_mutex(const std::filesystem::path& path);

// path_mutex and lock it; a poisoned mutex answers `poisoned_message`.
Result<PathLock, NativeError> lock_path(const std::filesystem::path& path, const char* poisoned_message);

}  // namespace velmar

#pragma once
// The lock file that serialises every change to one scope's protected items
// across threads and processes: an exclusive flock, tried every 5 ms for at
// most 250 ms, on a private file in a private directory checked before and
// after the lock is taken. Closing the descriptor releases it, and so does
// the holder's death, so a crash never leaves a scope locked. The process's
// own takers of one file queue in the process first, inside the same bound,
// so a brief clash between them is waited out in turn.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"
#include "support/wait_clock.hpp"

namespace velmar::trust {

enum class LockFailure {
  Busy,    // held elsewhere for the whole bound
  Closed,  // directory or file not as required, or locking failed
};

struct LockWait {
  std::shared_ptr<WaitClock> clock = steady_wait_clock();
  std::chrono::milliseconds bound{250};
  std::chrono::milliseconds retry{5};
};

// `prefix`, then the SHA-256 of `account` in URL-safe Base64 without
// padding, then ".lock".
std::string lock_file_name(std::string_view prefix, std::string_view account);

// The locked descriptor, shared by whatever must outlive the operation (a
// keyring call still running); the last share lets the lock go and then
// hands the process's turn to the next in line.
using ScopeLock = std::shared_ptr<const UniqueFd>;

// The directory must be a real directory owned by this user and writable by
// nobody else; the file (created 0600) a regular file of that owner, mode
// 0600, with one link.
Result<ScopeLock, LockFailure> lock_scope_file(const std::filesystem::path& dir, const std::string& name,
                                               const LockWait& wait = {});

}  // namespace velmar::trust

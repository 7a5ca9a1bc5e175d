#pragma once
// Who may replace an existing file. A save publishes by renaming a new file
// over the old one, which the kernel allows to anyone who may write the
// folder, so the file's own write permission is checked before it.
#include <sys/stat.h>
#include <sys/types.h>

#include <span>

#include "fs/entry_at.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

struct Credentials {
  uid_t euid;
  gid_t egid;
  std::span<const gid_t> groups;  // the supplementary groups
};

// The rule, from the file's mode bits and owner: the owner's, the group's
// or the others' write bit, whichever class the credentials fall in, as the
// kernel would decide without ACLs. Root passes every class check, as with
// the kernel, except for a file that no one may write (mode 0444 and the
// like): such a file is marked read-only on purpose, and a save would keep
// that mode, so root is refused too.
bool mode_allows_write(const struct stat& st, const Credentials& who);

// access_denied naming `target` when it exists and the process may not
// write it. An access ACL may grant what the mode bits deny: when the bits
// refuse an unprivileged process the kernel's own check has the last word.
// A missing target passes (a new file is created).
Result<Ok, NativeError> refuse_unwritable(const EntryAt& target);

}  // namespace velmar

#pragma once
// Working with locked files on disk: read, save, and the two conversions
// between a Markdown document and its locked form. Revisions are those of
// the stored armoured text. Every path is an authorized entry, used through
// the folder it was opened in.
#include <string>
#include <string_view>

#include "fs/atomic_write.hpp"
#include "fs/granted_path.hpp"
#include "fs/revision.hpp"
#include "locked/locked_core.hpp"

namespace velmar::locked {

struct LockConversion {
  std::string path;
  WriteReceipt receipt;
};
Json to_json(const LockConversion& conversion);

// Needs the unlock session; counts as activity.
Result<TextSnapshot, NativeError> read_locked(LockedFilesCore& core, const GrantedPath& path);
// What a save does with a file that also opens with other keys than this
// computer's: it is always re-encrypted for this computer alone, so it is
// refused (with the other-recipients message) unless the user chose that.
enum class OtherRecipients { Refuse, Drop };
// Counts as activity; an edit under a Match precondition is saved even while
// locked, a new file (Absent) needs the unlock session.
Result<WriteReceipt, NativeError> write_locked(LockedFilesCore& core, const GrantedPath& path, std::string_view contents,
                                               const WritePrecondition& precondition,
                                               OtherRecipients others = OtherRecipients::Refuse);

// Markdown → locked file in the same folder. Needs only that locked files
// are set up; the original goes only once the copy has been read back and
// decrypted to the same bytes.
Result<LockConversion, NativeError> lock_markdown(LockedFilesCore& core, const GrantedPath& source,
                                                  std::string_view expected_revision, const GrantedPath& destination);
// Locked file → Markdown in the same folder; needs the unlock session. The
// locked file goes only once the Markdown copy reads back the same.
Result<LockConversion, NativeError> unlock_to_markdown(LockedFilesCore& core, const GrantedPath& source,
                                                       std::string_view expected_revision,
                                                       const GrantedPath& destination);

}  // namespace velmar::locked

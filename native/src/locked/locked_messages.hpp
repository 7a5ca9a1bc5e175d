/*
 * Supplies the fixed wording that reads, saves and conversions of locked files put into their
 * errors. Texts naming the computer, password or keyring are strings joined from the platform
 * words, while the rest are plain literals. Being inline, each is one object shared by the source
 * files that include it.
 */
#pragma once
// The texts locked files answer with. The interface matches on some of them,
// so they are kept in one place and asserted byte for byte by the tests.
#include <string>

#include "support/platform_words.hpp"

namespace velmar::locked::messages {

namespace words = velmar::platform_words;

inline const std::string kNotSetUp = "Locked files are not set up on " + words::kThisComputer;
inline constexpr const char* kBadRecoveryKey = "That is not a valid recovery key";
// The limits are only wording here: editing them changes no check on a PIN.
inline constexpr const char* kPinRule = "A PIN is 4 to 8 digits";
inline constexpr const char* kSessionPoisoned = "Locked-files session is poisoned";
inline constexpr const char* kLocked = "Locked files are locked. Enter your PIN to unlock them.";
inline const std::string kConfirmFirst = "Confirm with " + words::kYourPassword + " first";
inline const std::string kCurrentPinOrConfirm = "Enter your current PIN or confirm with " + words::kYourPassword;
inline const std::string kKeyringLost = "The " + words::kKeyring + " did not keep the locked-files key";
inline const std::string kKeyringDiffers = "The " + words::kKeyring + " returned a different locked-files key";
inline const std::string kOtherKeyInstalled =
    words::kThisComputerAtStart +
    " already has a different locked-files key. Files locked here would become unreadable, so the recovery key was "
    "not imported.";
inline const std::string kUnlockBeforeReplacing =
    "Unlock your locked files with your PIN first, then replace " + words::kThisComputer + "'s key.";
inline const std::string kOwnerCheckUnavailable = words::kPasswordConfirmation + " is unavailable";
// A save that would leave out the other keys a file is also locked for.
inline const std::string kOtherRecipients = "This file also opens with other keys. Saving it here locks it for " +
                                           words::kThisComputer + " only, so those keys can no longer open it.";
inline constexpr const char* kKeyPath = "locked-files key";
inline constexpr const char* kDefaultReason = "unlock your locked files";

// Covers the source when unlocking and the destination when locking; the path is judged before an
// identity or a path lock is requested.
inline constexpr const char* kNotLockedFile = "Not a locked file (.mdlock)";
inline constexpr const char* kOnlyMarkdown = "Only Markdown documents can be locked";
inline constexpr const char* kUnlockedMustBeMarkdown = "The unlocked copy must be Markdown";
// Parent folders are compared, so /a/n.md to /b/n.mdlock is refused.
inline constexpr const char* kLockSameFolder = "A locked file stays in the same folder";
inline constexpr const char* kUnlockSameFolder = "An unlocked file stays in the same folder";
// Judged on the decrypted text; when unlocking, this comes before the Markdown copy is written.
inline constexpr const char* kNotUtf8 = "Locked file is not valid UTF-8";
// Sent when the copy's bytes differ from what was written or do not decrypt to the original. It
// must be returned before the source is removed, or its last words would be untrue.
inline constexpr const char* kNotVerified = "The locked copy could not be verified, so the original was kept";
inline constexpr const char* kUnlockNotVerified =
    "The unlocked copy could not be verified, so the locked file was kept";
// For reading one file; the next text serves both locks of a conversion, so it does not tell which
// failed.
inline constexpr const char* kReadLockPoisoned = "File read lock is poisoned";
inline constexpr const char* kFileLockPoisoned = "File lock is poisoned";

}  // namespace velmar::locked::messages

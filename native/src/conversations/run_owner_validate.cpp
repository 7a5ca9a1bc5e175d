// The run owner checked against the grants and the disk.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "conversations/conversation_path.hpp"
#include "conversations/owner_folder.hpp"
#include "conversations/run_owner.hpp"
#include "conversations/transcript.hpp"
#include "fs/authorize.hpp"
#include "fs/conversation_file.hpp"
#include "fs/revision.hpp"
#include "support/utf8.hpp"

namespace velmar::conversations {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNotCanonical = "AI runs require canonical owner and conversation paths";
constexpr const char* kNotSavedOwner = "An AI run requires a saved document owner";
constexpr const char* kElsewhere = "The conversation does not belong to this document";

// Compares the path the grant reports with the one given, by component, so a path that the grant
// resolves to another place is refused, while a doubled separator passes.
Result<GrantedPath, NativeError> authorize_canonical(const StateRegistry& states, const std::string& path) {
  VELMAR_TRY(GrantedPath granted, authorize_existing_for_roles(states, path, kDocumentRoles));
  if (!same_path(granted.path, path)) return fail(NativeError::invalid(kNotCanonical));
  return granted;
}

}  // namespace

Result<Ok, NativeError> RunOwner::validate(const StateRegistry& states) const {
  // The ids come first because conversation_id is later used to build a file name; only a checked
  // id may reach that step.
  VELMAR_TRY_VOID(validate_ids());
  VELMAR_TRY(GrantedPath owner, authorize_canonical(states, owner_path));
  VELMAR_TRY(GrantedPath conversation, authorize_canonical(states, conversation_path));
  {
    // Opened just to prove that the owner is a regular file and no link; the descriptor closes at
    // the end of this block.
    VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(owner.dir.get(), owner.name, owner.path));
  }
  if (is_conversation_path(owner.path)) return fail(NativeError::invalid(kNotSavedOwner));
  // The path test above judges by location, and this one asks about the file itself, so a
  // conversation cannot act as an owner by either measure.
  VELMAR_TRY(bool marked, is_conversation_file(owner.at()));
  if (marked) return fail(NativeError::invalid(kNotSavedOwner));

  VELMAR_TRY(auto resources, open_resource_folder(owner));
  if (!resources) return fail(NativeError::invalid("The owner's managed companion folder is missing"));
  const fs::path folder = resources->path / kConversationsFolder;
  struct stat st{};
  if (::fstatat(resources->fd.get(), kConversationsFolder, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(NativeError::io_errno("Inspect AI conversation directory", folder, errno));
  if (!S_ISDIR(st.st_mode)) return fail(NativeError::invalid(kElsewhere));
  // The expected path is built from the folder and the id, so a file in a subfolder or named after
  // another id is refused even when it is granted.
  if (!same_path(folder / (conversation_id + ".md"), conversation_path)) return fail(NativeError::invalid(kElsewhere));

  // Read through the folder just checked, not by the path again.
  auto conversations = open_subfolder(resources->fd.get(), kConversationsFolder);
  if (!conversations) return fail(NativeError::io_errno("Inspect AI conversation directory", folder, conversations.error()));
  VELMAR_TRY(UniqueFd file,
             open_regular_file_nofollow_at(conversations->get(), conversation_id + ".md", conversation.path));
  // One byte beyond the maximum makes excess visible: a file of 4194304 bytes passes the size test
  // below, and a longer one yields 4194305 bytes and fails.
  auto text = read_at_most(file.get(), kMaxIdentityBytes + 1);
  if (!text) return fail(NativeError::io_errno("Inspect AI conversation identity", conversation_path, text.error()));
  if (!is_valid_utf8(*text))
    return fail(NativeError::io_message("Inspect AI conversation identity", conversation_path,
                                        "stream did not contain valid UTF-8"));
  if (text->size() > kMaxIdentityBytes) return fail(NativeError::limit_reached("AI conversation exceeds 4 MiB"));
  return validate_transcript_identity(*text, conversation_id);
}

}  // namespace velmar::conversations

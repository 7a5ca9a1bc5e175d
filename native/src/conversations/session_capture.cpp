// What one agent run knows about its conversation.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "conversations/owner_folder.hpp"
#include "conversations/session_context.hpp"
#include "fs/authorize.hpp"
#include "fs/real_path.hpp"
#include "fs/revision.hpp"
#include "support/utf8.hpp"

namespace velmar::conversations {

namespace {

namespace fs = std::filesystem;

// "<device>:<inode>" with the device as an unsigned 64-bit number.
std::string folder_identity(const struct stat& st) {
  return std::to_string(static_cast<std::uint64_t>(st.st_dev)) + ":" + std::to_string(static_cast<std::uint64_t>(st.st_ino));
}

}  // namespace

Result<SessionContext, NativeError> SessionContext::capture(const StateRegistry& states, const RunOwner& owner) {
  // Both paths are resolved first, so the mapping key built from them does not depend on how the
  // caller spelled them.
  auto owner_path = real_path(owner.owner_path);
  if (!owner_path) return fail(NativeError::io_errno("Resolve AI owner", std::nullopt, owner_path.error()));
  auto conversation_path = real_path(owner.conversation_path);
  if (!conversation_path)
    return fail(NativeError::io_errno("Resolve AI conversation", std::nullopt, conversation_path.error()));
  const fs::path folder = conversation_path->parent_path();
  if (folder.empty() || folder == *conversation_path) return fail(NativeError::invalid("AI conversation has no directory"));
  // The root is its own parent. For "/x.md" the folder is "/" and has no parent of its own to
  // serve as resource folder, so it stops here.
  if (folder.parent_path() == folder) return fail(NativeError::invalid("AI conversation has no companion"));

  // The folders are inspected through the descriptor the grant opened, so
  // the identity is that of the folder actually read below.
  VELMAR_TRY(GrantedPath conversation, authorize_existing_for_roles(states, *conversation_path, kDocumentRoles));
  struct stat conversations{}, resources{};
  // ".." is looked up from the open descriptor and so names the actual parent of that folder, even
  // if the path has since been changed to lead elsewhere.
  if (::fstat(conversation.dir.get(), &conversations) != 0 ||
      ::fstatat(conversation.dir.get(), "..", &resources, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(NativeError::io_errno("Inspect AI ownership", std::nullopt, errno));
  if (!S_ISDIR(conversations.st_mode) || !S_ISDIR(resources.st_mode))
    return fail(NativeError::invalid("AI ownership directories changed"));

  SessionContext context;
  // With device 5 and inodes 77 and 70 the digest is taken over "5:77:5:70". Replacing either
  // folder by a new one with another inode changes it, and take then refuses the stored session.
  context.identity = digest(folder_identity(conversations) + ":" + folder_identity(resources));
  if (!is_valid_utf8(owner_path->native()) || !is_valid_utf8(conversation_path->native()))
    return fail(NativeError::invalid("Invalid AI ownership"));
  // A JSON array keeps the three strings apart, where plain joining could give two different
  // triples the same bytes. The digest becomes part of the mapping's file name.
  context.mapping_key =
      digest(canonical_json(nlohmann::json::array({owner_path->native(), conversation_path->native(), owner.conversation_id})));

  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(conversation.dir.get(), conversation.name, conversation.path));
  auto text = read_at_most(file.get(), kMaxTranscriptBytes + 1);
  if (!text) return fail(NativeError::io_errno("Read AI checkpoint", std::nullopt, text.error()));
  if (!is_valid_utf8(*text))
    return fail(NativeError::io_message("Read AI checkpoint", std::nullopt, "stream did not contain valid UTF-8"));
  if (text->size() > kMaxTranscriptBytes) return fail(NativeError::invalid("AI conversation exceeds 4 MiB"));
  VELMAR_TRY(context.messages, parse(*text, owner.conversation_id));

  // The last message is the reply still pending, so the new user turn is the one before it: index
  // 4 of 6.
  const Message& user = context.messages[context.messages.size() - 2];
  // Plain text cannot carry images, so such a turn becomes a JSON object with the keys "images"
  // and "text".
  if (user.attributes.contains("images"))
    context.turn = canonical_json({{"images", user.attributes.at("images")}, {"text", user.content}});
  else
    context.turn = user.content;
  return context;
}

}  // namespace velmar::conversations

/*
 * Finds, and on request creates, the folders that hold a document's conversations, then lists the
 * files with their tokens. The inspect function drives the rest: it opens the owner as a regular
 * file, refuses one that is itself a transcript, obtains the resource folder, checks or makes the
 * Conversations entry and reads it. Once the resource folder is open, lookups below it go through
 * its descriptor, and paths serve for error text and the listing.
 */
#include "conversations/conversation_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "conversations/conversation_id.hpp"
#include "conversations/conversation_path.hpp"
#include "conversations/owner_folder.hpp"
#include "fs/conversation_directory.hpp"
#include "fs/conversation_file.hpp"
#include "fs/folder_names.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"
#include "support/utf8.hpp"

namespace velmar::conversations {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTranscriptOwner = "Select the saved owner document, not a conversation transcript";

// The owner lies in a managed Conversations folder: asked through the
// folder that holds it, opened from the owner's own folder.
bool lies_in_conversation_directory(const GrantedPath& owner) {
  // For an owner "/a/Conversations/x.md" the held folder is "/a/Conversations", so ".." opens "/a"
  // and the name asked about there is "Conversations".
  UniqueFd parent(::openat(owner.dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return false;
  return is_conversation_directory_at(parent.get(), owner.parent_path().filename().native());
}

Result<Ok, NativeError> refuse_transcript_owner(const GrantedPath& owner) {
  // The path test needs no disk access and runs first; the parent folder is opened only when the
  // path alone does not settle it.
  if (is_conversation_path(owner.path) || lies_in_conversation_directory(owner))
    return fail(NativeError::invalid(kTranscriptOwner));
  VELMAR_TRY(bool marked, is_conversation_file(owner.at()));
  if (marked) return fail(NativeError::invalid(kTranscriptOwner));
  return Ok{};
}

Result<Ok, NativeError> create_conversations_folder(const OpenFolder& resources, const fs::path& folder) {
  // If the entry has appeared since the caller looked, mkdirat fails with EEXIST and that is
  // reported; the entry is not adopted.
  if (int err = fs_step("Create conversations directory", [&] {
        return sys_errno([&] { return ::mkdirat(resources.fd.get(), kConversationsFolder, 0777); });
      }))
    return fail(NativeError::io_errno("Create conversations directory", folder, err));
  auto created = open_subfolder(resources.fd.get(), kConversationsFolder);
  if (!created) return fail(NativeError::io_errno("Create conversations directory", folder, created.error()));
  // The new folder is flushed first and then its parent, because the entry that names the folder
  // is stored in the parent.
  VELMAR_TRY_VOID(sync_directory_fd(created->get(), folder));
  return sync_directory_fd(resources.fd.get(), resources.path);
}

// The "<id>.md" regular files of the open folder, with their entry tokens.
// Links and other kinds are skipped without following them.
Result<Ok, NativeError> list_into(int folder_fd, const fs::path& folder, const std::string& shown_folder,
                                  ConversationDirectory& out) {
  auto names = folder_names_at(folder_fd);
  if (!names) return fail(NativeError::io_errno("List conversations", folder, names.error()));
  for (const std::string& name : *names) {
    if (!is_conversation_file_name(name)) continue;
    struct stat st{};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed while listed
      return fail(NativeError::io_errno("Inspect conversation revision", folder / name, errno));
    }
    if (!S_ISREG(st.st_mode)) continue;
    std::string path = shown_folder + "/" + kConversationsFolder + "/" + name;
    // The path is copied in as the key before the next line moves it away; in the other order the
    // token would be filed under a moved-from string.
    out.revisions[path] = entry_token_for_metadata(st);
    out.paths.push_back(std::move(path));
  }
  // The paths differ only in the file name, so this orders them by id.
  std::sort(out.paths.begin(), out.paths.end());
  return Ok{};
}

}  // namespace

// A missing directory becomes null, and the three keys are present in every answer.
Json to_json(const ConversationDirectory& listing) {
  Json revisions = Json::object();
  for (const auto& [path, token] : listing.revisions) revisions[path] = token;
  return Json{{"directory", listing.directory ? Json(*listing.directory) : Json(nullptr)},
              {"paths", listing.paths},
              {"revisions", std::move(revisions)}};
}

// The look does not follow links, so a link to a folder shows up as a link and is refused. A
// missing entry is an error here, which is why inspect looks for it first.
Result<Ok, NativeError> regular_directory(int resource_dir, const fs::path& folder) {
  struct stat st{};
  if (::fstatat(resource_dir, kConversationsFolder, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(NativeError::io_errno("Inspect conversation directory", folder, errno));
  if (!S_ISDIR(st.st_mode))
    return fail(NativeError::invalid("A conversation directory must be a real directory, not a symbolic link"));
  return Ok{};
}

Result<ConversationDirectory, NativeError> inspect(const GrantedPath& owner, bool create) {
  {
    // Opened only to prove that the owner is a regular file and not a link; the block closes the
    // descriptor straight away.
    VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(owner.dir.get(), owner.name, owner.path));
  }
  VELMAR_TRY_VOID(refuse_transcript_owner(owner));

  std::optional<OpenFolder> resources;
  if (create) {
    VELMAR_TRY(OpenFolder ensured, ensure_resource_folder(owner));
    resources = std::move(ensured);
  } else {
    VELMAR_TRY(auto found, open_resource_folder(owner));
    // The directory stays unset here, unlike the later case where the resource folder exists
    // without a Conversations folder.
    if (!found) return ConversationDirectory{};
    resources = std::move(found);
  }

  ConversationDirectory out;
  // The text may lose bytes that are not UTF-8, but the folders are opened through descriptors, so
  // such a folder can still be listed.
  out.directory = lossy_utf8(resources->path.native());
  const fs::path folder = resources->path / kConversationsFolder;
  struct stat st{};
  if (::fstatat(resources->fd.get(), kConversationsFolder, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    VELMAR_TRY_VOID(regular_directory(resources->fd.get(), folder));
  } else if (errno == ENOENT) {
    if (create) VELMAR_TRY_VOID(create_conversations_folder(*resources, folder));
  } else {
    return fail(NativeError::io_errno("Inspect conversations directory", folder, errno));
  }

  auto listed = open_subfolder(resources->fd.get(), kConversationsFolder);
  if (!listed) {
    // Without create, an absent folder gives the directory with no paths. With create, the folder
    // was just seen or made, so its absence is an error.
    if (listed.error() == ENOENT && !create) return out;
    return fail(NativeError::io_errno("List conversations", folder, listed.error()));
  }
  VELMAR_TRY_VOID(list_into(listed->get(), folder, *out.directory, out));
  return out;
}

}  // namespace velmar::conversations

/*
 * Copies a document's conversation files into a hidden stage beside the destination's
 * Conversations folder, checks the copies, flushes them and renames the stage into place. Sources
 * are reached folder by folder through descriptors, and targets through the folders that
 * StagedFolders hands out. The order matters: checking and flushing come before the rename, and
 * the flush of the resource folder comes after it. When a step before the rename fails, the guard
 * removes the stage.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "conversations/history_copy.hpp"
#include "fs/atomic_write.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "fs/staged_folders.hpp"
#include "fs/tree_removal.hpp"
#include "fs/write_kit.hpp"

namespace velmar::conversations {

namespace {

namespace fs = std::filesystem;

// Tells apart the stages made by one process, as the process id in the name does between running
// processes. Only the uniqueness of each number matters, so relaxed ordering is enough.
std::atomic<std::uint64_t> copy_nonce{0};
constexpr const char* kCreateFolderStep = "Create copied conversation directory";

// Owns the staging folder from its creation: removes it with whatever it
// holds when the copy ends. After the publishing rename the name is gone
// and the removal finds nothing.
class CopyStage {
 public:
  // The parent descriptor is borrowed, so the folder that owns it must outlive this object.
  CopyStage(int parent, std::string name) : parent_(parent), name_(std::move(name)) {}
  // A copy's destructor would remove the stage while the other object still guards it.
  CopyStage(const CopyStage&) = delete;
  CopyStage& operator=(const CopyStage&) = delete;
  ~CopyStage() { (void)remove_tree_at(parent_, name_, "Remove conversation copy stage"); }

 private:
  int parent_;
  std::string name_;
};

// The open folder of a history file, reached below the source's
// Conversations folder without following links.
Result<UniqueFd, NativeError> open_source_parent(int conversations, const fs::path& relative, const fs::path& shown) {
  // The loop replaces this descriptor at each level and closes the one before, so it starts from a
  // duplicate and leaves the caller's open.
  UniqueFd dir(::fcntl(conversations, F_DUPFD_CLOEXEC, 0));
  if (!dir) return fail(NativeError::io_errno("Open saved conversation", shown, errno));
  // For "a/b/x.md" this opens "a" and then "b" inside it; for "x.md" there are no parts and the
  // duplicate itself is returned.
  for (const auto& part : relative.parent_path()) {
    auto sub = open_subfolder(dir.get(), part.native());
    if (!sub) return fail(NativeError::io_errno("Open saved conversation", shown, sub.error()));
    dir = std::move(*sub);
  }
  return dir;
}

Result<Ok, NativeError> copy_files(const History& history, int source_conversations, StagedFolders& staged,
                                   const fs::path& stage_path) {
  struct Written {
    fs::path relative;
    std::string revision;
  };
  std::vector<Written> written;
  const fs::path source_folder = history.resources.path / kConversationsFolder;
  for (const fs::path& relative : history.files) {
    const fs::path source = source_folder / relative;
    VELMAR_TRY(UniqueFd source_dir, open_source_parent(source_conversations, relative, source));
    VELMAR_TRY(TextSnapshot snapshot,
               read_text_snapshot(EntryAt{source_dir.get(), relative.filename().native(), source}));
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
      return fail(NativeError::invalid("Conversation copy escaped its owner"));
    const fs::path target = stage_path / relative;
    VELMAR_TRY(int target_dir, staged.folder(relative.parent_path(), kCreateFolderStep, target));
    GrantedPath at{UniqueFd(::fcntl(target_dir, F_DUPFD_CLOEXEC, 0)), relative.filename().native(), target};
    if (!at.dir) return fail(NativeError::io_errno(kCreateFolderStep, target, errno));
    // The target must be absent, so two files can't end up overwriting each other in the stage.
    VELMAR_TRY(WriteReceipt receipt, atomic_write_text(at, snapshot.text, WritePrecondition::absent()));
    (void)receipt;
    // This revision belongs to the snapshot whose text was just written, which makes it the value
    // the copy is compared with below.
    written.push_back({relative, std::move(snapshot.revision)});
  }
  // Runs after all the writes and reads each copy back from the stage, so a mismatch stops the
  // work before anything is published.
  for (const Written& w : written) {
    const fs::path target = stage_path / w.relative;
    VELMAR_TRY(int dir, staged.folder(w.relative.parent_path(), kCreateFolderStep, target));
    VELMAR_TRY(UniqueFd copy, open_regular_file_nofollow_at(dir, w.relative.filename().native(), target));
    VELMAR_TRY(std::string revision, revision_for_open_file(std::move(copy), target));
    if (revision != w.revision) return fail(NativeError::revision_conflict(display_path(target), revision));
  }
  return Ok{};
}

}  // namespace

Result<Ok, NativeError> duplicate_conversation_companion(const GrantedPath& source, const GrantedPath& destination) {
  // Both documents must open as regular files before anything is created on disk.
  VELMAR_TRY(UniqueFd source_file, open_regular_file_nofollow_at(source.dir.get(), source.name, source.path));
  VELMAR_TRY(UniqueFd destination_file,
             open_regular_file_nofollow_at(destination.dir.get(), destination.name, destination.path));
  if (same_path(source.path, destination.path))
    return fail(NativeError::invalid("A conversation owner cannot duplicate itself"));
  VELMAR_TRY(auto history, history_files(source));
  // Having nothing to copy is a success, and returning here keeps the destination from gaining an
  // empty resource folder.
  if (!history || history->files.empty()) return Ok{};

  VELMAR_TRY(OpenFolder resources, ensure_resource_folder(destination));
  const fs::path published = resources.path / kConversationsFolder;
  struct stat st{};
  // Spares the copying when the entry is already there; one that appears later is caught by the
  // rename, which refuses to replace it.
  if (::fstatat(resources.fd.get(), kConversationsFolder, &st, AT_SYMLINK_NOFOLLOW) == 0)
    return fail(NativeError::already_exists(display_path(published)));

  // The first copy of process 4321 is staged in ".velmar-conversation-copy-4321-0".
  const std::string stage_name = ".velmar-conversation-copy-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(copy_nonce.fetch_add(1, std::memory_order_relaxed));
  const fs::path stage_path = resources.path / stage_name;
  if (int err = fs_step("Stage conversation copy", [&] {
        return sys_errno([&] { return ::mkdirat(resources.fd.get(), stage_name.c_str(), 0777); });
      }))
    return fail(NativeError::io_errno("Stage conversation copy", stage_path, err));
  // Built only after mkdirat has succeeded, so a folder that already had this name is not removed.
  // It is declared after the resource folder and so destroyed before it, while the borrowed
  // descriptor is still open.
  CopyStage guard(resources.fd.get(), stage_name);
  auto stage = open_subfolder(resources.fd.get(), stage_name);
  if (!stage) return fail(NativeError::io_errno("Stage conversation copy", stage_path, stage.error()));
  StagedFolders staged(std::move(*stage), stage_path);

  auto source_conversations = open_subfolder(history->resources.fd.get(), kConversationsFolder);
  if (!source_conversations)
    return fail(NativeError::io_errno("Open saved conversation", history->resources.path / kConversationsFolder,
                                      source_conversations.error()));
  VELMAR_TRY_VOID(copy_files(*history, source_conversations->get(), staged, stage_path));
  VELMAR_TRY_VOID(staged.sync_all());
  // Both names lie in the same open folder, so the stage moves in one step without its files being
  // copied again.
  VELMAR_TRY_VOID(rename_noreplace(EntryAt{resources.fd.get(), stage_name, stage_path},
                                   EntryAt{resources.fd.get(), kConversationsFolder, published}));
  // Flushes the folder whose entry the rename changed; an error here is returned although the
  // history already stands under its final name.
  return sync_directory_fd(resources.fd.get(), resources.path);
}

}  // namespace velmar::conversations

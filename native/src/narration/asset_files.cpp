/*
 * Opens an owner's narration folder and creates or reads files in it through directory
 * descriptors. `directory` comes first: it checks the owner, opens the resource folder and lets
 * `regular_directory` open "Audio"; the folder it returns is what the other functions take.
 * Creation runs in a fixed order of temporary file, flush, rename without replacement and
 * directory sync. Both forms of `read_bounded` end in `read_open`, which enforces the size limit.
 */
#include "narration/asset_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "conversations/conversation_path.hpp"
#include "fs/conversation_file.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"

namespace velmar::narration {

namespace {

namespace fs = std::filesystem;

// Operation names for error messages: `kCreate` covers claiming a name, temporary or final, and
// `kSave` covers writing and flushing the bytes.
constexpr const char* kCreate = "Create narration without overwriting";
constexpr const char* kSave = "Save narration";

// The path is judged first, and the file itself is examined only when the path does not settle the
// matter. The inner VELMAR_TRY assigns to the outer `conversation`, so one test serves both.
Result<Ok, NativeError> refuse_conversation(const GrantedPath& owner) {
  bool conversation = conversations::is_conversation_path(owner.path);
  if (!conversation) {
    VELMAR_TRY(conversation, is_conversation_file(owner.at()));
  }
  if (conversation) return fail(NativeError::invalid("Choose the document that owns the narration."));
  return Ok{};
}

// A step's io_error told against the final name, as the caller knows it,
// rather than the temporary one.
NativeError at_final(NativeError error, const char* operation, const fs::path& path) {
  // Without a system error number there is nothing to rebuild the message from, so such errors
  // pass through unchanged.
  if (error.code != NativeError::Code::IoError || error.sys_errno == 0) return error;
  return NativeError::io_errno(operation, path, error.sys_errno);
}

// Every narration file sits directly in its folder: a name that is empty,
// "." or "..", or holds a separator or a NUL, would reach past it.
Result<Ok, NativeError> plain_name(const std::string& name) {
  // The NUL test matters because names go to system calls through `c_str()`: "a.wav", a NUL and
  // "x" would arrive there as plain "a.wav".
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return fail(NativeError::invalid("Narration files must be named within the narration folder."));
  return Ok{};
}

// Asks for one byte more than allowed to tell a full file from an oversized one. With a limit of
// 1024 it requests 1025: a 1024-byte file passes, while 1025 bytes coming back means refusal.
// `limit` must be below the largest `size_t`, or the sum wraps to 0.
Result<std::string, NativeError> read_open(UniqueFd file, const fs::path& path, std::size_t limit) {
  auto bytes = conversations::read_at_most(file.get(), limit + 1);
  if (!bytes) return fail(NativeError::io_errno("Read narration", path, bytes.error()));
  if (bytes->size() > limit) return fail(NativeError::invalid("Narration exceeds its size limit."));
  return std::move(*bytes);
}

}  // namespace

Result<NarrationFolder, NativeError> directory(const GrantedPath& owner, bool create) {
  {
    // Opened only as a check that the owner is a regular file and not a link; the descriptor
    // closes at the end of this block, before the conversation test.
    VELMAR_TRY(UniqueFd checked, open_regular_file_nofollow_at(owner.dir.get(), owner.name, owner.path));
  }
  VELMAR_TRY_VOID(refuse_conversation(owner));
  NarrationFolder resources;
  if (create) {
    VELMAR_TRY(resources, conversations::ensure_resource_folder(owner));
  } else {
    VELMAR_TRY(auto managed, conversations::open_resource_folder(owner));
    if (!managed) return fail(NativeError::invalid("Managed narration folder is missing."));
    resources = std::move(*managed);
  }
  const fs::path folder = resources.path / kAudioFolder;
  struct stat info {};
  // This look follows links. A link to a directory counts as present and is refused later by
  // `regular_directory`; a dangling one counts as missing, and `mkdirat` then fails with EEXIST.
  if (create && ::fstatat(resources.fd.get(), kAudioFolder, &info, 0) != 0) {
    if (int err = fs_step("Create narration folder", [&] {
          return sys_errno([&] { return ::mkdirat(resources.fd.get(), kAudioFolder, 0777); });
        }))
      return fail(NativeError::io_errno("Create narration folder", folder, err));
    // A new directory entry is durable only once its parent is synced, so this is done just when
    // "Audio" was made here.
    VELMAR_TRY_VOID(sync_directory_fd(resources.fd.get(), resources.path));
  }
  return regular_directory(resources.fd.get(), kAudioFolder, folder);
}

Result<NarrationFolder, NativeError> regular_directory(int parent, const std::string& name, const fs::path& path) {
  constexpr const char* kNotRegular = "Narration folders must be regular managed directories.";
  struct stat info {};
  // Not following links makes a link show up as a link, so the S_ISDIR test refuses it even when
  // it points to a directory.
  if (int err = sys_errno([&] { return ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW); }))
    return fail(NativeError::io_errno("Inspect narration folder", path, err));
  if (!S_ISDIR(info.st_mode)) return fail(NativeError::invalid(kNotRegular));
  auto opened = conversations::open_subfolder(parent, name);
  // Swapped for something else since the look.
  if (!opened && (opened.error() == ENOTDIR || opened.error() == ELOOP)) return fail(NativeError::invalid(kNotRegular));
  if (!opened) return fail(NativeError::io_errno("Inspect narration folder", path, opened.error()));
  return NarrationFolder{std::move(*opened), path};
}

Result<Ok, NativeError> create_exclusive(const NarrationFolder& folder, const std::string& name,
                                         std::string_view bytes) {
  VELMAR_TRY_VOID(plain_name(name));
  const fs::path path = folder.path / name;
  // Refused before anything is written; the final rename checks again.
  struct stat info {};
  if (::fstatat(folder.fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    return fail(NativeError::io_errno(kCreate, path, EEXIST));
  auto temp = TempFileGuard::create(folder.fd.get(), folder.path, "narration", kCreate);
  if (!temp) return fail(at_final(std::move(temp).error(), kCreate, path));
  if (auto written = write_temporary(*temp, bytes, kSave); !written) return fail(at_final(written.error(), kSave, path));
  if (auto synced = sync_temporary(*temp, kSave); !synced) return fail(at_final(synced.error(), kSave, path));
  auto published = publish_temporary(*temp, EntryAt{temp->dir_fd(), name, path}, Publish::NoReplace);
  // Something took the name between the look above and the rename. It is reported exactly as the
  // early check reports it, so callers see one error for both cases.
  if (!published && published.error().code == NativeError::Code::AlreadyExists)
    return fail(NativeError::io_errno(kCreate, path, EEXIST));
  if (!published) return fail(at_final(published.error(), kCreate, path));
  // The file already has its final name here, so an error from this sync does not mean it is
  // absent; a retry would get EEXIST.
  return sync_directory_fd(folder.fd.get(), folder.path);
}

Result<std::string, NativeError> read_bounded(const NarrationFolder& folder, const std::string& name,
                                              std::size_t limit) {
  VELMAR_TRY_VOID(plain_name(name));
  const fs::path path = folder.path / name;
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(folder.fd.get(), name, path));
  return read_open(std::move(file), path, limit);
}

// No folder or `plain_name` check applies to this form, so the caller answers for where the path
// leads.
Result<std::string, NativeError> read_bounded(const fs::path& path, std::size_t limit) {
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow(path));
  return read_open(std::move(file), path, limit);
}

}  // namespace velmar::narration

/*
 * Finds or makes the folders that hold a document's design artifacts and lists the files there.
 * inspect refuses an owner that is itself a conversation, opens the resource folder, then
 * "Designs" through that folder's descriptor, and hands the result to artifact_paths, which
 * consumes it. Without `create` a missing folder is an answer, not an error: no resource folder
 * gives an empty DesignDirectory, and no "Designs" gives the directory with no paths.
 */
#include "design_artifacts/design_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "conversations/conversation_id.hpp"
#include "conversations/conversation_path.hpp"
#include "conversations/owner_folder.hpp"
#include "fs/conversation_file.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"
#include "support/utf8.hpp"

namespace velmar::design_artifacts {

namespace {

namespace fs = std::filesystem;
using conversations::OpenFolder;

constexpr const char* kNotADirectory = "Designs must be a regular directory";

Result<Ok, NativeError> refuse_conversation_owner(const GrantedPath& owner) {
  // Opened only to prove that the owner is a regular file and not a link; the descriptor is not
  // read from, so it is closed at once.
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(owner.dir.get(), owner.name, owner.path));
  file.reset();
  bool conversation = conversations::is_conversation_path(owner.path);
  if (!conversation) {
    // The file itself is examined only when its path has not settled the question, and a failure
    // to do so is returned instead of counting as "not a conversation".
    VELMAR_TRY(conversation, is_conversation_file(owner.at()));
  }
  if (conversation) return fail(NativeError::invalid("Choose the saved document that owns the design"));
  return Ok{};
}

// "Designs" in the resource folder, made when `create` asks for it; none
// when it is missing and may not be made.
Result<std::optional<OpenFolder>, NativeError> designs_folder(const OpenFolder& resources, bool create) {
  const fs::path folder = resources.path / kDesignsFolder;
  struct stat info {};
  // Without following links, a link named "Designs" is reported as a link, so it fails the S_ISDIR
  // test below even when it points to a directory.
  if (::fstatat(resources.fd.get(), kDesignsFolder, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // Saved at once, because later calls may overwrite errno.
    const int err = errno;
    if (err != ENOENT) return fail(NativeError::io_errno("Inspect designs directory", folder, err));
    if (!create) return std::optional<OpenFolder>();
    if (int made = fs_step("Create designs directory", [&] {
          // The process umask narrows the 0777.
          return sys_errno([&] { return ::mkdirat(resources.fd.get(), kDesignsFolder, 0777); });
        }))
      return fail(NativeError::io_errno("Create designs directory", folder, made));
    // Syncs the parent, which holds the new entry, so that the folder survives a crash. A failure
    // here is returned with the folder already made.
    VELMAR_TRY_VOID(sync_directory_fd(resources.fd.get(), resources.path));
  } else if (!S_ISDIR(info.st_mode)) {
    return fail(NativeError::invalid(kNotADirectory));
  }
  auto opened = conversations::open_subfolder(resources.fd.get(), kDesignsFolder);
  if (!opened) {
    // Swapped for a file or a link since it was looked at.
    if (opened.error() == ENOTDIR || opened.error() == ELOOP) return fail(NativeError::invalid(kNotADirectory));
    return fail(NativeError::io_errno("Read designs", folder, opened.error()));
  }
  return std::optional<OpenFolder>(OpenFolder{std::move(*opened), folder});
}

// The artifact files among the first entries of the open folder.
Result<std::vector<fs::path>, NativeError> artifact_paths(OpenFolder designs) {
  DIR* stream = ::fdopendir(designs.fd.get());
  // On failure the descriptor still belongs to designs.fd; only after success may it be released,
  // or it would be closed twice.
  if (!stream) return fail(NativeError::io_errno("Read designs", designs.path, errno));
  (void)designs.fd.release();  // the stream owns it now
  std::vector<fs::path> paths;
  std::size_t examined = 0;
  int err = 0;
  while (examined < kMaxExamined) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // has to be cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (!entry) {
      err = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Counts entries that are then left out too. In a folder of 300 entries the walk stops after
    // 201, and artifacts beyond that point are not listed.
    ++examined;
    if (!conversations::is_conversation_file_name(name)) continue;
    struct stat info {};
    // An entry whose type cannot be read is left out; a link is not a file.
    if (::fstatat(::dirfd(stream), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    paths.push_back(designs.path / name);
  }
  ::closedir(stream);
  // A read error drops the paths gathered so far, so a partial listing is not mistaken for a full
  // one.
  if (err) return fail(NativeError::io_errno("Read design entry", designs.path, err));
  // readdir promises no order; sorting by bytes gives the same answer for the same set of paths.
  std::stable_sort(paths.begin(), paths.end(),
                   [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return paths;
}

}  // namespace

Json to_json(const DesignDirectory& designs) {
  Json paths = Json::array();
  // A POSIX path may hold bytes that are not UTF-8, hence the lossy conversion for JSON.
  for (const auto& path : designs.paths) paths.push_back(lossy_utf8(path.native()));
  return Json{{"directory", designs.directory ? Json(lossy_utf8(designs.directory->native())) : Json(nullptr)},
              {"paths", std::move(paths)}};
}

Result<DesignDirectory, NativeError> inspect(const GrantedPath& owner, bool create) {
  VELMAR_TRY_VOID(refuse_conversation_owner(owner));
  std::optional<OpenFolder> resources;
  if (create) {
    VELMAR_TRY(OpenFolder made, conversations::ensure_resource_folder(owner));
    resources.emplace(std::move(made));
  } else {
    VELMAR_TRY(resources, conversations::open_resource_folder(owner));
    if (!resources) return DesignDirectory{};
  }
  DesignDirectory answer{resources->path, {}};
  VELMAR_TRY(std::optional<OpenFolder> designs, designs_folder(*resources, create));
  if (!designs) return answer;
  VELMAR_TRY(answer.paths, artifact_paths(std::move(*designs)));
  return answer;
}

}  // namespace velmar::design_artifacts

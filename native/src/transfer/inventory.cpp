#include "transfer/inventory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "fs/conversation_directory.hpp"
#include "fs/conversation_file.hpp"
#include "fs/path_extension.hpp"
#include "fs/path_syntax.hpp"
#include "support/processor_count.hpp"
#include "support/start_thread.hpp"
#include "transfer/hierarchy.hpp"
#include "transfer/mention_filter.hpp"
#include "transfer/portable_paths.hpp"

namespace velmar::transfer {

namespace {

namespace fs = std::filesystem;

bool has_app_extension(const std::string& name) { return path_is_inside_app_bundle(fs::path(name)); }

NativeError walk_error(const fs::path& where, int err) {
  return NativeError::io_errno("Walk transfer Markdown inventory", where, err);
}

class InventoryWalk {
 public:
  InventoryWalk(fs::path root, ConversationFiles conversations, const std::vector<std::string>* mentioning,
                KeptReads* reads)
      : root_(std::move(root)), conversations_(conversations), mentioning_(mentioning), reads_(reads) {}

  // Takes over `dir`, the open root.
  Result<Ok, NativeError> run(UniqueFd dir) {
    VELMAR_TRY_VOID(count());  // the root itself
    return walk(dir.release(), root_, 0);
  }

  std::vector<fs::path> take() { return std::move(found_); }

 private:
  struct Pending {
    std::string name;
    fs::path path;
    struct stat st;
  };
  // A folder with fewer Markdown files is read by this thread alone.
  static constexpr std::size_t kReadersFrom = 64;

  Result<Ok, NativeError> count() {
    if (++entries_ > kMaxInventoryEntries)
      return fail(NativeError::limit_reached("transfer inventories are limited to " +
                                             std::to_string(kMaxInventoryEntries) + " filesystem entries"));
    return Ok{};
  }

  // Takes over `fd`, an open folder.
  Result<Ok, NativeError> walk(int fd, const fs::path& path, int depth) {
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
      const int err = errno;
      ::close(fd);
      return fail(walk_error(path, err));
    }
    std::unique_ptr<DIR, int (*)(DIR*)> owned(stream, ::closedir);
    std::vector<Pending> pending;
    auto listed = list(stream, fd, path, depth, pending);
    // Files listed before a failure come before it.
    VELMAR_TRY_VOID(read_pending(fd, std::move(pending)));
    return listed;
  }

  // The Markdown files to read wait in `pending` until a folder below or
  // the end of the listing, which reads them first.
  Result<Ok, NativeError> list(DIR* stream, int fd, const fs::path& path, int depth, std::vector<Pending>& pending) {
    for (;;) {
      errno = 0;
      dirent* entry = ::readdir(stream);
      if (!entry) {
        if (errno) return fail(walk_error(path, errno));
        return Ok{};
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const fs::path child = path / name;
      VELMAR_TRY_VOID(count());
      if (depth + 1 > kMaxInventoryDepth)
        return fail(NativeError::limit_reached("transfer Markdown inventories are limited to 64 directory levels"));
      // The listing's own type saves a status call for most entries; the
      // conversation test needs the file's status.
      struct stat st{};
      const bool need_status = entry->d_type == DT_UNKNOWN ||
                               (entry->d_type == DT_REG && conversations_ == ConversationFiles::Skip && is_markdown_path(child));
      if (need_status) {
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(walk_error(child, errno));
      } else {
        st.st_mode = entry->d_type == DT_DIR ? S_IFDIR : entry->d_type == DT_REG ? S_IFREG : 0;
      }
      if (S_ISDIR(st.st_mode)) {
        // Bundles and saved conversations are counted, never entered.
        if (has_app_extension(name) || is_conversation_directory_at(fd, name)) continue;
        VELMAR_TRY_VOID(read_pending(fd, std::exchange(pending, {})));
        const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) return fail(walk_error(child, errno));
        VELMAR_TRY_VOID(walk(sub, child, depth + 1));
      } else if (S_ISREG(st.st_mode) && is_markdown_path(child) && mentioning_) {
        pending.push_back({name, child, st});
      } else if (S_ISREG(st.st_mode) && is_markdown_path(child)) {
        if (conversations_ == ConversationFiles::Skip) {
          VELMAR_TRY(bool conversation, is_conversation_file(EntryAt{fd, name, child}, st));
          if (conversation) continue;
        }
        VELMAR_TRY_VOID(add(child));
      }
    }
  }

  Result<Ok, NativeError> add(const fs::path& child) {
    // The root is canonical and no link below it is followed, so the
    // joined path is the file's canonical path.
    if (!path_starts_with(child.native(), root_.native()) || path_is_inside_app_bundle(child))
      return fail(invalid("Transfer Markdown resolved outside its authorized root"));
    if (keys_.insert(source_path_key(display_path(child))).second) found_.push_back(child);
    return Ok{};
  }

  // Whether the listed file is no saved conversation and may mention a path.
  Result<bool, NativeError> may_mention(int fd, const Pending& file, KeptReads& reads) const {
    const EntryAt at{fd, file.name, file.path};
    if (conversations_ == ConversationFiles::Skip) {
      VELMAR_TRY(bool conversation, is_conversation_file(at, file.st));
      if (conversation) return false;
    }
    return file_may_mention(at, *mentioning_, &reads);
  }

  // The folder's Markdown files, read by a few threads when there are many:
  // each is independent, and reading is most of a listing that reads. The
  // first failure in listing order is the one answered, as if they had
  // been read one by one.
  Result<Ok, NativeError> read_pending(int fd, std::vector<Pending> files) {
    const std::size_t count = files.size();
    std::vector<char> answered(count, 0), listed(count, 0);
    std::vector<std::optional<NativeError>> failures(count);
    const std::size_t helpers = count < kReadersFrom ? 0 : std::min<std::size_t>(3, processor_count());
    std::vector<KeptReads> reads(helpers + 1);
    std::atomic<std::size_t> next{0};
    auto work = [&](KeptReads& kept) {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) {
        auto may = may_mention(fd, files[i], kept);
        if (!may) failures[i] = std::move(may).error();
        else listed[i] = *may;
        answered[i] = 1;
      }
    };
    {
      JoinedThreads threads;
      // A helper the system refuses leaves the reading to fewer.
      for (std::size_t t = 1; t <= helpers; ++t)
        if (!threads.start("inventory read helper", [&work, &kept = reads[t]] { work(kept); })) break;
      work(reads[0]);
    }
    if (reads_)
      for (auto& kept : reads) reads_->merge(std::move(kept));
    for (std::size_t i = 0; i < count; ++i) {
      // A helper that met an exception left its file unanswered: never
      // taken for one that cannot mention a path.
      if (!answered[i]) return fail(walk_error(files[i].path, EIO));
      if (failures[i]) return fail(std::move(*failures[i]));
      if (listed[i]) VELMAR_TRY_VOID(add(files[i].path));
    }
    return Ok{};
  }


  fs::path root_;
  ConversationFiles conversations_;
  const std::vector<std::string>* mentioning_;
  KeptReads* reads_;
  std::size_t entries_ = 0;
  std::unordered_set<std::string> keys_;
  std::vector<fs::path> found_;
};

Result<std::vector<fs::path>, NativeError> inventory(const GrantedPath& root, ConversationFiles conversations,
                                                    const std::vector<std::string>* mentioning, KeptReads* reads) {
  const NativeError not_a_folder = invalid("Transfer inventory root must be a directory outside application bundles");
  if (path_is_inside_app_bundle(root.path)) return fail(not_a_folder);
  auto dir = open_entry_at(root.at(), O_RDONLY | O_DIRECTORY);
  if (!dir) {
    if (dir.error() == ENOENT || dir.error() == ENOTDIR || dir.error() == ELOOP) return fail(not_a_folder);
    return fail(walk_error(root.path, dir.error()));
  }
  InventoryWalk walk(root.path, conversations, mentioning, reads);
  VELMAR_TRY_VOID(walk.run(std::move(*dir)));
  std::vector<std::pair<std::string, fs::path>> keyed;
  for (fs::path& path : walk.take()) keyed.emplace_back(source_path_key(display_path(path)), std::move(path));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> found;
  found.reserve(keyed.size());
  for (auto& entry : keyed) found.push_back(std::move(entry.second));
  return found;
}

}  // namespace

Result<std::vector<fs::path>, NativeError> list_markdown_inventory_paths_with_limit(const GrantedPath& root,
                                                                                ConversationFiles conversations) {
  return inventory(root, conversations, nullptr, nullptr);
}

Result<std::vector<fs::path>, NativeError> list_markdown_inventory_paths_mentioning(const GrantedPath& root,
                                                                                const std::vector<std::string>& paths,
                                                                                KeptReads* reads) {
  return inventory(root, ConversationFiles::Skip, &paths, reads);
}

}  // namespace velmar::transfer

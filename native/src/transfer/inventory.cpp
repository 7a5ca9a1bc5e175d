#include "transfer/inventory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <unordered_set>

#include "fs/conversation_directory.hpp"
#include "fs/conversation_file.hpp"
#include "fs/conversation_memo.hpp"
#include "fs/path_extension.hpp"
#include "fs/path_locks.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision_cache.hpp"
#include "support/processor_count.hpp"
#include "support/start_thread.hpp"
#include "transfer/hierarchy.hpp"
#include "transfer/mention_filter.hpp"
#include "transfer/ordered_pool.hpp"
#include "transfer/portable_paths.hpp"

namespace velmar::transfer {

namespace {

namespace fs = std::filesystem;

bool has_app_extension(const std::string& name) { return path_is_inside_app_bundle(fs::path(name)); }

NativeError walk_error(const fs::path& where, int err) {
  return NativeError::io_errno("Walk transfer Markdown inventory", where, err);
}

// A part of the walk done on its own: what it found, in the walk's order,
// how many entries it counted and the failure that stopped it.
struct WalkPiece {
  std::vector<ListedNote> found;
  std::size_t entries = 0;
  std::optional<NativeError> failure;
  KeptReads reads;  // what it read, when the walk keeps its reads
};

// What the walk of the root met in turn: its own entries, then a folder
// directly beneath it, to be walked on its own.
struct RootSegment {
  WalkPiece own;
  std::optional<std::pair<std::string, fs::path>> folder;  // its name in the root, its path
};

class InventoryWalk {
 public:
  // With `reading`, every Markdown file is read; its texts count against
  // `kept_bytes`, shared by all the walk's threads.
  InventoryWalk(fs::path root, ConversationFiles conversations, const InventoryReading* reading, KeptReads* reads,
                std::atomic<std::size_t>* kept_bytes)
      : root_(std::move(root)), conversations_(conversations), reading_(reading), reads_(reads),
        kept_bytes_(kept_bytes) {}

  // Takes over `dir`, the open root. With more than one thread, the folders
  // directly beneath the root are walked side by side and what they found
  // is taken in the order one walk would have met it, with the same first
  // failure: a limit reached counting what came before it, then the
  // piece's own failure.
  Result<Ok, NativeError> run(UniqueFd dir, std::size_t threads) {
    VELMAR_TRY_VOID(count());  // the root itself
    if (threads <= 1) return walk(dir.release(), root_, 0);
    std::vector<RootSegment> segments;
    const int root = dir.get();
    UniqueFd own(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    auto walked = own ? walk(own.release(), root_, 0, &segments) : Result<Ok, NativeError>(fail(walk_error(root_, errno)));
    segments.push_back({take_piece(), std::nullopt});
    if (!walked) segments.back().own.failure = walked.error();
    std::vector<const std::pair<std::string, fs::path>*> folders;
    for (const RootSegment& segment : segments)
      if (segment.folder) folders.push_back(&*segment.folder);
    OrderedPool<WalkPiece> walks(folders.size(), threads, threads * 2,
                                 [&](std::size_t i) { return walk_folder(root, folders[i]->first, folders[i]->second); });
    std::size_t total = 0;  // the root itself is in the first piece
    std::unordered_set<std::string> keys;
    for (RootSegment& segment : segments) {
      VELMAR_TRY_VOID(take(std::move(segment.own), total, keys));
      if (segment.folder) VELMAR_TRY_VOID(take(walks.next(), total, keys));
    }
    return Ok{};
  }

  std::vector<ListedNote> take() { return std::move(found_); }

 private:
  struct Pending {
    std::string name;
    fs::path path;
    struct stat st;
  };
  // A folder with fewer Markdown files is read by this thread alone.
  static constexpr std::size_t kReadersFrom = 64;

  WalkPiece take_piece() {
    WalkPiece piece{std::move(found_), entries_, std::nullopt, {}};
    found_.clear();
    entries_ = 0;
    return piece;
  }

  WalkPiece walk_folder(int root, const std::string& name, const fs::path& path) const {
    // Its reads are kept apart and joined in turn: the walks run side by side.
    KeptReads reads;
    InventoryWalk folder(root_, conversations_, reading_, reads_ ? &reads : nullptr, kept_bytes_);
    const int fd = ::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    auto walked = fd < 0 ? Result<Ok, NativeError>(fail(walk_error(path, errno))) : folder.walk(fd, path, 1);
    WalkPiece piece = folder.take_piece();
    piece.reads = std::move(reads);
    if (!walked) piece.failure = walked.error();
    return piece;
  }

  // A piece's entries after `total` counted before it; what it found joins
  // this walk's, the first of each key kept.
  Result<Ok, NativeError> take(WalkPiece piece, std::size_t& total, std::unordered_set<std::string>& keys) {
    if (total + piece.entries > kMaxInventoryEntries) return fail(entry_limit());
    if (piece.failure) return fail(std::move(*piece.failure));
    if (reads_) reads_->merge(std::move(piece.reads));
    total += piece.entries;
    for (ListedNote& note : piece.found)
      if (keys.insert(source_path_key(display_path(note.path))).second) found_.push_back(std::move(note));
    return Ok{};
  }

  static NativeError entry_limit() {
    return NativeError::limit_reached("transfer inventories are limited to " + std::to_string(kMaxInventoryEntries) +
                                      " filesystem entries");
  }

  Result<Ok, NativeError> count() {
    if (++entries_ > kMaxInventoryEntries) return fail(entry_limit());
    return Ok{};
  }

  // Takes over `fd`, an open folder. With `deferred`, the folders in it are
  // not entered but left, in turn, to be walked on their own.
  Result<Ok, NativeError> walk(int fd, const fs::path& path, int depth, std::vector<RootSegment>* deferred = nullptr) {
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
      const int err = errno;
      ::close(fd);
      return fail(walk_error(path, err));
    }
    std::unique_ptr<DIR, int (*)(DIR*)> owned(stream, ::closedir);
    std::vector<Pending> pending;
    auto listed = list(stream, fd, path, depth, pending, deferred);
    // Files listed before a failure come before it.
    VELMAR_TRY_VOID(read_pending(fd, std::move(pending)));
    return listed;
  }

  // The Markdown files to read wait in `pending` until a folder below or
  // the end of the listing, which reads them first.
  Result<Ok, NativeError> list(DIR* stream, int fd, const fs::path& path, int depth, std::vector<Pending>& pending,
                               std::vector<RootSegment>* deferred) {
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
        if (deferred) {
          deferred->push_back({take_piece(), std::pair{name, child}});
          continue;
        }
        const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) return fail(walk_error(child, errno));
        VELMAR_TRY_VOID(walk(sub, child, depth + 1));
      } else if (S_ISREG(st.st_mode) && is_markdown_path(child) && reading_) {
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

  Result<Ok, NativeError> add(fs::path child, std::unique_ptr<TextSnapshot> read = nullptr) {
    // The root is canonical and no link below it is followed, so the
    // joined path is the file's canonical path.
    if (!path_starts_with(child.native(), root_.native()) || path_is_inside_app_bundle(child))
      return fail(invalid("Transfer Markdown resolved outside its authorized root"));
    if (keys_.insert(source_path_key(display_path(child))).second) found_.push_back({std::move(child), std::move(read)});
    return Ok{};
  }

  // Whether the listed file is listed: no saved conversation, and, when
  // asked, one that may mention a path. One whole read tells it all and
  // gives the text kept in `text`; a read the text reader refuses or fails
  // leaves the file to the steps a listing took before it read whole.
  Result<bool, NativeError> read_note(int fd, const Pending& file, KeptReads& reads,
                                      std::unique_ptr<TextSnapshot>& text) const {
    const EntryAt at{fd, file.name, file.path};
    // Past the budget, a text is only read for what the listing needs.
    if (!reading_->mentioning && !reads_ && kept_bytes_->load() > reading_->text_budget)
      return read_note_in_steps(at, file, reads);
    const struct timespec now = change_clock_now();
    // As the text reader reads, so that a write of ours is never seen half done.
    std::optional<PathLock> lock;
    if (reading_->cut) {
      auto locked = lock_path(file.path, "Transfer Markdown read lock is poisoned");
      if (!locked) return read_note_in_steps(at, file, reads);
      lock.emplace(std::move(*locked));
    }
    struct stat st{};
    ByteBudget::Share held;  // the whole text, until the note is decided and cut
    auto snapshot = read_text_snapshot(at, st, *reading_->read_budget, held);
    lock.reset();
    if (!snapshot) {
      // The steps' own read takes a share: holding this one too could wait for itself.
      held.give_back();
      return read_note_in_steps(at, file, reads);
    }
    const bool conversation = has_conversation_marker_in_utf8(snapshot->text);
    remember_conversation(st, conversation);
    if (conversation) return false;
    if (reads_) reads.keep(st, now, snapshot->revision);
    if (reading_->mentioning && !text_may_mention(snapshot->text, *reading_->mentioning)) return false;
    if (reading_->cut && reading_->may_keep(file.path)) {
      reading_->cut(snapshot->text);
      if (kept_bytes_->fetch_add(snapshot->text.size()) + snapshot->text.size() <= reading_->text_budget)
        text = std::make_unique<TextSnapshot>(std::move(*snapshot));
    }
    return true;
  }

  // The conversation check, then the mention filter's own read.
  Result<bool, NativeError> read_note_in_steps(const EntryAt& at, const Pending& file, KeptReads& reads) const {
    VELMAR_TRY(bool conversation, is_conversation_file(at, file.st));
    if (conversation) return false;
    if (!reading_->mentioning) return true;
    return file_may_mention(at, *reading_->mentioning, &reads, *reading_->read_budget);
  }

  // The folder's Markdown files, read by a few threads when there are many:
  // each is independent, and reading is most of a listing that reads. The
  // first failure in listing order is the one answered, as if they had
  // been read one by one.
  Result<Ok, NativeError> read_pending(int fd, std::vector<Pending> files) {
    const std::size_t count = files.size();
    std::vector<char> answered(count, 0), listed(count, 0);
    std::vector<std::optional<NativeError>> failures(count);
    std::vector<std::unique_ptr<TextSnapshot>> texts(count);
    const std::size_t helpers = count < kReadersFrom ? 0 : std::min<std::size_t>(3, processor_count());
    std::vector<KeptReads> reads(helpers + 1);
    std::atomic<std::size_t> next{0};
    auto work = [&](KeptReads& kept) {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) {
        auto may = read_note(fd, files[i], kept, texts[i]);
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
      if (listed[i]) VELMAR_TRY_VOID(add(std::move(files[i].path), std::move(texts[i])));
    }
    return Ok{};
  }


  fs::path root_;
  ConversationFiles conversations_;
  const InventoryReading* reading_;
  KeptReads* reads_;
  std::atomic<std::size_t>* kept_bytes_;
  std::size_t entries_ = 0;
  std::unordered_set<std::string> keys_;
  std::vector<ListedNote> found_;
};

Result<std::vector<ListedNote>, NativeError> inventory(const GrantedPath& root, ConversationFiles conversations,
                                                      const InventoryReading* reading, std::size_t threads) {
  const NativeError not_a_folder = invalid("Transfer inventory root must be a directory outside application bundles");
  if (path_is_inside_app_bundle(root.path)) return fail(not_a_folder);
  auto dir = open_entry_at(root.at(), O_RDONLY | O_DIRECTORY);
  if (!dir) {
    if (dir.error() == ENOENT || dir.error() == ENOTDIR || dir.error() == ELOOP) return fail(not_a_folder);
    return fail(walk_error(root.path, dir.error()));
  }
  std::atomic<std::size_t> kept_bytes{0};
  InventoryWalk walk(root.path, conversations, reading, reading ? reading->reads : nullptr, &kept_bytes);
  VELMAR_TRY_VOID(walk.run(std::move(*dir), threads));
  std::vector<std::pair<std::string, ListedNote>> keyed;
  for (ListedNote& note : walk.take()) {
    std::string key = source_path_key(display_path(note.path));
    keyed.emplace_back(std::move(key), std::move(note));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ListedNote> found;
  found.reserve(keyed.size());
  for (auto& entry : keyed) found.push_back(std::move(entry.second));
  return found;
}

Result<std::vector<fs::path>, NativeError> paths_of(Result<std::vector<ListedNote>, NativeError> listed) {
  VELMAR_TRY(std::vector<ListedNote> notes, std::move(listed));
  std::vector<fs::path> paths;
  paths.reserve(notes.size());
  for (ListedNote& note : notes) paths.push_back(std::move(note.path));
  return paths;
}

}  // namespace

Result<std::vector<fs::path>, NativeError> list_markdown_inventory_paths_with_limit(const GrantedPath& root,
                                                                                ConversationFiles conversations,
                                                                                std::size_t threads) {
  return paths_of(inventory(root, conversations, nullptr, threads));
}

Result<std::vector<fs::path>, NativeError> list_markdown_inventory_paths_mentioning(const GrantedPath& root,
                                                                                const std::vector<std::string>& paths,
                                                                                KeptReads* reads, std::size_t threads) {
  const InventoryReading reading{&paths, reads};
  return paths_of(inventory(root, ConversationFiles::Skip, &reading, threads));
}

Result<std::vector<ListedNote>, NativeError> list_markdown_inventory_reading(const GrantedPath& root,
                                                                           const InventoryReading& reading,
                                                                           std::size_t threads) {
  return inventory(root, ConversationFiles::Skip, &reading, threads);
}

std::size_t inventory_threads() { return std::min<std::size_t>(4, processor_count()); }

}  // namespace velmar::transfer

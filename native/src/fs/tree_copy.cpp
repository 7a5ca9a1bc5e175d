#include "fs/tree_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fs/extended_attributes.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "support/processor_count.hpp"
#include "support/start_thread.hpp"
#include "support/unique_fd.hpp"

namespace velmar {

namespace fs = std::filesystem;

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Up to eight threads still shortened a 2,000-note copy by a third over
// four; the file system's own work decides the rest.
constexpr std::size_t kMostThreads = 8;

// A thread holds two descriptors for each folder level it is below the root
// (the source's and the copy's) and two for the file it copies: a thread
// started past what the process may open fails the copy instead of speeding
// it, and a desktop session gives a program 1,024. The copy takes at most
// half of the limit; the rest of the app keeps the other half.
std::size_t threads_within_descriptors(std::size_t deepest) {
  struct rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostThreads;
  const rlim_t per_thread = 2 * static_cast<rlim_t>(deepest) + 4;
  return static_cast<std::size_t>(std::clamp<rlim_t>(limit.rlim_cur / 2 / per_thread, 1, kMostThreads));
}

// The revisions of the files copied, kept from several threads.
struct Written {
  RevisionCache* cache = nullptr;
  std::mutex lock;
  void remember(const fs::path& path, const struct stat& st, RevisionCache::Found found) {
    std::lock_guard hold(lock);
    cache->remember_written(path.native(), st, std::move(found));
  }
};

struct Copier {
  std::string operation;
  fs::path shown_root;
  Written* written = nullptr;
  std::size_t most_threads = 1;  // sharing the root's entries

  NativeError failure(const fs::path& where, int err) const { return NativeError::io_errno(operation, where, err); }

  // Owner first (a change of owner clears the set-id bits), then mode,
  // attributes and time, as the step "Copy tree metadata".
  int metadata(int from, int to, const struct stat& st) const {
    struct stat now{};
    if (::fstat(to, &now) != 0) return errno;
    if (now.st_uid != st.st_uid || now.st_gid != st.st_gid)
      if (int err = fs_step("Copy tree metadata", [&] { return sys_errno([&] { return ::fchown(to, st.st_uid, st.st_gid); }); }))
        return err;
    if (int err = fs_step("Copy tree metadata", [&] { return sys_errno([&] { return ::fchmod(to, st.st_mode & 07777); }); }))
      return err;
    if (int err = copy_extended_attributes(from, to, AttributeCopy::Every, "Copy tree metadata")) return err;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return fs_step("Copy tree metadata", [&] { return sys_errno([&] { return ::futimens(to, times); }); });
  }

  // The copy's attributes as they now are, with the provenance set aside as
  // the capture that follows takes them; read after its status `st` was
  // taken, so a change made meanwhile or later moves that status past what
  // is kept. That holds only where its change time lies past the clock read
  // after it: a volume that stamps by the clock's tick gives a change of
  // attributes alone in the same tick the same status, so there they are
  // left for the capture to read. Not only those set: a folder's default
  // ACL or a security label may give a new file more. A provenance too
  // long to bind is left for the capture to read and refuse.
  Result<RevisionCache::Found, NativeError> read_back_attributes(int to, const fs::path& shown,
                                                                 const struct stat& st) const {
    if (!change_time_ahead_of_clock(st.st_ctim, written->cache->now())) return RevisionCache::Found{};
    auto attributes = read_extended_attributes(to);
    if (!attributes) return fail(failure(shown, attributes.error()));
    RevisionCache::Found found;
    found.provenance = take_provenance(*attributes);
    if (found.provenance && found.provenance->size() > kProvenanceLimit) return RevisionCache::Found{};
    found.attributes = extended_attributes_digest(*attributes);
    found.provenance_separated = true;
    return found;
  }

  // `hasher` given: through a buffer, each piece hashed as it is written.
  int data(int from, int to, off_t size, RevisionHasher* hasher) const {
    off_t left = size;
    bool in_kernel = hasher == nullptr;
    std::vector<char> buffer;
    while (left > 0) {
      ssize_t n = -1;
      if (in_kernel) {
        n = ::copy_file_range(from, nullptr, to, nullptr, static_cast<std::size_t>(left), 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
          in_kernel = false;
          continue;
        }
      } else {
        if (buffer.empty()) buffer.resize(std::min<std::size_t>(1 << 20, static_cast<std::size_t>(left) + 1));
        n = ::read(from, buffer.data(), std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(left)));
        if (n > 0) {
          if (hasher) hasher->update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
          for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            done += w;
          }
        }
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return EIO;  // the file shrank while it was copied
      left -= n;
    }
    return 0;
  }

  Result<Ok, NativeError> file(int from_dir, int to_dir, const std::string& name, const struct stat& st,
                               const fs::path& shown) const {
    UniqueFd from(::openat(from_dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) return fail(failure(shown, errno));
    UniqueFd to;
    if (int err = fs_step("Copy tree file", [&] {
          return sys_errno([&] {
            to = UniqueFd(::openat(to_dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            return to.get();
          });
        }))
      return fail(failure(shown, err));
    std::optional<RevisionHasher> hasher;
    if (written->cache) hasher.emplace();
    if (int err = fs_step("Copy tree file data",
                          [&] { return data(from.get(), to.get(), st.st_size, hasher ? &*hasher : nullptr); }))
      return fail(failure(shown, err));
    if (int err = metadata(from.get(), to.get(), st)) return fail(failure(shown, err));
    if (hasher) {
      struct stat copied{};
      if (::fstat(to.get(), &copied) != 0) return fail(failure(shown, errno));
      VELMAR_TRY(auto found, read_back_attributes(to.get(), shown, copied));
      found.revision = hasher->finish();
      written->remember(shown, copied, std::move(found));
    }
    return Ok{};
  }

  Result<Ok, NativeError> entry(int from, int to, const std::string& name, const fs::path& shown) const {
    struct stat child{};
    if (::fstatat(from, name.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) return fail(failure(shown, errno));
    if (S_ISREG(child.st_mode)) return file(from, to, name, child, shown);
    if (!S_ISDIR(child.st_mode)) return fail(failure(shown, S_ISLNK(child.st_mode) ? ELOOP : EINVAL));
    VELMAR_TRY(UniqueFd made, make_folder(to, name, shown));
    UniqueFd source(::openat(from, name.c_str(), kDirFlags));
    if (!source) return fail(failure(shown, errno));
    return folder(source.get(), made.get(), shown, child);
  }

  // With `shared`, the entries are copied by several threads at once (each
  // folder below by one of them): a library is mostly small files, and each
  // costs a handful of calls that wait on the file system rather than work.
  // The first failure in listing order is the one answered. While a test
  // probes the steps they are asked on one thread, in one order.
  Result<Ok, NativeError> folder(int from, int to, const fs::path& shown, const struct stat& st,
                                 bool shared = false) const {
    const int listing = ::dup(from);
    if (listing < 0) return fail(failure(shown, errno));
    DIR* dir = ::fdopendir(listing);  // owns `listing` from here
    if (!dir) {
      const int err = errno;
      ::close(listing);
      return fail(failure(shown, err));
    }
    std::vector<std::string> names;
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(std::move(n));
    }
    const int read_err = errno;
    ::closedir(dir);
    if (read_err) return fail(failure(shown, read_err));
    std::vector<std::optional<NativeError>> failures(names.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
      for (std::size_t i; !failed.load() && (i = next.fetch_add(1)) < names.size();)
        if (auto copied = entry(from, to, names[i], shown / names[i]); !copied) {
          failures[i] = std::move(copied).error();
          failed = true;
        }
    };
    {
      JoinedThreads threads;
      const bool probed = fs_step_probe.load(std::memory_order_acquire) != nullptr;
      const std::size_t helpers =
          shared && !probed && names.size() > 1 ? std::min<std::size_t>({most_threads - 1, processor_count(), names.size() - 1}) : 0;
      // A helper the system refuses leaves the copy to fewer.
      for (std::size_t t = 0; t < helpers; ++t)
        if (!threads.start("tree copy helper", std::ref(work))) break;
      work();
    }
    for (auto& f : failures)
      if (f) return fail(std::move(*f));
    // Last, so that creating its entries does not move its time again.
    if (int err = metadata(from, to, st)) return fail(failure(shown, err));
    return Ok{};
  }

  Result<UniqueFd, NativeError> make_folder(int parent, const std::string& name, const fs::path& shown) const {
    if (int err = fs_step("Copy tree folder", [&] { return sys_errno([&] { return ::mkdirat(parent, name.c_str(), 0700); }); }))
      return fail(err == EEXIST ? NativeError::already_exists(display_path(shown)) : failure(shown, err));
    UniqueFd made(::openat(parent, name.c_str(), kDirFlags));
    if (!made) return fail(failure(shown, errno));
    return made;
  }
};

}  // namespace

Result<Ok, NativeError> copy_tree_exact(const fs::path& source, int to_dir, const fs::path& destination,
                                        std::string_view operation, std::size_t deepest, RevisionCache* written) {
  Written kept{written, {}};
  Copier copier{std::string(operation), destination, &kept, threads_within_descriptors(deepest)};
  UniqueFd from(::open(source.c_str(), kDirFlags));
  if (!from) return fail(copier.failure(source, errno));
  struct stat st{};
  if (::fstat(from.get(), &st) != 0) return fail(copier.failure(source, errno));
  VELMAR_TRY(UniqueFd made, copier.make_folder(to_dir, destination.filename().string(), destination));
  return copier.folder(from.get(), made.get(), destination, st, true);
}

}  // namespace velmar

#include "fs/path_locks.hpp"

#include <exception>
#include <unordered_map>

#include "fs/path_syntax.hpp"

namespace velmar {

namespace {
struct LockTable {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<PathMutex>> entries;
};
LockTable& table() {
  static LockTable t;
  return t;
}
}  // namespace

PathLock::PathLock(std::shared_ptr<PathMutex> m) : m_(std::move(m)), exceptions_at_lock_(std::uncaught_exceptions()) {}
PathLock::PathLock(PathLock&& other) noexcept
    : m_(std::move(other.m_)), exceptions_at_lock_(other.exceptions_at_lock_) {}
PathLock::~PathLock() {
  if (!m_) return;
  if (std::uncaught_exceptions() > exceptions_at_lock_) m_->poisoned = true;
  m_->mutex.unlock();
}

Result<std::shared_ptr<PathMutex>, NativeError> path_mutex(const std::filesystem::path& path) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  // Entries live only while someone holds their mutex.
  std::erase_if(t.entries, [](const auto& e) { return e.second.expired(); });
  std::string key = normalized_path(path.native());
  auto& slot = t.entries[key];
  if (auto live = slot.lock()) return live;
  auto fresh = std::make_shared<PathMutex>();
  slot = fresh;
  return fresh;
}

Result<PathLock, NativeError> lock_path(const std::filesystem::path& path, const char* poisoned_message) {
  VELMAR_TRY(auto m, path_mutex(path));
  m->mutex.lock();
  if (m->poisoned) {
    m->mutex.unlock();
    return fail(NativeError::invalid(poisoned_message));
  }
  return PathLock(std::move(m));
}

}  // namespace velmar

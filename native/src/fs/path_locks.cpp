#include "fs/path_locks.hpp"

#include <array>
#include <exception>
#include <functional>
#include <unordered_map>

#include "fs/path_syntax.hpp"

namespace velmar {

namespace {
struct LockTable {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<PathMutex>> entries;
};
// A table per share of the keys: a listing's threads take a path's lock for
// each note they read, and one table's mutex made them wait in turn.
constexpr std::size_t kTables = 64;
LockTable& table(const std::string& key) {
  static std::array<LockTable, kTables> tables;
  return tables[std::hash<std::string>{}(key) % kTables];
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
  std::string key = normalized_path(path.native());
  auto& t = table(key);
  std::lock_guard lock(t.mutex);
  // Entries live only while someone holds their mutex.
  std::erase_if(t.entries, [](const auto& e) { return e.second.expired(); });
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

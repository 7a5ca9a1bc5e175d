#include "trust/lock_queue.hpp"

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <utility>

namespace velmar::trust {
namespace {

struct Line {
  std::mutex mutex;
  std::condition_variable moved;
  std::list<char> takers;  // the front one holds the turn
};

// A turn may end on any thread, so it is a place in the line, never a
// mutex owned by the thread that took it.
class Turn {
 public:
  Turn(std::shared_ptr<Line> line, std::list<char>::iterator place) : line_(std::move(line)), place_(place) {}
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    {
      std::lock_guard hold(line_->mutex);
      line_->takers.erase(place_);
    }
    line_->moved.notify_all();
  }

 private:
  std::shared_ptr<Line> line_;
  std::list<char>::iterator place_;
};

std::shared_ptr<Line> line_of(LockFileId file) {
  struct Lines {
    std::mutex mutex;
    std::map<std::pair<dev_t, ino_t>, std::weak_ptr<Line>> by_file;
  };
  // Never destroyed: a blocking thread may still take a turn while the
  // process exits.
  static Lines& lines = *new Lines;
  std::lock_guard hold(lines.mutex);
  std::erase_if(lines.by_file, [](const auto& entry) { return entry.second.expired(); });
  auto& slot = lines.by_file[{file.device, file.inode}];
  auto line = slot.lock();
  if (!line) slot = line = std::make_shared<Line>();
  return line;
}

}  // namespace

std::shared_ptr<const void> wait_lock_turn(LockFileId file, WaitClock& clock, WaitClock::time_point deadline) {
  auto line = line_of(file);
  std::unique_lock hold(line->mutex);
  const auto place = line->takers.insert(line->takers.end(), 0);
  if (!clock.wait_until(hold, line->moved, deadline, [&] { return line->takers.begin() == place; })) {
    line->takers.erase(place);
    return nullptr;
  }
  hold.unlock();
  return std::make_shared<const Turn>(std::move(line), place);
}

}  // namespace velmar::trust

#include "panels/panel_settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <optional>
#include <thread>

#include "fs/write_kit.hpp"
#include "support/json_bounded.hpp"
#include "support/start_thread.hpp"
#include "support/thread_name.hpp"
#include "support/unique_fd.hpp"

namespace velmar::panels {
namespace {

Json read_settings(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return Json::object();
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxPanelSettingsBytes) return Json::object();
  }
  Json doc = parse_bounded(text);
  return doc.is_object() ? doc : Json::object();
}

Result<Ok, NativeError> write_settings(const std::filesystem::path& file, const std::string& text) {
  const auto dir = file.parent_path();
  VELMAR_TRY(TempFileGuard temp, TempFileGuard::create(dir, "panel-settings"));
  VELMAR_TRY_VOID(write_temporary(temp, text));
  VELMAR_TRY_VOID(sync_temporary(temp));
  VELMAR_TRY_VOID(publish_temporary(temp, EntryAt::of(file), Publish::Replace, "Publish panel settings"));
  sync_directory_after_commit(dir, "Publish panel settings");
  return Ok{};
}

}  // namespace

// Shared with the writing thread, which may outlive the store when a
// rewrite hangs past the flush limit at exit.
struct PanelSettings::Writer {
  std::filesystem::path file;
  std::mutex lock;
  std::condition_variable changed;
  std::string text;         // the newest values, as the file should hold them
  std::uint64_t wanted = 0;  // number of the newest text
  std::uint64_t done = 0;    // number of the last text written or failed
  std::optional<NativeError> last_failure;  // of the last text written or failed
  bool running = false;
  bool ending = false;
  WriteFailed failed;

  // Rewrites the file with the newest text until nothing newer is waiting.
  void run() {
    name_this_thread("panel settings");
    std::unique_lock hold(lock);
    for (;;) {
      changed.wait(hold, [&] { return wanted > done || ending; });
      if (wanted == done) break;
      const std::uint64_t number = wanted;
      const std::string bytes = text;
      hold.unlock();
      auto written = write_settings(file, bytes);
      hold.lock();
      last_failure = written ? std::nullopt : std::optional<NativeError>(written.error());
      if (!written && failed) {
        // Told before the write counts as done, so a flush that returns
        // has heard of its failure.
        const WriteFailed report = failed;
        hold.unlock();
        report(written.error());
        hold.lock();
      }
      done = number;
      changed.notify_all();
    }
    running = false;
    changed.notify_all();
  }
};

PanelSettings::PanelSettings(std::filesystem::path config_dir)
    : file_(std::move(config_dir) / kPanelSettingsFile), values_(read_settings(file_)),
      writer_(std::make_shared<Writer>()) {
  writer_->file = file_;
}

PanelSettings::~PanelSettings() {
  flush(kPanelSettingsFlushLimit);
  std::lock_guard hold(writer_->lock);
  writer_->ending = true;
  writer_->changed.notify_all();
}

Json PanelSettings::get(const std::string& key) const {
  std::lock_guard hold(lock_);
  auto it = values_.find(key);
  return it == values_.end() ? Json() : *it;
}

std::uint64_t PanelSettings::set(const std::string& key, Json value) {
  std::vector<Observer> observers;
  std::optional<NativeError> unstarted;
  WriteFailed report;
  std::uint64_t number = 0;
  {
    std::lock_guard hold(lock_);
    if (value.is_null())
      values_.erase(key);
    else
      values_[key] = std::move(value);
    observers = observers_;
    // Under the values' lock, so texts reach the writer in the order the
    // changes were made.
    std::lock_guard writing(writer_->lock);
    writer_->text = values_.dump(2) + "\n";
    number = ++writer_->wanted;
    if (!writer_->running) {
      auto started = start_detached("panel settings", [writer = writer_] { writer->run(); });
      if (started) {
        writer_->running = true;
      } else {
        // Nothing will write this text; the next change tries again.
        writer_->done = writer_->wanted;
        unstarted = started.error();
        writer_->last_failure = started.error();
        report = writer_->failed;
      }
    }
    writer_->changed.notify_all();
  }
  if (unstarted && report) report(*unstarted);
  for (const auto& fn : observers) fn(key);
  return number;
}

void PanelSettings::observe(Observer fn) {
  std::lock_guard hold(lock_);
  observers_.push_back(std::move(fn));
}

void PanelSettings::on_write_failed(WriteFailed fn) {
  std::lock_guard hold(writer_->lock);
  writer_->failed = std::move(fn);
}

bool PanelSettings::flush(std::chrono::milliseconds limit) {
  std::unique_lock hold(writer_->lock);
  const std::uint64_t target = writer_->wanted;
  return writer_->changed.wait_for(hold, limit, [&] { return writer_->done >= target; });
}

Result<Ok, NativeError> PanelSettings::written(std::uint64_t number, std::chrono::milliseconds limit) {
  std::unique_lock hold(writer_->lock);
  if (!writer_->changed.wait_for(hold, limit, [&] { return writer_->done >= number; }))
    return fail(NativeError::io_message("Publish panel settings", std::nullopt, "The panel settings were not saved in time"));
  if (writer_->last_failure) return fail(*writer_->last_failure);
  return Ok{};
}

}  // namespace velmar::panels

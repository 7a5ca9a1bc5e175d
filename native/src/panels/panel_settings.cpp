#include "panels/panel_settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "fs/write_kit.hpp"
#include "support/json_bounded.hpp"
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

PanelSettings::PanelSettings(std::filesystem::path config_dir)
    : file_(std::move(config_dir) / kPanelSettingsFile), values_(read_settings(file_)) {}

Json PanelSettings::get(const std::string& key) const {
  std::lock_guard hold(lock_);
  auto it = values_.find(key);
  return it == values_.end() ? Json() : *it;
}

Result<Ok, NativeError> PanelSettings::set(const std::string& key, Json value) {
  std::vector<Observer> observers;
  {
    std::lock_guard hold(lock_);
    Json next = values_;
    if (value.is_null())
      next.erase(key);
    else
      next[key] = std::move(value);
    // The file changes first: a value the file could not keep is not shown
    // as kept.
    VELMAR_TRY_VOID(write_settings(file_, next.dump(2) + "\n"));
    values_ = std::move(next);
    observers = observers_;
  }
  for (const auto& fn : observers) fn(key);
  return Ok{};
}

void PanelSettings::observe(Observer fn) {
  std::lock_guard hold(lock_);
  observers_.push_back(std::move(fn));
}

}  // namespace velmar::panels

#pragma once
// The panels' settings: one JSON object in a private file of the
// configuration folder (0600), replaced whole through the write kit. A
// change is kept in memory and told to the observers at once; the file is
// rewritten on the store's own thread, so a drag's end or a menu choice never
// waits for the disk. Changes made while a rewrite runs are written together
// afterwards, so the file always ends with the newest values. Absent or
// damaged values read as null and the panels take their defaults; a damaged
// file reads as empty.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::panels {

inline constexpr const char* kPanelSettingsFile = "panel-settings.json";
// Far above anything the panels write; a larger file is not read.
inline constexpr std::size_t kMaxPanelSettingsBytes = 1048576;
// How long ending the store waits for its last rewrite.
inline constexpr std::chrono::seconds kPanelSettingsFlushLimit{2};

class PanelSettings {
 public:
  using Observer = std::function<void(const std::string& key)>;
  // Told, on the writing thread, why a rewrite failed. The values stay in
  // memory and the next change writes all of them again.
  using WriteFailed = std::function<void(const NativeError&)>;

  // The file `kPanelSettingsFile` in `config_dir`, read now.
  explicit PanelSettings(std::filesystem::path config_dir);
  // Waits up to `kPanelSettingsFlushLimit` for the last rewrite.
  ~PanelSettings();
  PanelSettings(const PanelSettings&) = delete;
  PanelSettings& operator=(const PanelSettings&) = delete;

  // The stored value, or null.
  Json get(const std::string& key) const;
  // Keeps `value` (null removes the key), tells the observers and has the
  // file rewritten; answers the change's number for `written`. Observers are
  // told on the calling thread.
  std::uint64_t set(const std::string& key, Json value);
  void observe(Observer fn);
  void on_write_failed(WriteFailed fn);
  // Waits until every change made so far has been written (or its write
  // has failed); false when `limit` passed first.
  bool flush(std::chrono::milliseconds limit);
  // Waits, up to `limit`, until change `number` is on disk; the error of the
  // rewrite that carried it (or a later one) when it failed. Never call it
  // on the main thread.
  Result<Ok, NativeError> written(std::uint64_t number, std::chrono::milliseconds limit);

  const std::filesystem::path& file() const { return file_; }

 private:
  struct Writer;
  std::filesystem::path file_;
  mutable std::mutex lock_;
  Json values_;
  std::vector<Observer> observers_;
  std::shared_ptr<Writer> writer_;
};

}  // namespace velmar::panels

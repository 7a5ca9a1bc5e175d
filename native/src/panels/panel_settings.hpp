#pragma once
// The panels' settings: one JSON object in a private file of the
// configuration folder (0600), replaced whole through the write kit on every
// change. Observers hear of each change, so an open panel redraws or lays
// itself out again. Absent or damaged values read as null and the panels
// take their defaults; a damaged file reads as empty.
#include <filesystem>
#include <functional>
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

class PanelSettings {
 public:
  using Observer = std::function<void(const std::string& key)>;

  // The file `kPanelSettingsFile` in `config_dir`, read now.
  explicit PanelSettings(std::filesystem::path config_dir);

  // The stored value, or null.
  Json get(const std::string& key) const;
  // Stores `value` (null removes the key) and tells the observers.
  Result<Ok, NativeError> set(const std::string& key, Json value);
  void observe(Observer fn);

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  mutable std::mutex lock_;
  Json values_;
  std::vector<Observer> observers_;
};

}  // namespace velmar::panels

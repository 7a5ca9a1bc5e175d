#pragma once
// The page view's own website data: the size of its caches as a short
// text, clearing the caches, clearing everything after the user agrees,
// and letting the interface show one local image or video.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/handler_table.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/state_registry.hpp"

namespace velmar::browser {

inline constexpr std::string_view kOnlyMedia = "Only images and videos open in the Browser";

// The page view's data store, as the window system keeps it.
class PageWebsiteData {
 public:
  virtual ~PageWebsiteData() = default;
  // The folders where the store keeps its caches, and nothing else: what
  // clearing the caches empties.
  virtual std::vector<std::filesystem::path> cache_folders() const = 0;
  // Main thread. The removal is not awaited.
  virtual void clear_cache() = 0;
  // Main thread. `done` gets the failure's text, if any, on the main thread.
  virtual void clear_all(std::function<void(std::optional<std::string> failure)> done) = 0;
  // Main thread; returns at once. `answered` is true only when the user
  // chose to clear.
  virtual void confirm_clear(std::function<void(bool confirmed)> answered) = 0;
};

// Decimal units: "N KB" rounded up below a million, "N MB" to the nearest
// below a billion, "N.N GB" above.
std::string cache_size_text(std::uint64_t bytes);
// The regular files beneath each folder, links not followed; what cannot be
// read counts nothing, and neither does the engine's hashing salt. Blocking.
std::uint64_t cache_bytes(const std::vector<std::filesystem::path>& folders);
// Whether the name's extension is one of the image and video kinds shown.
bool is_local_media_name(const std::filesystem::path& name);
// The canonical path of a granted image or video, now allowed through the
// local-file protocol. Blocking.
Result<std::string, std::string> allow_local_media(StateRegistry& states, std::string_view path);

void register_website_data_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::browser

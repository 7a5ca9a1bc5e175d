#pragma once
// The scope of the local-file protocol (velmar-asset://localhost/<path>):
// the single files a command let the page show, by their canonical paths.
// It starts empty; only commands that hand a chosen file to the page add to
// it, and the protocol serves nothing else.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/state_registry.hpp"

namespace velmar {

class LocalFileScope {
 public:
  // Adds the file at `path` by its canonical path; false when it is no
  // regular file that can be resolved.
  bool allow(const std::filesystem::path& path);
  // True only for a canonical path added earlier.
  bool allows(const std::string& canonical) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> paths_;
};

// The process-wide scope, created on first use.
std::shared_ptr<LocalFileScope> local_file_scope(StateRegistry& states);

// One answer of the protocol: 200 with the whole file, 206 with one range,
// 403 for a file outside the scope (or none), 416 for a range past its end.
struct LocalFileAnswer {
  int status = 403;
  std::string content_type;
  std::string body;
  // For 206 and 416: "bytes a-b/size" or "bytes */size".
  std::string content_range;
};

// The largest body one answer carries; a media element asks for the rest
// by further ranges.
inline constexpr std::uint64_t kLocalFileAnswerBytes = 16u * 1024 * 1024;

// Serves `path` (absolute, as the page named it) if the file it opens is in
// the scope. `range` is the request's Range header, empty when it has none.
// Blocking: callers keep it off the main thread.
LocalFileAnswer read_local_file(const LocalFileScope& scope, const std::string& path, std::string_view range);

}  // namespace velmar

#pragma once
// Markdown files handed to the application from outside (command-line
// arguments of this launch or of a later one): accepted, granted and kept
// in one queue until the page takes them.
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"
#include "support/guarded.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::app {

// The canonical path of an existing regular .md/.markdown file named by one
// argument (a path, relative ones taken from `cwd`, or a local file: URL),
// or nothing. A canonical path that is not valid UTF-8 or holds a backslash
// is refused: its text could not name the file exactly.
std::optional<std::filesystem::path> open_argument_path(std::string_view arg, std::string_view cwd);

// Path texts with the count of queue entries pushed out.
struct OpenPaths {
  std::vector<std::string> paths;
  std::uint64_t dropped = 0;

  // PendingOpenPathsResult: {paths, dropped}.
  Json to_json() const;
};

// The process-wide queue of opened paths (at most 64, no duplicates) and the
// count of entries pushed out since the page last took it.
class OpenPathQueue {
 public:
  static constexpr std::size_t kCapacity = 64;

  // Appends in order, skipping texts already waiting and pushing out the
  // oldest entry when full. Returns what this call added and pushed out, or
  // nothing when the queue is poisoned.
  std::optional<OpenPaths> push(const std::vector<std::string>& texts);

  // Drains the queue, oldest first, and resets the pushed-out count.
  Result<OpenPaths, NativeError> take();

  // Marks the queue as broken by a failed holder. Defined only in the test
  // hooks library: product code that calls it does not link.
  void poison_for_tests();

 private:
  Guarded<std::deque<std::string>> pending_;
  std::atomic<std::uint64_t> dropped_{0};
};

// Grants one accepted file to the page as a single file.
using GrantFn = std::function<Result<Ok, NativeError>(const std::filesystem::path&)>;
// Sends an event to every window.
using EmitFn = std::function<void(std::string_view event, Json payload)>;

// Names on `out` each argument of this launch, the program path aside, that
// is no option and opens no file: a misspelt name or a folder must not look
// like a launch that simply showed the last document. Run by the launch that
// was given them, so the user reads it where they typed it, also when the
// files go to the instance that is already running.
void name_unopened_arguments(const std::vector<std::string>& args, std::string_view cwd, std::FILE* out);

// Accepts the arguments of a launch, the program first (the first 64
// distinct acceptable files), grants each when `grant` is set, queues them
// and, when `announce` is true and something was queued, emits
// `open-paths-requested`. Rejected arguments are dropped silently. Safe on
// any thread.
void forward_open_paths(OpenPathQueue& queue, const GrantFn& grant, const EmitFn& emit,
                        const std::vector<std::string>& args, std::string_view cwd, bool announce);

// Command `take_pending_open_paths`.
catalogue::Answer take_pending_open_paths_command(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args);

}  // namespace velmar::app

/*
 * Turns launch arguments into canonical paths of existing Markdown files and keeps them until the
 * page collects them. forward_open_paths filters the arguments, asks for a grant on each accepted
 * path, queues them and may announce the new ones by event. The event does not empty the queue;
 * only take() does, so a page that was not yet listening still gets its paths.
 */
#include "app/open_paths.hpp"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "fs/file_uri.hpp"
#include "fs/path_syntax.hpp"
#include "support/utf8.hpp"

namespace velmar::app {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxArgumentBytes = 32768;
constexpr std::size_t kMaxAccepted = 64;

bool is_markdown_extension(const fs::path& path) {
  std::string ext = path.extension().native();
  return strcasecmp(ext.c_str(), ".md") == 0 || strcasecmp(ext.c_str(), ".markdown") == 0;
}

// An argument as the terminal may show it: control bytes become '?'.
std::string printable(std::string_view arg) {
  // Cut to 256 bytes before conversion, so a huge argument cannot flood the terminal.
  std::string out = display_path(fs::path(arg.substr(0, 256)));
  for (auto& ch : out)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
  return out;
}

Json open_paths_payload(const OpenPaths& added) {
  return {{"paths", added.paths}, {"source", "os_open"}, {"dropped", added.dropped}};
}

}  // namespace

// Tests the text first and the file system after. The extension is checked on the resolved target,
// not on the name given: a link "a.txt" to "b.md" is accepted, a link "b.md" to "a.txt" is not.
std::optional<fs::path> open_argument_path(std::string_view arg, std::string_view cwd) {
  if (arg.empty() || arg.size() > kMaxArgumentBytes) return std::nullopt;
  // The C calls below stop at a NUL byte and would look up a shorter path than the one given.
  if (arg.find('\0') != std::string_view::npos) return std::nullopt;
  // Taken as an option. A file named "-x.md" can still be opened as "./-x.md".
  if (arg.front() == '-') return std::nullopt;

  fs::path candidate;
  // Only lower-case "file:" makes a URL; "FILE:..." is a (relative) path.
  if (arg.size() >= 5 && arg.starts_with("file:")) {
    auto local = local_path_of_file_uri(arg);
    if (!local) return std::nullopt;
    candidate = std::move(*local);
  } else if (arg.front() == '/') {
    candidate = fs::path(arg);
  } else {
    // A relative argument means nothing without the launch's own directory.
    if (cwd.empty() || cwd.front() != '/') return std::nullopt;
    candidate = fs::path(cwd) / fs::path(arg);
  }

  // Given a null buffer, realpath allocates the result, which free must release. It fails for a
  // path that does not exist.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(candidate.c_str(), nullptr), std::free);
  if (!resolved) return std::nullopt;
  std::string canonical(resolved.get());
  if (!is_exact_path_text(canonical)) return std::nullopt;

  struct stat st{};
  // This refuses a directory named "x.md". The links are already resolved, so lstat meets one only
  // if the path changed in between.
  if (::lstat(canonical.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  fs::path result(std::move(canonical));
  if (!is_markdown_extension(result)) return std::nullopt;
  return result;
}

Json OpenPaths::to_json() const { return {{"paths", paths}, {"dropped", dropped}}; }

// A text still waiting is skipped and keeps its place; once taken, it can be queued again. When
// the queue is full the oldest entry gives way. The returned count covers this call, while
// dropped_ adds up until take().
std::optional<OpenPaths> OpenPathQueue::push(const std::vector<std::string>& texts) {
  return pending_.with([&](std::deque<std::string>& queue) {
    OpenPaths added;
    for (const auto& text : texts) {
      if (std::find(queue.begin(), queue.end(), text) != queue.end()) continue;
      if (queue.size() >= kCapacity) {
        queue.pop_front();
        ++added.dropped;
        dropped_.fetch_add(1);
      }
      queue.push_back(text);
      added.paths.push_back(text);
    }
    return added;
  });
}

Result<OpenPaths, NativeError> OpenPathQueue::take() {
  auto drained = pending_.with([](std::deque<std::string>& queue) {
    std::vector<std::string> all(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
    queue.clear();
    return all;
  });
  if (!drained) return fail(NativeError::invalid("Pending open-path queue is poisoned"));
  // The exchange resets the count, so each drop is reported by one take().
  return OpenPaths{std::move(*drained), dropped_.exchange(0)};
}

void name_unopened_arguments(const std::vector<std::string>& args, std::string_view cwd, std::FILE* out) {
  // The first argument is the program itself.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Options are passed over silently. The test is the one used for forwarding, so the message
    // matches what is opened.
    if (arg.empty() || arg.front() == '-' || open_argument_path(arg, cwd)) continue;
    std::fprintf(out, "Velmar: not opening %s: no Markdown file (.md or .markdown) by that name\n",
                 printable(arg).c_str());
  }
}

void forward_open_paths(OpenPathQueue& queue, const GrantFn& grant, const EmitFn& emit,
                        const std::vector<std::string>& args, std::string_view cwd, bool announce) {
  std::vector<fs::path> accepted;
  for (const std::string& arg : args) {
    // After 64 distinct paths the remaining arguments are ignored and do not show in the dropped
    // count.
    if (accepted.size() == kMaxAccepted) break;
    auto path = open_argument_path(arg, cwd);
    if (path && std::find(accepted.begin(), accepted.end(), *path) == accepted.end()) accepted.push_back(*path);
  }

  // Granting happens outside the queue lock: it may write the grant file.
  if (grant) {
    for (const auto& path : accepted) {
      // A failed grant is only logged; the path is still queued.
      if (auto granted = grant(path); !granted)
        std::fprintf(stderr, "Velmar: failed to persist OS-open authorization for %s: %s\n",
                     display_path(path).c_str(), legacy_error(granted.error()).c_str());
    }
  }

  std::vector<std::string> texts;
  texts.reserve(accepted.size());
  for (const auto& path : accepted) texts.push_back(path.native());
  auto added = queue.push(texts);
  if (!added) {
    std::fprintf(stderr, "Velmar: pending open-path queue is poisoned\n");
    return;
  }
  // Only newly queued paths are announced, so opening a file that is already waiting sends no
  // event.
  if (announce && !added->paths.empty() && emit) emit("open-paths-requested", open_paths_payload(*added));
}

catalogue::Answer take_pending_open_paths_command(catalogue::CommandContext& ctx, const catalogue::CommandArgs&) {
  auto queue = ctx.states().try_get<OpenPathQueue>();
  // No queue registered yet means nothing can have been queued.
  if (!queue) return OpenPaths{}.to_json();
  auto taken = queue->take();
  if (!taken) return answer_error(taken.error());
  return taken->to_json();
}

}  // namespace velmar::app

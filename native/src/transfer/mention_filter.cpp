/*
 * Decides whether a text could hold one of the given paths, and answers yes wherever the bytes
 * alone can't settle it. The file variant reads first and then asks the byte test.
 */
#include "transfer/mention_filter.hpp"

#include <algorithm>

#include "fs/revision.hpp"

namespace velmar::transfer {

namespace {

// The page's own test for an opening front-matter fence.
bool opens_front_matter(std::string_view bytes) {
  // These three bytes are the UTF-8 byte order mark, which would otherwise hide the fence behind
  // it.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return bytes.starts_with("---\n") || bytes.starts_with("---\r\n");
}

}  // namespace

bool text_may_mention(std::string_view bytes, const std::vector<std::string>& paths) {
  if (opens_front_matter(bytes)) return true;
  return std::any_of(paths.begin(), paths.end(),
                     [&](const std::string& p) { return !p.empty() && bytes.find(p) != std::string_view::npos; });
}

Result<bool, NativeError> file_may_mention(const EntryAt& file, const std::vector<std::string>& paths,
                                           KeptReads* reads, ByteBudget& budget) {
  // Taken before the read, so the kept time is not later than the bytes it stands for.
  const struct timespec now = change_clock_now();
  struct stat st{};
  ByteBudget::Share held;
  auto snapshot = read_text_snapshot(file, st, budget, held);
  // Too large or not UTF-8: the reader refuses it the same way.
  if (!snapshot && (snapshot.error().code == NativeError::Code::LimitReached ||
                    snapshot.error().code == NativeError::Code::InvalidArgument))
    return true;
  // Other failures reach the caller as errors, not as a yes.
  if (!snapshot) return fail(std::move(snapshot).error());
  if (reads) reads->keep(st, now, snapshot->revision);
  return text_may_mention(snapshot->text, paths);
}

}  // namespace velmar::transfer

#pragma once
// Whether a path the user chose may be linked: not inside the application's
// own configuration directory and not a locked file. The check resolves the
// path; a consumer opens what was checked with `open_linkable`, which
// refuses a path swapped in between instead of following it.
#include <filesystem>
#include <optional>
#include <string>

#include "fs/entry_at.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::cloud {

struct LinkableCheck {
  bool linkable = false;
  std::filesystem::path resolved;
  // The entry the resolved path named at the check; none when nothing was
  // there yet.
  std::optional<EntryIdentity> identity;
};
// {"linkable", "resolved"}, in that order.
Json to_json(const LinkableCheck& check);

// `root` is absolute and canonical.
Result<LinkableCheck, NativeError> linkable_path_check(const std::filesystem::path& root, const std::string& path);

// Opens the entry a linkable check approved, with `flags` (O_NOFOLLOW is
// added): no link on the way to it is followed, and it must still be the
// entry that was checked. A path that changed is refused. Where nothing
// was there at the check, the entry is created exclusively (0600).
Result<UniqueFd, NativeError> open_linkable(const LinkableCheck& check, int flags);

}  // namespace velmar::cloud

#pragma once
// Which Markdown files may hold one of a few paths, so a page rewriting the
// Resources that point into moved folders reads only those: a file with
// front matter (whose Resources may spell a path in any escape), or one
// whose bytes hold a path as they are. A file the text reader refuses (too
// large, not UTF-8) is kept, so the page meets that refusal as before.
#include <string>
#include <string_view>
#include <vector>

#include "fs/entry_at.hpp"
#include "fs/kept_reads.hpp"
#include "support/byte_budget.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::transfer {

bool text_may_mention(std::string_view bytes, const std::vector<std::string>& paths);
// With `reads`, the revision of the bytes read is kept there; the whole
// text is held within `budget`.
Result<bool, NativeError> file_may_mention(const EntryAt& file, const std::vector<std::string>& paths,
                                           KeptReads* reads, ByteBudget& budget);

}  // namespace velmar::transfer

#pragma once
// The front-matter block at the top of a Markdown file, as the page splits
// it: an opening `---` line (after a byte-order mark, if any), then up to
// and including the first closing `---` line. All of a note's metadata is
// in it, so the page decodes the head alone and never the body.
#include <optional>
#include <string_view>

namespace velmar::transfer {

// None when the text opens no block; the whole text when the block is
// never closed, which the page reads as no metadata.
std::optional<std::string_view> front_matter_head(std::string_view text);

}  // namespace velmar::transfer

#pragma once
// The body of a command's answer. A value holding one large text goes out
// as that text's own bytes behind a short header, so that neither side
// escapes or unescapes tens of MiB of JSON; the bridge script rebuilds the
// value exactly as parsing its JSON would have.
#include <cstddef>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace velmar::bridge {

// Texts at least this long go out as raw bytes.
inline constexpr std::size_t kRawTextBytes = 64 * 1024;
// The content type of "key \n header JSON \n text": the header is the value
// with that key's text left empty, so the keys keep their order.
inline constexpr std::string_view kRawTextType = "application/vnd.velmar.text-and-header";
// The content type of a folder listing in its packed form, a text of items
// each ending in '/', which no name holds: the number of '/' in the top
// folder's prefix, the prefix, then the top folder's list. A list holds,
// for each entry in order, its name and its kind ('d' or 'f') followed by
// its entry token (empty when it has none), a folder's followed by its own
// list, and ends with an empty item. An entry's path is its folder's prefix
// and its name; a subfolder's prefix is its path and "/". The bridge script
// rebuilds the listing's nodes exactly as parsing their JSON would have.
inline constexpr std::string_view kPackedListingType = "application/vnd.velmar.packed-listing";

// A JSON or packed answer at least this long, to a request that named an
// answer id, reaches the page as the argument of one script call, with
// whether the command succeeded: the scheme moves a body in 8 KiB pieces,
// at about 9 ms per MB, a script call in one message at under half that.
// The request is then finished with an empty body of the type below.
inline constexpr std::size_t kScriptAnswerBytes = 64 * 1024;
inline constexpr std::string_view kScriptAnswerType = "application/vnd.velmar.script-answer";

// The body is `head` followed by `text`, kept apart so that a large text is
// sent from the buffer it was read into, never copied.
struct AnswerBody {
  std::string content_type;
  std::string head;
  std::string text;
};

// Takes the value: its large text is moved into the body, not copied.
AnswerBody answer_body(Json&& value);

}  // namespace velmar::bridge

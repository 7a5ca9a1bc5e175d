#pragma once
// What every text-returning area of the service bridge shares: arguments go
// in as NUL-terminated UTF-8, results come back as C-allocated text that the
// caller copies and releases once with the area's free function, and a
// failure is the text "error: " followed by a message.
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar::bridge {

using ReleaseText = void (*)(char*);

// Reads one result: NULL is `no_data_message`; otherwise the bytes are
// copied (invalid UTF-8 replaced by U+FFFD), released with `release`,
// trimmed of white space, and split into a failure message when the trimmed
// text begins with "error: " (case-sensitive).
Result<std::string, std::string> take_bridge_string(char* text, ReleaseText release,
                                                    std::string_view no_data_message);

// A value that can go to an entry as a C string: it holds no NUL byte.
inline bool passable(std::string_view value) { return value.find('\0') == std::string_view::npos; }

// A C-allocated copy of `text` for an entry to return; NULL when the copy
// cannot be allocated.
char* copy_text(std::string_view text);
// A C-allocated "error: " + message (`fallback` when the message is empty).
char* copy_failure(std::string_view message, std::string_view fallback);

// The word of an access state. The desktop asks the user itself, so there
// is no write-only state here.
enum class AccessState { NotDetermined, Restricted, Denied, Authorized };
const char* access_word(AccessState state);

}  // namespace velmar::bridge

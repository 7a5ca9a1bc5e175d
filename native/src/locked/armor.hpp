#pragma once
// The age ASCII armour: the binary file as padded Base64 in lines of 64
// characters between a begin and an end line.
#include <string>
#include <string_view>

namespace velmar::locked {

inline constexpr std::string_view kArmorBegin = "-----BEGIN AGE ENCRYPTED FILE-----";
inline constexpr std::string_view kArmorEnd = "-----END AGE ENCRYPTED FILE-----";

// The armoured length of `binary_size` bytes, LF line ends, closing newline.
std::size_t armored_size(std::size_t binary_size);
// Appends the armoured form of `binary` to `out`.
void append_armored(std::string& out, std::string_view binary);

// True when `data` opens with the begin line (LF or CRLF), after any white
// space.
bool is_armored(std::string_view data);

struct Dearmored {
  std::string binary;   // the bytes of every good line up to the first fault
  bool intact = false;  // the end line was reached and only white space follows
};
// Reads an armoured file as far as it is well formed. Lines end in LF or
// CRLF; every Base64 line but the last holds 64 characters, the last at most
// as many; the end line must follow the short line. The bytes go into
// `buffer`'s storage, so a caller can lend one it no longer needs.
Dearmored dearmor(std::string_view data, std::string buffer = {});

}  // namespace velmar::locked

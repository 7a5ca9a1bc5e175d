#pragma once
// The one check of every outgoing HTTP header value: a CR or LF would let a
// value start a header or a request of its own, so text may hold TAB and
// every byte but the other C0 controls and DEL.
#include <algorithm>
#include <string_view>

namespace velmar {

inline bool sendable_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
  });
}

}  // namespace velmar

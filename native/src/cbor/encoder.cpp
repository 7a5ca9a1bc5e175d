#include "cbor/encoder.hpp"

#include <string.h>

#include <algorithm>
#include <utility>

namespace velmar::canonical {

namespace {

void wipe(std::string& s) { explicit_bzero(s.data(), s.capacity()); }

}  // namespace

Encoder::~Encoder() { wipe(buffer_); }

void Encoder::reserve(std::size_t total) {
  if (total <= buffer_.capacity()) return;
  std::string grown;
  grown.reserve(total);
  grown.append(buffer_);
  wipe(buffer_);
  buffer_ = std::move(grown);
}

void Encoder::room_for(std::size_t more) {
  const std::size_t needed = buffer_.size() + more;
  if (needed <= buffer_.capacity()) return;
  reserve(std::max(needed, buffer_.capacity() * 2));
}

void Encoder::head(std::uint8_t major, std::uint64_t value) {
  const auto first = static_cast<unsigned char>(major << 5);
  int width;
  unsigned char info;
  if (value < 24) {
    room_for(1);
    buffer_.push_back(static_cast<char>(first | value));
    return;
  } else if (value <= 0xFF) {
    width = 1, info = 24;
  } else if (value <= 0xFFFF) {
    width = 2, info = 25;
  } else if (value <= 0xFFFFFFFF) {
    width = 4, info = 26;
  } else {
    width = 8, info = 27;
  }
  room_for(1 + width);
  buffer_.push_back(static_cast<char>(first | info));
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) buffer_.push_back(static_cast<char>(value >> shift));
}

void Encoder::bytes(std::string_view data) {
  room_for(9 + data.size());
  head(kBytes, data.size());
  buffer_.append(data);
}

void Encoder::text(std::string_view utf8) {
  room_for(9 + utf8.size());
  head(kText, utf8.size());
  buffer_.append(utf8);
}

void Encoder::null() {
  room_for(1);
  buffer_.push_back(static_cast<char>(kNull));
}

std::string Encoder::take() {
  std::string out = std::move(buffer_);
  // A short buffer is moved by copying; clear what stayed behind.
  wipe(buffer_);
  buffer_.clear();
  return out;
}

}  // namespace velmar::canonical

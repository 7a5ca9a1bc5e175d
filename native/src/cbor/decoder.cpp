#include "cbor/decoder.hpp"

#include <cstring>

#include "cbor/encoder.hpp"
#include "support/utf8.hpp"

namespace velmar::canonical {

Result<std::uint64_t, CryptoFailure> Decoder::value(std::uint8_t major) {
  if (at_end()) return fail(CryptoFailure::Malformed);
  const auto first = static_cast<unsigned char>(input_[position_++]);
  if ((first >> 5) != major) return fail(CryptoFailure::Malformed);
  const unsigned info = first & 0x1F;
  if (info < 24) return std::uint64_t{info};
  // 28 to 30 are reserved; 31 is an indefinite length.
  if (info > 27) return fail(CryptoFailure::Malformed);
  const std::size_t width = std::size_t{1} << (info - 24);
  if (input_.size() - position_ < width) return fail(CryptoFailure::Malformed);
  std::uint64_t argument = 0;
  for (std::size_t i = 0; i < width; ++i)
    argument = argument << 8 | static_cast<unsigned char>(input_[position_ + i]);
  position_ += width;
  // The smallest value that needs this width: anything below it had a
  // shorter form.
  const std::uint64_t least = width == 1 ? 24 : std::uint64_t{1} << (width * 4);
  if (argument < least) return fail(CryptoFailure::NonCanonical);
  return argument;
}

Result<std::string_view, CryptoFailure> Decoder::payload(std::uint8_t major, std::size_t max) {
  VELMAR_TRY(const std::uint64_t length, value(major));
  // Compared against what remains, never added to the position first, so a
  // length near 2^64 cannot wrap.
  if (length > max || length > input_.size() - position_) return fail(CryptoFailure::Malformed);
  const std::string_view out = input_.substr(position_, static_cast<std::size_t>(length));
  position_ += out.size();
  return out;
}

template <std::size_t N>
Result<std::array<unsigned char, N>, CryptoFailure> Decoder::fixed_bytes() {
  static_assert(N == 16 || N == 32 || N == 64);
  VELMAR_TRY(const std::string_view data, payload(kBytes, N));
  if (data.size() != N) return fail(CryptoFailure::Malformed);
  std::array<unsigned char, N> out;
  std::memcpy(out.data(), data.data(), N);
  return out;
}

template Result<std::array<unsigned char, 16>, CryptoFailure> Decoder::fixed_bytes<16>();
template Result<std::array<unsigned char, 32>, CryptoFailure> Decoder::fixed_bytes<32>();
template Result<std::array<unsigned char, 64>, CryptoFailure> Decoder::fixed_bytes<64>();

Result<std::optional<std::array<unsigned char, 16>>, CryptoFailure> Decoder::optional_fixed_bytes() {
  if (!at_end() && static_cast<unsigned char>(input_[position_]) == kNull) {
    ++position_;
    return std::optional<std::array<unsigned char, 16>>();
  }
  VELMAR_TRY(auto present, fixed_bytes<16>());
  return std::optional(present);
}

Result<std::string_view, CryptoFailure> Decoder::text(std::size_t max) {
  VELMAR_TRY(const std::string_view data, payload(kText, max));
  if (!is_valid_utf8(data)) return fail(CryptoFailure::Malformed);
  return data;
}

Result<std::string_view, CryptoFailure> Decoder::bytes(std::size_t max) { return payload(kBytes, max); }

}  // namespace velmar::canonical

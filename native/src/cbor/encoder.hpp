#pragma once
// The writer of the canonical CBOR subset that document packages and their
// inner envelopes use: unsigned integers, byte and text strings, arrays and
// null, every length definite and every head in its shortest form. Two
// devices must write the same bytes for the same values, because signatures
// cover these bytes and receivers compare them after re-encoding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmar::canonical {

// Major types of the subset.
inline constexpr std::uint8_t kUnsigned = 0;
inline constexpr std::uint8_t kBytes = 2;
inline constexpr std::uint8_t kText = 3;
inline constexpr std::uint8_t kArray = 4;
// The simple value null, the one item of major type 7 in the subset.
inline constexpr unsigned char kNull = 0xF6;

// The buffer may hold plaintext, so storage it leaves behind (on growth and
// on release) is zero-filled first. Writing never fails.
class Encoder {
 public:
  Encoder() = default;
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Room for `total` bytes in all, so that a writer that knows its size
  // never regrows.
  void reserve(std::size_t total);

  // The head of an item of major type `major` (0 to 7) whose argument is
  // `value`: an integer, a string's byte length or an array's count.
  void head(std::uint8_t major, std::uint64_t value);
  void bytes(std::string_view data);
  // `utf8` must be valid UTF-8; the reader refuses anything else.
  void text(std::string_view utf8);
  void null();

  std::string_view view() const { return buffer_; }
  // The finished encoding; the encoder is empty afterwards.
  std::string take();

 private:
  void room_for(std::size_t more);

  std::string buffer_;
};

}  // namespace velmar::canonical

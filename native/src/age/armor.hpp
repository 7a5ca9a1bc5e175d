#pragma once
// The age ASCII armour: the binary file as padded Base64 in lines of 64
// characters between a begin and an end line. Both directions stream, so a
// large file never needs its binary form held whole beside its text.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmar::age {

inline constexpr std::string_view kArmorBegin = "-----BEGIN AGE ENCRYPTED FILE-----";
inline constexpr std::string_view kArmorEnd = "-----END AGE ENCRYPTED FILE-----";
inline constexpr std::size_t kArmorBytesPerLine = 48;  // 64 Base64 characters

// The armoured length of `binary_size` bytes, LF line ends, closing newline.
std::size_t armored_size(std::size_t binary_size);
// Appends the armoured form of `binary` to `out`.
void append_armored(std::string& out, std::string_view binary);

// Appends the armoured form of exactly `binary_size` bytes, given in pieces
// of any size, to `out`: sized once, each line encoded as soon as it is full.
class ArmorWriter {
 public:
  ArmorWriter(std::string& out, std::size_t binary_size);
  void write(std::span<const unsigned char> bytes);
  // Encodes the last short line and closes the armour.
  void finish();

 private:
  void put_line(std::span<const unsigned char> bytes);
  void put_text(std::string_view text);

  std::string& out_;
  std::size_t at_;
  std::array<unsigned char, kArmorBytesPerLine> partial_{};
  std::size_t partial_size_ = 0;
};

// True when `data` opens with the begin line (LF or CRLF), after any white
// space.
bool is_armored(std::string_view data);

// Reads an armoured file's binary form piece by piece, as far as it is well
// formed. Lines end in LF or CRLF; every Base64 line but the last holds 64
// characters, the last at most as many; the end line must follow the short
// line.
class ArmorReader {
 public:
  explicit ArmorReader(std::string_view data);
  // Up to `size` bytes into `dest`; fewer only where the good lines end.
  std::size_t read(unsigned char* dest, std::size_t size);
  // Once reading has stopped short: whether the end line was reached and
  // only white space follows it.
  bool intact() const { return intact_; }
  // The most bytes that reading can still give.
  std::size_t remaining_bound() const;

 private:
  // Decodes the next line into `dest` (room for a whole line); its bytes, or
  // none once the end line or a fault is reached.
  std::optional<std::size_t> next_line(unsigned char* dest);

  std::string_view data_;
  std::size_t pos_ = 0;
  bool stopped_ = false;
  bool intact_ = false;
  bool short_line_seen_ = false;
  std::array<unsigned char, kArmorBytesPerLine> line_{};
  std::size_t line_at_ = 0;
  std::size_t line_size_ = 0;
};

struct Dearmored {
  std::string binary;   // the bytes of every good line up to the first fault
  bool intact = false;  // the end line was reached and only white space follows
};
// The whole binary form of an armoured file, read as ArmorReader reads it.
Dearmored dearmor(std::string_view data);

}  // namespace velmar::age

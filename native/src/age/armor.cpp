#include "age/armor.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "age/base64.hpp"
#include "support/large_buffer.hpp"

namespace velmar::age {
namespace {

constexpr std::size_t kArmorColumns = 64;

// The next line without its LF or CRLF, or none at the end of the data.
bool next_armor_line(std::string_view data, std::size_t& pos, std::string_view& line) {
  if (pos >= data.size()) return false;
  const auto nl = data.find('\n', pos);
  const std::size_t end = nl == std::string_view::npos ? data.size() : nl;
  line = data.substr(pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = nl == std::string_view::npos ? data.size() : nl + 1;
  return true;
}

// White space may stand before the begin line and after the end line.
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

std::string_view skip_leading_white_space(std::string_view data) {
  const auto first = data.find_first_not_of(kWhiteSpace);
  return first == std::string_view::npos ? std::string_view() : data.substr(first);
}

}  // namespace

std::size_t armored_size(std::size_t binary_size) {
  const std::size_t text = (binary_size + 2) / 3 * 4;
  const std::size_t lines = (text + kArmorColumns - 1) / kArmorColumns;
  return kArmorBegin.size() + 1 + text + lines + kArmorEnd.size() + 1;
}

void append_armored(std::string& out, std::string_view binary) {
  ArmorWriter writer(out, binary.size());
  writer.write(std::span(reinterpret_cast<const unsigned char*>(binary.data()), binary.size()));
  writer.finish();
}

ArmorWriter::ArmorWriter(std::string& out, std::size_t binary_size) : out_(out), at_(out.size()) {
  resize_large(out_, at_ + armored_size(binary_size));
  put_text(kArmorBegin);
}

void ArmorWriter::put_text(std::string_view text) {
  text.copy(out_.data() + at_, text.size());
  at_ += text.size();
  out_[at_++] = '\n';
}

void ArmorWriter::put_line(std::span<const unsigned char> bytes) {
  at_ += encode_public_base64_padded_at(out_.data() + at_, bytes);
  out_[at_++] = '\n';
}

void ArmorWriter::write(std::span<const unsigned char> bytes) {
  // A line left part-filled by the last piece is completed first; whole
  // lines are then encoded straight from the piece.
  if (partial_size_ > 0) {
    const std::size_t take = std::min(bytes.size(), kArmorBytesPerLine - partial_size_);
    std::memcpy(partial_.data() + partial_size_, bytes.data(), take);
    partial_size_ += take;
    bytes = bytes.subspan(take);
    if (partial_size_ < kArmorBytesPerLine) return;
    put_line(partial_);
    partial_size_ = 0;
  }
  while (bytes.size() >= kArmorBytesPerLine) {
    put_line(bytes.first(kArmorBytesPerLine));
    bytes = bytes.subspan(kArmorBytesPerLine);
  }
  std::memcpy(partial_.data(), bytes.data(), bytes.size());
  partial_size_ = bytes.size();
}

void ArmorWriter::finish() {
  if (partial_size_ > 0) put_line(std::span(partial_.data(), partial_size_));
  partial_size_ = 0;
  put_text(kArmorEnd);
}

bool is_armored(std::string_view data) {
  data = skip_leading_white_space(data);
  if (!data.starts_with(kArmorBegin)) return false;
  const auto rest = data.substr(kArmorBegin.size());
  return rest.starts_with("\n") || rest.starts_with("\r\n");
}

ArmorReader::ArmorReader(std::string_view data) : data_(skip_leading_white_space(data)) {
  std::string_view line;
  stopped_ = !next_armor_line(data_, pos_, line) || line != kArmorBegin;
}

std::optional<std::size_t> ArmorReader::next_line(unsigned char* dest) {
  const auto stop = [&](bool intact) {
    stopped_ = true;
    intact_ = intact;
    return std::nullopt;
  };
  if (stopped_) return std::nullopt;
  std::string_view line;
  if (!next_armor_line(data_, pos_, line)) return stop(false);
  if (line == kArmorEnd) return stop(skip_leading_white_space(data_.substr(pos_)).empty());
  if (short_line_seen_ || line.empty() || line.size() > kArmorColumns) return stop(false);
  const auto decoded = decode_public_base64_padded_at(dest, kArmorBytesPerLine, line);
  if (!decoded) return stop(false);
  short_line_seen_ = *decoded < kArmorBytesPerLine;
  return decoded;
}

std::size_t ArmorReader::read(unsigned char* dest, std::size_t size) {
  // What is left of a line decoded for an earlier, smaller request.
  std::size_t given = std::min(size, line_size_ - line_at_);
  std::memcpy(dest, line_.data() + line_at_, given);
  line_at_ += given;
  // Whole lines go straight to the caller while they fit; one that does not
  // is decoded aside and handed over in part.
  while (given < size) {
    const bool fits = size - given >= kArmorBytesPerLine;
    const auto got = next_line(fits ? dest + given : line_.data());
    if (!got) break;
    if (fits) {
      given += *got;
      continue;
    }
    line_size_ = *got;
    line_at_ = std::min(size - given, line_size_);
    std::memcpy(dest + given, line_.data(), line_at_);
    given += line_at_;
  }
  return given;
}

std::size_t ArmorReader::remaining_bound() const {
  const std::size_t text = stopped_ ? 0 : data_.size() - pos_;
  return text / 4 * 3 + 3 + (line_size_ - line_at_);
}

Dearmored dearmor(std::string_view data) {
  ArmorReader reader(data);
  Dearmored out;
  // Sized once for the most the text can hold, then cut to what was read.
  resize_large(out.binary, reader.remaining_bound());
  const std::size_t got = reader.read(reinterpret_cast<unsigned char*>(out.binary.data()), out.binary.size());
  out.binary.resize(got);
  out.intact = reader.intact();
  return out;
}

}  // namespace velmar::age

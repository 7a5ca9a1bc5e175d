/*
 * Writes the six fields of a source in a fixed order as quoted strings and hashes the result.
 * Quoting keeps the field boundaries in the text, so sources that differ only in where one field
 * ends and the next begins do not share a key text. A changed order, separator or escape changes
 * the keys and leaves cached files unfound.
 */
#include "narration/segment_key.hpp"

#include <array>

#include "fs/revision.hpp"

namespace velmar::narration {

namespace {

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    // Unsigned, because a non-ASCII byte may be negative as a char and would then pass for a
    // control below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        if (byte < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xf]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

std::string_view cache_tag(Provider provider) {
  switch (provider) {
    case Provider::Gemini: return "gemini-l16-24000/v1";
    case Provider::Grok: return "grok-pcm-24000/v1";
    case Provider::OpenAI: return "openai-pcm-24000/chunks-v1";
  }
  return "gemini-l16-24000/v1";
}

// An empty field still takes its place, as in ["grok-pcm-24000/v1","m","v","en","","Hi"] for a
// source without a style.
std::string segment_key_text(const SegmentSource& source) {
  const std::array<std::string_view, 6> parts = {cache_tag(source.provider), source.model, source.voice,
                                                 source.language,            source.style, source.text};
  std::string out = "[";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_quoted(out, parts[i]);
  }
  out.push_back(']');
  return out;
}

// The revision of a file is the same digest in the same spelling.
std::string segment_key(const SegmentSource& source) { return revision_for_bytes(segment_key_text(source)); }

}  // namespace velmar::narration

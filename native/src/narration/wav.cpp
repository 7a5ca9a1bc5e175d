/*
 * Builds a narration WAV file from raw samples and recovers the samples from a stored file.
 * Reading goes through the writer, so the header layout is defined in one place, and changing it
 * makes files saved earlier unreadable.
 */
#include "narration/wav.hpp"

#include <cstdint>

namespace velmar::narration {

namespace {

constexpr const char* kInvalidPcm = "Narration must be valid mono PCM, at most ten minutes.";
constexpr const char* kDamaged = "Saved narration is damaged or unsupported.";

void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

}  // namespace

Result<std::string, NativeError> wav(std::string_view pcm) {
  // A sample takes two bytes, so an odd size would end in half a sample. The upper limit,
  // 28,800,000 bytes, also keeps the 32-bit size fields from overflowing.
  if (pcm.empty() || pcm.size() % 2 != 0 || pcm.size() > kMaxPcmBytes) return fail(NativeError::invalid(kInvalidPcm));
  const auto n = static_cast<std::uint32_t>(pcm.size());
  std::string out;
  out.reserve(kWavHeaderBytes + pcm.size());
  out.append("RIFF");
  // The RIFF size leaves out its own first 8 bytes: one second of sound, 48,000 bytes, gives
  // 48,036.
  put_u32(out, n + 36);
  out.append("WAVE");
  out.append("fmt ");
  put_u32(out, 16);     // format chunk size
  put_u16(out, 1);      // integer PCM
  put_u16(out, 1);      // channels
  put_u32(out, 24000);  // samples per second
  put_u32(out, 48000);  // bytes per second
  put_u16(out, 2);      // bytes per sample frame
  put_u16(out, 16);     // bits per sample
  out.append("data");
  put_u32(out, n);
  out.append(pcm);
  return out;
}

Result<std::string, NativeError> pcm_from_wav(std::string_view bytes) {
  if (bytes.size() < kWavHeaderBytes + 2 || bytes.size() > kMaxWavBytes) return fail(NativeError::invalid(kDamaged));
  const std::string_view pcm = bytes.substr(kWavHeaderBytes);
  VELMAR_TRY(std::string canonical, wav(pcm));
  if (canonical != bytes) return fail(NativeError::invalid(kDamaged));
  return std::string(pcm);
}

}  // namespace velmar::narration

#pragma once
// The one audio format of narrations: 16-bit little-endian PCM, one channel,
// 24,000 samples per second, stored behind a fixed 44-byte WAV header and at
// most ten minutes long. A stored file is taken back only when it is
// byte-equal to the file this system would build from its data, so any other
// rate, channel count, chunk or size field is refused.
#include <cstddef>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::narration {

inline constexpr std::size_t kWavHeaderBytes = 44;
inline constexpr std::size_t kPcmBytesPerSecond = 48'000;
inline constexpr std::size_t kMaxPcmBytes = 600 * kPcmBytesPerSecond;
inline constexpr std::size_t kMaxWavBytes = kWavHeaderBytes + kMaxPcmBytes;

// The header and a copy of `pcm`; refuses an empty, odd or over-long buffer.
Result<std::string, NativeError> wav(std::string_view pcm);
// The PCM of a whole stored file, when it is in the canonical layout.
Result<std::string, NativeError> pcm_from_wav(std::string_view bytes);

}  // namespace velmar::narration

/*
 * Decodes a WAV file into mono samples at the dictation rate and plays them back as a microphone
 * would. The decoder walks all chunks before it judges the format. A source serves reads from one
 * position under its mutex; a paced read waits on a condition variable that end() signals, so it
 * returns 0 without sitting out its delay. Two process-wide atomics outlive the sources and tell
 * tests what became of them.
 */
#include "test_hooks/core/wav_source.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace velmar::test_hooks {

namespace {
std::atomic<int> alive_sources{0};
// Holds steady_clock ticks, shared by all sources; last_sample_at() rebuilds the time from the
// same duration type.
std::atomic<std::int64_t> last_sample_ns{0};

std::uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

std::vector<std::int16_t> read_wav_16k(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return {};
  unsigned channels = 0, rate = 0, bits = 0;
  const unsigned char* data = nullptr;
  std::size_t data_size = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = le32(&bytes[at + 4]);
    const unsigned char* body = &bytes[at + 8];
    // A chunk may claim more bytes than the file holds: a recording cut short still gives the
    // samples that are there.
    const std::size_t available = std::min<std::size_t>(size, bytes.size() - at - 8);
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && available >= 16) {
      if (le16(body) != 1) return {};
      channels = le16(body + 2);
      rate = le32(body + 4);
      bits = le16(body + 14);
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      data = body;
      data_size = available;
    }
    at += 8 + size + (size & 1);
  }
  if (!data || bits != 16 || channels == 0 || rate == 0) return {};
  const std::size_t frames = data_size / (2 * channels);
  std::vector<double> mono(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (unsigned c = 0; c < channels; ++c)
      sum += static_cast<std::int16_t>(le16(data + 2 * (f * channels + c)));
    mono[f] = sum / channels;
  }
  // Linear interpolation is enough for speech recognition.
  const std::size_t out_frames = frames * voice_native::kDictationRate / rate;
  std::vector<std::int16_t> out(out_frames);
  for (std::size_t i = 0; i < out_frames; ++i) {
    const double pos = static_cast<double>(i) * rate / voice_native::kDictationRate;
    const std::size_t j = static_cast<std::size_t>(pos);
    const double frac = pos - static_cast<double>(j);
    // Raising the rate looks past the last frame, hence the clamps: 2 frames at 8 kHz become 4
    // samples, and the fourth, at 1.5, asks for frame 2.
    const double a = mono[std::min(j, frames - 1)], b = mono[std::min(j + 1, frames - 1)];
    out[i] = static_cast<std::int16_t>(a + (b - a) * frac);
  }
  return out;
}

WavSource::WavSource(std::vector<std::int16_t> samples, Feed feed)
    : samples_(std::move(samples)), feed_(feed), started_(std::chrono::steady_clock::now()) {
  ++alive_sources;
}

WavSource::~WavSource() { --alive_sources; }

long WavSource::read(std::int16_t* out, std::size_t count) {
  std::unique_lock lock(mutex_);
  const bool past_end = next_ >= samples_.size();
  if (ended_ || (past_end && feed_ != Feed::Live)) return 0;
  const std::size_t n = past_end ? count : std::min(count, samples_.size() - next_);
  if (feed_ != Feed::Instant) {
    // A microphone hands out each chunk once it has been recorded.
    const auto due = started_ + std::chrono::microseconds((next_ + n) * 1000000 / voice_native::kDictationRate);
    // The due time counts from the start, so late reads do not add up: 1600 samples read from
    // position 0 are due after 100 ms. The wait gives up the mutex, which lets end() in.
    if (ended_cv_.wait_until(lock, due, [&] { return ended_; })) return 0;
  }
  if (past_end) {
    std::fill_n(out, n, std::int16_t{0});
  } else {
    std::memcpy(out, samples_.data() + next_, n * sizeof(std::int16_t));
  }
  // Silence moves the position too; otherwise each later silent chunk would already be due.
  next_ += n;
  // Silence never renews the time, as past_end was taken before this read.
  if (!past_end && next_ >= samples_.size())
    last_sample_ns.store(std::chrono::steady_clock::now().time_since_epoch().count());
  return static_cast<long>(n);
}

void WavSource::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  ended_cv_.notify_all();
}

int WavSource::alive() { return alive_sources.load(); }

std::chrono::steady_clock::time_point WavSource::last_sample_at() {
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(last_sample_ns.load()));
}

}  // namespace velmar::test_hooks

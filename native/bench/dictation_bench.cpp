// Dictation latency: from the end of the audio to the final transcript,
// for our dictation and for PocketSphinx's own pocketsphinx_continuous on
// the same sentence, both fed in real time with their models loaded and
// the same US English language model.
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/voice/audio_source.hpp"
#include "platform/voice/voice_entries.hpp"
#include "test_hooks/core/wav_source.hpp"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Goes between single quotes in a shell command in main, so it must not contain an apostrophe.
constexpr const char* kSentence = "please read the morning news and open the door";
constexpr int kRounds = 3;

// Global because the audio hook in main is a lambda without captures; theirs() feeds the same
// samples to the peer.
std::vector<std::int16_t> samples;
bool finished = false;
std::string words;

// Other kinds of event are ignored. An error ends the wait too, or ours() would loop for ever, and
// its text then takes the transcript's place in `words`.
void on_event(const char*, const char* kind, const char* text) {
  if (std::strcmp(kind, "final") == 0 || std::strcmp(kind, "error") == 0) {
    finished = true;
    words = text;
  }
}
bool on_permit(const char*) { return true; }

// Runs one dictation on the default GLib main context, blocking between events until on_event sets
// `finished`. The flag has to be cleared before the start, or the loop would end at once on the
// previous run's result.
double ours() {
  finished = false;
  velmar_voice_start("bench", on_event, on_permit);
  while (!finished) g_main_context_iteration(nullptr, TRUE);
  const auto done = Clock::now();
  return std::chrono::duration<double, std::milli>(done - velmar::test_hooks::WavSource::last_sample_at()).count();
}

// Lowest byte first, as WAV requires: 16000 (0x3E80) in 4 bytes becomes 80 3E 00 00.
void write_le(std::FILE* f, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc((value >> (8 * i)) & 0xFF, f);
}

// Both sizes are written up front, because a FIFO cannot be rewound to fill them in. For 48,000
// samples `data` is 96,000 and the RIFF size 96,036, which counts the 36 header bytes after that
// field.
void wav_header(std::FILE* f, std::size_t count) {
  const std::uint32_t data = static_cast<std::uint32_t>(count * 2);
  std::fwrite("RIFF", 1, 4, f);
  write_le(f, 36 + data, 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  write_le(f, 16, 4);
  write_le(f, 1, 2);
  write_le(f, 1, 2);
  write_le(f, 16000, 4);
  write_le(f, 32000, 4);
  write_le(f, 2, 2);
  write_le(f, 16, 2);
  std::fwrite("data", 1, 4, f);
  write_le(f, data, 4);
}

// pocketsphinx_continuous reads a FIFO that we fill in real time; its
// transcript is the last line it prints.
double theirs(const fs::path& dir) {
  const fs::path fifo = dir / "live.wav";
  // mkfifo fails on a path that exists, and each round reuses this name.
  fs::remove(fifo);
  if (mkfifo(fifo.c_str(), 0600) != 0) return -1;
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string input = fifo.string();
  const char* argv[] = {"pocketsphinx_continuous", "-infile", input.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or the read loop below would never see end of
  // file.
  close(out[1]);

  std::FILE* feed = std::fopen(fifo.c_str(), "wb");  // waits until it has loaded its model
  wav_header(feed, samples.size());
  // 100 ms of sound at 16 kHz.
  const std::size_t chunk = 1600;
  const auto start = Clock::now();
  for (std::size_t at = 0; at < samples.size(); at += chunk) {
    // Each deadline counts from `start`, so a late wake-up does not push back later chunks: the
    // one at sample 4800 is due at 300 ms.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * (at / chunk)));
    std::fwrite(samples.data() + at, 2, std::min(chunk, samples.size() - at), feed);
    std::fflush(feed);
  }
  const auto ended = Clock::now();
  std::fclose(feed);
  std::string text;
  // Moves on with each read, so the child's exit after its last output is not counted; with no
  // output the result is 0.
  Clock::time_point last = ended;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
    last = Clock::now();
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::printf("  pocketsphinx_continuous heard: %s", text.c_str());
  return std::max(0.0, std::chrono::duration<double, std::milli>(last - ended).count());
}

double median(std::vector<double> values) {
  // Sorts its own copy. Needs at least one value; three give the one at index 1.
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("velmar-dictation-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string wav = (dir / "sentence.wav").string();
  if (std::system(("espeak-ng -v en-us -w '" + wav + "' '" + kSentence + "'").c_str()) != 0) return 1;
  samples = velmar::test_hooks::read_wav_16k(wav);
  // Comes before the rounds because theirs() passes this environment to the child.
  setenv("LC_ALL", "en_US.UTF-8", 1);
  // Must be set before the first ours(), so that dictation opens the paced recording.
  velmar::voice_native::dictation_test_seam.open_audio = []() -> velmar::voice_native::OpenedMicrophone {
    return std::make_unique<velmar::test_hooks::WavSource>(samples, velmar::test_hooks::WavSource::Feed::Paced);
  };
  std::vector<double> ours_ms, theirs_ms;
  (void)ours();  // loads the model once, as a running application has
  // The two sides take turns, so a change in machine load reaches both.
  for (int i = 0; i < kRounds; ++i) {
    ours_ms.push_back(ours());
    theirs_ms.push_back(theirs(dir));
  }
  std::printf("  velmar heard: %s\n", words.c_str());
  const double a = median(ours_ms), b = median(theirs_ms);
  // A peer median of 0, or the -1 of a failed set-up, prints a ratio of 0.00.
  std::printf("dictation latency after the end of the audio (median of %d): velmar %.1f ms, pocketsphinx_continuous %.1f ms, ratio %.2f\n",
              kRounds, a, b, b > 0 ? a / b : 0.0);
  fs::remove_all(dir);
  return 0;
}

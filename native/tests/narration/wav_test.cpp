// The narration WAV layout: the builder's limits and header, the strict
// acceptance of stored files, and Python's own wave module as the outside
// reader and writer of the same layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "narration/wav.hpp"
#include "support/bounded_child.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using narration::pcm_from_wav;
using narration::wav;

// The tests compare whole messages, so a change of wording in the code under test shows up here.
// This message is about the PCM itself, and pcm_from_wav is expected to give it too when the data
// in a file has an odd length.
constexpr const char* kInvalidPcm = "Narration must be valid mono PCM, at most ten minutes.";
constexpr const char* kDamaged = "Saved narration is damaged or unsupported.";

// A short rising tone, so that every byte of the data differs from its neighbours.
std::string tone(std::size_t bytes) {
  std::string pcm(bytes, '\0');
  // The step 37 is odd, so the bytes run 11, 48, 85 and on through all 256 values before one comes
  // back. A dropped, doubled or swapped byte then shows in a comparison with the original.
  for (std::size_t i = 0; i < bytes; ++i) pcm[i] = static_cast<char>((i * 37 + 11) & 0xff);
  return pcm;
}

// Builds a little-endian field from its top byte down: E8 03 00 00 gives 0, 0, 3, then 0x3E8 =
// 1000. The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
// other bits where char is signed. Nothing checks the index, so all four bytes must lie within the
// string.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

std::uint16_t u16_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// Overwrites four bytes in place, lowest first: 44100 (0xAC44) becomes 44 AC 00 00. It does not
// grow the string, so a caller that changes the length does that first and patches the sizes
// afterwards.
void put_u32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

TEST(NarrationWav, BuilderLimits) {
  struct Case {
    std::size_t pcm;
    // The header alone takes 44 bytes, so no built file has size 0 and the value is free to mark a
    // refusal.
    std::size_t wav;  // 0: refused
  } cases[] = {
      {0, 0}, {1, 0}, {3, 0}, {28'800'001, 0}, {28'800'002, 0}, {2, 46}, {4, 48}, {28'800'000, 28'800'044},
  };
  // 28,800,000 bytes are 600 seconds at 48,000 bytes a second. 28,800,001 breaks both the limit
  // and the rule of whole 16-bit samples, while 28,800,002 is even, so only the limit can turn it
  // down.
  for (const auto& c : cases) {
    auto built = wav(std::string(c.pcm, '\x01'));
    if (c.wav == 0) {
      ASSERT_FALSE(built.ok()) << c.pcm;
      EXPECT_EQ(built.error().code, NativeError::Code::InvalidArgument);
      EXPECT_EQ(built.error().message, kInvalidPcm);
    } else {
      ASSERT_TRUE(built.ok()) << c.pcm;
      EXPECT_EQ(built->size(), c.wav) << c.pcm;
    }
  }
}

TEST(NarrationWav, HeaderFieldsFollowTheDataLength) {
  const std::string pcm = tone(1000);
  const std::string built = *wav(pcm);
  EXPECT_EQ(built.substr(0, 4), "RIFF");
  // The RIFF size leaves out the tag and the field itself: 44 + 1000 - 8 = 1036.
  EXPECT_EQ(u32_at(built, 4), 1036u);
  EXPECT_EQ(built.substr(8, 4), "WAVE");
  EXPECT_EQ(built.substr(12, 4), "fmt ");
  EXPECT_EQ(u32_at(built, 16), 16u);
  EXPECT_EQ(u16_at(built, 20), 1u);
  EXPECT_EQ(u16_at(built, 22), 1u);
  EXPECT_EQ(u32_at(built, 24), 24000u);
  // Bytes per second follow from the other fields: 24000 samples of one channel at 2 bytes each.
  // The 2 at offset 32 is the size of one such frame.
  EXPECT_EQ(u32_at(built, 28), 48000u);
  EXPECT_EQ(u16_at(built, 32), 2u);
  EXPECT_EQ(u16_at(built, 34), 16u);
  EXPECT_EQ(built.substr(36, 4), "data");
  EXPECT_EQ(u32_at(built, 40), 1000u);
  EXPECT_EQ(built.substr(44), pcm);
}

TEST(NarrationWav, AcceptsOnlyTheCanonicalLayout) {
  const std::string pcm = tone(200);
  const std::string canonical = *wav(pcm);
  // Each call edits a fresh copy, so a case differs from the accepted file only by its own change.
  auto with = [&](auto change) {
    std::string bytes = canonical;
    change(bytes);
    return bytes;
  };
  // The explicit length 12 is needed because the literal holds NUL bytes; without it the string
  // would end after the \x04.
  std::string list_chunk = canonical.substr(0, 36) + std::string("LIST\x04\0\0\0INFO", 12) + canonical.substr(36);
  // The RIFF size is brought up to date (256 - 8 = 248), so the extra chunk is the only thing left
  // to refuse.
  put_u32(list_chunk, 4, static_cast<std::uint32_t>(list_chunk.size() - 8));
  struct Case {
    const char* what;
    std::string bytes;
    // Which message comes back is part of the check. Data of odd length gives kInvalidPcm even
    // where the header disagrees with it (245 bytes, 201 of them data), but the 45-byte file, with
    // a single data byte, is below the smallest layout of 46 and counts as damaged.
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"canonical", canonical, nullptr},
      {"smallest", *wav("ab"), nullptr},
      {"45 bytes", canonical.substr(0, 45), kDamaged},
      {"header only", canonical.substr(0, 44), kDamaged},
      {"odd data with a canonical header", with([](std::string& b) {
         // 47 bytes are the header and 3 of data, and the sizes 39 and 3 agree with that, so the
         // odd length alone causes the refusal.
         b.resize(47);
         put_u32(b, 4, 39);
         put_u32(b, 40, 3);
       }),
       kInvalidPcm},
      {"44.1 kHz", with([](std::string& b) { put_u32(b, 24, 44100); }), kDamaged},
      {"stereo", with([](std::string& b) { b[22] = 2; }), kDamaged},
      {"8-bit", with([](std::string& b) { b[34] = 8; }), kDamaged},
      {"float format", with([](std::string& b) { b[20] = 3; }), kDamaged},
      {"RIFF size one too large", with([](std::string& b) { put_u32(b, 4, u32_at(b, 4) + 1); }), kDamaged},
      {"data size one too small", with([](std::string& b) { put_u32(b, 40, u32_at(b, 40) - 2); }), kDamaged},
      {"a LIST chunk before data", list_chunk, kDamaged},
      {"a byte after the data", canonical + '\0', kInvalidPcm},
      {"two bytes after the data", canonical + std::string(2, '\0'), kDamaged},
      {"RIFX", with([](std::string& b) { b[3] = 'X'; }), kDamaged},
  };
  for (const auto& c : cases) {
    auto accepted = pcm_from_wav(c.bytes);
    if (!c.error) {
      ASSERT_TRUE(accepted.ok()) << c.what << ": " << accepted.error().message;
      EXPECT_EQ(*accepted, c.bytes.substr(44)) << c.what;
    } else {
      ASSERT_FALSE(accepted.ok()) << c.what;
      EXPECT_EQ(accepted.error().message, c.error) << c.what;
    }
  }
}

TEST(NarrationWav, SizeBoundsOfStoredFiles) {
  const std::string longest = *wav(std::string(narration::kMaxPcmBytes, '\x02'));
  auto accepted = pcm_from_wav(longest);
  ASSERT_TRUE(accepted.ok());
  EXPECT_EQ(accepted->size(), narration::kMaxPcmBytes);
  // Ten minutes and one sample, with every header field matching its length.
  std::string over = longest + std::string(2, '\x02');
  // Both sizes are patched after the two bytes are added; otherwise a mismatch in the header could
  // cause the refusal and hide a missing upper bound.
  put_u32(over, 4, static_cast<std::uint32_t>(over.size() - 8));
  put_u32(over, 40, static_cast<std::uint32_t>(over.size() - 44));
  auto refused = pcm_from_wav(over);
  ASSERT_FALSE(refused.ok());
  // The builder calls PCM of this length invalid, while a stored file of this length is reported
  // as damaged.
  EXPECT_EQ(refused.error().message, kDamaged);
}

// Python's wave module writes the same canonical header for 24 kHz mono
// 16-bit audio, reads ours back, and writes the variants the check refuses.
constexpr const char* kPeer = R"(
import sys, wave
folder = sys.argv[1]
pcm = open(folder + '/tone.pcm', 'rb').read()
for name, channels, width, rate in [('canonical', 1, 2, 24000), ('rate44100', 1, 2, 44100),
                                    ('stereo', 2, 2, 24000), ('eight-bit', 1, 1, 24000)]:
    with wave.open(folder + '/' + name + '.wav', 'wb') as w:
        w.setnchannels(channels); w.setsampwidth(width); w.setframerate(rate); w.writeframes(pcm)
with wave.open(folder + '/ours.wav', 'rb') as r:
    frames = r.readframes(r.getnframes())
    print(r.getnchannels(), r.getsampwidth(), r.getframerate(), r.getnframes(), frames == pcm)
)";

TEST(NarrationWav, PythonWaveIsAPeer) {
  test::TempDir dir;
  const std::string pcm = tone(4800);
  test::write_file(dir / "tone.pcm", pcm);
  // Both inputs must be on disk before the script runs, since it opens them by these names.
  test::write_file(dir / "ours.wav", *wav(pcm));
  auto run = test::run_bounded({"python3", "-c", kPeer, dir.path().string()});
  ASSERT_TRUE(run.started);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  // 4800 bytes at 2 bytes a frame are 2400 frames; True says that Python got back exactly the PCM
  // it read from tone.pcm.
  EXPECT_EQ(run.out, "1 2 24000 2400 True\n");

  EXPECT_EQ(test::read_file(dir / "canonical.wav"), *wav(pcm));
  EXPECT_EQ(*pcm_from_wav(test::read_file(dir / "canonical.wav")), pcm);
  for (const char* variant : {"rate44100.wav", "stereo.wav", "eight-bit.wav"}) {
    auto refused = pcm_from_wav(test::read_file(dir / variant));
    ASSERT_FALSE(refused.ok()) << variant;
    EXPECT_EQ(refused.error().message, kDamaged) << variant;
  }
}

// SoX, an independent writer and reader of WAV files: its file for raw
// 24 kHz mono 16-bit audio is byte for byte ours, it reads ours back as that
// audio, and the variants it makes (another rate or channel count, a float
// or 24-bit layout with their extra chunks) are refused.
TEST(NarrationWav, SoxIsAPeer) {
  test::TempDir dir;
  const std::string pcm = tone(4800);
  const std::string raw = (dir / "tone.pcm").string();
  test::write_file(dir / "tone.pcm", pcm);
  test::write_file(dir / "ours.wav", *wav(pcm));
  auto sox_from_raw = [&](const std::string& name, std::vector<std::string> output) {
    // SoX applies format options to the next file named, so these describe the headerless input
    // and `output` the file to write. -D turns dithering off, which could otherwise alter samples
    // when the format changes.
    std::vector<std::string> args = {"sox", "-D", "-V1", "-t", "raw", "-r", "24000", "-e", "signed-integer",
                                     "-b", "16", "-c", "1", "-L", raw};
    args.insert(args.end(), output.begin(), output.end());
    args.push_back((dir / name).string());
    auto run = test::run_bounded(args);
    // A lambda that returns a value cannot use ASSERT, so a failed run is recorded here and the
    // file is read all the same.
    EXPECT_EQ(run.exit_code, 0) << name << ": " << run.out;
    return test::read_file(dir / name);
  };

  const std::string theirs = sox_from_raw("canonical.wav", {});
  EXPECT_EQ(theirs, *wav(pcm));
  auto accepted = pcm_from_wav(theirs);
  ASSERT_TRUE(accepted.ok()) << accepted.error().message;
  EXPECT_EQ(*accepted, pcm);

  struct Read {
    const char* option;
    const char* answer;
  } reads[] = {{"-t", "wav\n"}, {"-r", "24000\n"}, {"-c", "1\n"}, {"-b", "16\n"},
               {"-s", "2400\n"}, {"-e", "Signed Integer PCM\n"}};
  for (const auto& r : reads) {
    auto run = test::run_bounded({"soxi", r.option, (dir / "ours.wav").string()});
    EXPECT_EQ(run.exit_code, 0) << r.option;
    EXPECT_EQ(run.out, r.answer) << r.option;
  }
  // No output format is given: SoX carries over that of the input, so the raw bytes can be
  // compared directly.
  auto decoded = test::run_bounded({"sox", "-V1", (dir / "ours.wav").string(), "-t", "raw",
                                    (dir / "decoded.pcm").string()});
  ASSERT_EQ(decoded.exit_code, 0) << decoded.out;
  EXPECT_EQ(test::read_file(dir / "decoded.pcm"), pcm);

  struct Variant {
    const char* name;
    std::vector<std::string> output;
  } variants[] = {
      {"rate44100.wav", {"-r", "44100"}},
      {"stereo.wav", {"-c", "2"}},
      {"float.wav", {"-e", "floating-point", "-b", "32"}},
      {"24-bit.wav", {"-b", "24"}},
      {"8-bit.wav", {"-e", "unsigned-integer", "-b", "8"}},
  };
  // These variants keep an even number of data bytes (8-bit: 2400 samples, 2400 bytes), so the
  // refusal expected is that of the layout and not that of odd PCM.
  for (const auto& v : variants) {
    auto refused = pcm_from_wav(sox_from_raw(v.name, v.output));
    ASSERT_FALSE(refused.ok()) << v.name;
    EXPECT_EQ(refused.error().message, kDamaged) << v.name;
  }
}

}  // namespace
}  // namespace velmar

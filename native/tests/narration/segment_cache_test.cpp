// The segment cache: the key's exact text and digest, what changes it, and
// the cache files on a real narration folder.
#include <gtest/gtest.h>

#include "narration/asset_files.hpp"
#include "narration/segment_cache.hpp"
#include "narration/segment_key.hpp"
#include "narration/wav.hpp"
#include "support/bounded_child.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using namespace narration;

// These tests follow a segment from its settings and text to a cache key, and from that key to a
// WAV file in the narration folder. The key is a SHA-256 digest of a compact JSON array, so the
// exact text of that array is pinned first, then its escaping, then the fields that alter it. The
// cache tests reuse the same example key with a real folder, which must be created before anything
// can be stored or looked up.
const SegmentSource kExample{Provider::Grok, "grok-tts", "eve", "en", "natural", "Hi \"you\""};

TEST(NarrationSegmentKey, TheWorkedExample) {
  EXPECT_EQ(segment_key_text(kExample), R"(["grok-pcm-24000/v1","grok-tts","eve","en","natural","Hi \"you\""])");
  // The same digest as Python's hashlib over the same text.
  auto peer = test::run_bounded({"python3", "-c",
                                 "import hashlib,sys; print(hashlib.sha256(sys.argv[1].encode()).hexdigest())",
                                 segment_key_text(kExample)});
  ASSERT_EQ(peer.exit_code, 0);
  // Python's print ends its output with a newline, so one is added to our digest before comparing.
  EXPECT_EQ(segment_key(kExample) + "\n", peer.out);
  EXPECT_EQ(segment_key(kExample), "dab5482151d68c90b8514ed44a1fa7778549990ab921dec91421ced0e69cc46a");
}

TEST(NarrationSegmentKey, EscapesOnlyWhatTheKeyFixes) {
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"a\nb", R"("a\nb")"},
      {"a\tb", R"("a\tb")"},
      {"\b\f\r", R"("\b\f\r")"},
      {std::string("\x1f\x01", 2), R"("\u001f\u0001")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"\"q\"", R"("\"q\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a/b", R"("a/b")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xe2\x80\x93", "\"caf\xc3\xa9 \xe2\x80\x93\""},
  };
  for (const auto& c : cases) {
    SegmentSource source{Provider::Gemini, "m", "v", "en", "s", c.text};
    EXPECT_EQ(segment_key_text(source), R"(["gemini-l16-24000/v1","m","v","en","s",)" + c.written + "]") << c.written;
  }
}

TEST(NarrationSegmentKey, EverySettingButTitlesChangesIt) {
  EXPECT_EQ(cache_tag(Provider::Gemini), "gemini-l16-24000/v1");
  EXPECT_EQ(cache_tag(Provider::Grok), "grok-pcm-24000/v1");
  EXPECT_EQ(cache_tag(Provider::OpenAI), "openai-pcm-24000/chunks-v1");
  const std::string base = segment_key(kExample);
  // A SHA-256 digest is 32 bytes, written here as 64 hex digits.
  EXPECT_EQ(base.size(), 64u);
  auto with = [](auto change) {
    SegmentSource s = kExample;
    change(s);
    return segment_key(s);
  };
  const std::string changed[] = {
      with([](SegmentSource& s) { s.provider = Provider::OpenAI; }),
      with([](SegmentSource& s) { s.provider = Provider::Gemini; }),
      with([](SegmentSource& s) { s.model = "grok-tts-2"; }),
      with([](SegmentSource& s) { s.voice = "Eve"; }),
      with([](SegmentSource& s) { s.language = "en-GB"; }),
      with([](SegmentSource& s) { s.style = "natural "; }),
      with([](SegmentSource& s) { s.text = "Hi \"you\"!"; }),
      // The split between fields counts, not only their joined text.
      with([](SegmentSource& s) {
        // Without escaping, this voice would be written as "eve","en" and pass for two fields.
        // Escaped quotes keep it a single one.
        s.voice = "eve\",\"en";
        s.language = "";
      }),
  };
  for (const auto& key : changed) EXPECT_NE(key, base);
  // An unchanged copy gives the base key again, so the differences above come from the edits and
  // not from the helper.
  EXPECT_EQ(with([](SegmentSource&) {}), base);
}

class NarrationSegmentCache : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(owner_path, "# Plan\n");
    owner = open_parent_by_path(owner_path).value();
  }
  // The paths below are built from this directory in their initialisers, and members are
  // initialised in declaration order, so it has to come first.
  test::TempDir dir;
  fs::path owner_path = dir / "plan.md";
  GrantedPath owner;
  fs::path audio = dir / "plan" / "Audio";
  std::string key = segment_key(kExample);
};

TEST_F(NarrationSegmentCache, StoredOnceThenTakenFromTheCache) {
  // Lookups never create the folder the job makes when it starts.
  auto before = cached_segment(owner, key);
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error().message, "Managed narration folder is missing.");
  EXPECT_FALSE(fs::exists(dir / "plan"));

  ASSERT_TRUE(directory(owner, true).ok());
  auto absent = cached_segment(owner, key);
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());

  // At 48,000 bytes a second, 480 bytes is 10 ms of audio, or 240 whole samples.
  const std::string pcm(480, '\x11');
  ASSERT_TRUE(store_segment(owner, key, pcm).ok());
  EXPECT_EQ(test::names_in(audio), std::vector<std::string>{key + ".wav"});
  EXPECT_EQ(test::read_file(audio / (key + ".wav")), *wav(pcm));
  auto hit = cached_segment(owner, key);
  ASSERT_TRUE(hit.ok());
  ASSERT_TRUE(hit->has_value());
  // The first star opens the result and the second the optional inside it. A hit returns the bare
  // samples without the WAV header stored on disk.
  EXPECT_EQ(**hit, pcm);

  // The first writer wins: a second store checks the file and keeps it.
  ASSERT_TRUE(store_segment(owner, key, std::string(960, '\x22')).ok());
  EXPECT_EQ(test::read_file(audio / (key + ".wav")), *wav(pcm));

  // Three bytes cannot be whole 16-bit samples. The key is a new one, so no existing entry can
  // answer first, and the unchanged file count shows nothing was left behind.
  auto refused = store_segment(owner, segment_key({Provider::Gemini, "m", "v", "en", "s", "odd"}), "abc");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "Narration must be valid mono PCM, at most ten minutes.");
  EXPECT_EQ(test::names_in(audio).size(), 1u);
}

TEST_F(NarrationSegmentCache, ADamagedEntryKeepsFailingAndStaysInPlace) {
  ASSERT_TRUE(directory(owner, true).ok());
  std::string damaged = *wav(std::string(480, '\x11'));
  // Offset 24 is the low byte of the little-endian sample rate: 24,000 is 0x5DC0, and this makes
  // it 0x5D44, or 23,876.
  damaged[24] = '\x44';  // another sample rate
  test::write_file(audio / (key + ".wav"), damaged);
  // The second round shows that neither a failed lookup nor a failed store removed or replaced the
  // entry, even though the store brought good audio.
  for (int round = 0; round < 2; ++round) {
    auto lookup = cached_segment(owner, key);
    ASSERT_FALSE(lookup.ok());
    EXPECT_EQ(lookup.error().message, "Saved narration is damaged or unsupported.");
    auto store = store_segment(owner, key, std::string(480, '\x11'));
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error().message, "Saved narration is damaged or unsupported.");
  }
  EXPECT_EQ(test::read_file(audio / (key + ".wav")), damaged);

  // A link in its place is looked at but never read through.
  fs::remove(audio / (key + ".wav"));
  test::write_file(dir / "elsewhere.wav", *wav("ab"));
  fs::create_symlink(dir / "elsewhere.wav", audio / (key + ".wav"));
  auto linked = cached_segment(owner, key);
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().operation, "Open file");
  auto dangling_target = dir / "elsewhere.wav";
  fs::remove(dangling_target);
  // A dangling link reads as no entry for the look; the create then refuses it.
  auto miss = cached_segment(owner, key);
  ASSERT_TRUE(miss.ok());
  EXPECT_FALSE(miss->has_value());
  auto store = store_segment(owner, key, "ab");
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.error().operation, "Create narration without overwriting");
  // The refused store must not have written through the link, which would have created its target.
  EXPECT_FALSE(fs::exists(dangling_target));
}

}  // namespace
}  // namespace velmar

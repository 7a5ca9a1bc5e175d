// Differential tests against Debian's cbor2, run as a child process: random
// values of the subset written by us must be byte-equal to cbor2's
// canonical encoding and read back by cbor2, and cbor2's canonical output of
// its own random values must read back through our typed reads and
// re-encode to the same bytes.
#include <random>

#include <gtest/gtest.h>

#include "cbor/cbor_peer.hpp"
#include "cbor/item.hpp"
#include "support/utf8.hpp"

namespace velmar::test {
namespace {

constexpr int kValues = 400;

class RandomItems {
 public:
  explicit RandomItems(std::uint64_t seed) : rng_(seed) {}

  // Arrays are the default case and are drawn only while depth is below 3, so at most three arrays
  // nest and the recursion ends: items at depth 3 are numbers, strings or null.
  Item value(int depth = 0) {
    switch (pick(depth < 3 ? 5 : 4)) {
      case 0: return u(number());
      case 1: {
        std::string data(length(), '\0');
        for (auto& c : data) c = static_cast<char>(pick(256));
        return b(data);
      }
      case 2: {
        std::string text;
        // A scalar takes one to four bytes, so a quarter of the drawn length keeps the text within
        // it: 256 gives 64 scalars, 64 to 256 bytes.
        for (std::size_t n = length() / 4; n > 0; --n) append_utf8(text, scalar());
        return t(text);
      }
      case 3: return null();
      default: {
        static constexpr std::size_t counts[] = {0, 1, 15, 23, 24, 25};
        const std::size_t count = pick(2) ? counts[pick(6)] : pick(8);
        Item out = a({});
        for (std::size_t i = 0; i < count; ++i) out.items.push_back(value(depth + 1));
        return out;
      }
    }
  }

 private:
  // Plain modulo on the engine, whose output the standard fixes, gives the same values for a seed
  // with every library; the standard distributions do not promise that.
  std::uint64_t pick(std::uint64_t n) { return rng_() % n; }

  std::uint64_t number() {
    // Mostly pairs around the points where a head grows: 23 fits in the first byte and 24 needs
    // one more, 255 and 256 part one byte from two, and so on.
    static constexpr std::uint64_t edges[] = {0, 1, 23, 24, 255, 256, 65535, 65536, 4294967295u, 4294967296u,
                                              18446744073709551615u};
    if (pick(5) < 2) return edges[pick(std::size(edges))];
    static constexpr int widths[] = {5, 8, 16, 32, 64};
    const int width = widths[pick(5)];
    // Width 64 takes the number whole, because shifting a 64-bit one by 64 is undefined.
    return width == 64 ? rng_() : rng_() & ((std::uint64_t{1} << width) - 1);
  }

  std::size_t length() {
    // Besides the head boundaries, these hold 16, 32 and 64, the byte-string sizes for which
    // read_as uses its fixed-size reads, and their neighbours, which it reads with a limit.
    static constexpr std::size_t edges[] = {0, 1, 15, 16, 17, 23, 24, 31, 32, 64, 255, 256};
    return pick(5) < 3 ? edges[pick(std::size(edges))] : pick(1200);
  }

  char32_t scalar() {
    switch (pick(4)) {
      case 0: return static_cast<char32_t>(pick(0x80));
      case 1: return static_cast<char32_t>(0x80 + pick(0x800 - 0x80));
      case 2: {
        // Draws from 0x800 to 0xF7FF and moves the upper part past the surrogates, which UTF-8
        // cannot carry: 0xD800 becomes 0xE000 and 0xF7FF becomes 0xFFFF.
        const auto c = static_cast<char32_t>(0x800 + pick(0x10000 - 0x800 - 0x800));
        return c >= 0xD800 ? c + 0x800 : c;
      }
      default: return static_cast<char32_t>(0x10000 + pick(0x110000 - 0x10000));
    }
  }

  std::mt19937_64 rng_;
};

TEST(CanonicalPeer, OurEncodingIsCbor2sCanonicalEncoding) {
  RandomItems random(0x5eed'c0de);
  std::vector<Item> values;
  std::string input;
  for (int i = 0; i < kValues; ++i) {
    values.push_back(random.value());
    // One value per line, hex and JSON parted by a tab. Random text may itself hold tabs and
    // newlines, but dump escapes them, so they cannot break the framing.
    input += hex(encoded(values.back())) + "\t" + to_json(values.back()).dump() + "\n";
  }
  const auto verdicts = run_cbor_peer({"check"}, input);
  ASSERT_EQ(verdicts.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(verdicts[i], "ok") << "value " << i << ": " << to_json(values[i]).dump().substr(0, 300) << "\nours "
                                 << hex(encoded(values[i])).substr(0, 300);
}

TEST(CanonicalPeer, Cbor2sCanonicalEncodingReadsBackAndReencodes) {
  const auto lines = run_cbor_peer({"make", "20240611", std::to_string(kValues)}, "");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kValues));
  for (const auto& line : lines) {
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    const std::string bytes = unhex(line.substr(0, tab));
    const Item expected = from_json(nlohmann::json::parse(line.substr(tab + 1)));
    // The expected value only supplies the layout for the reads; the contents come from the bytes,
    // so the comparison below is a real check.
    const auto got = decoded_as(bytes, expected);
    ASSERT_TRUE(got.ok()) << "failure " << static_cast<int>(got.error()) << " on " << line.substr(0, 300);
    EXPECT_EQ(got.value(), expected) << line.substr(0, 300);
    EXPECT_EQ(encoded(got.value()), bytes) << line.substr(0, 300);
  }
}

}  // namespace
}  // namespace velmar::test

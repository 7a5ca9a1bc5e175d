// Differential tests against Debian's cbor2, run as a child process: random
// values of the subset written by us must be byte-equal to cbor2's
// canonical encoding and read back by cbor2, and cbor2's canonical output of
// its own random values must read back through our typed reads and
// re-encode to the same bytes.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "cbor/item.hpp"
#include "support/child_exit.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/utf8.hpp"
#include "test_paths.hpp"

extern char** environ;

namespace velmar::test {
namespace {

constexpr int kValues = 400;

// Debian's interpreter, which has the python3-cbor2 package.
constexpr const char* kPython = "/usr/bin/python3";

// The peer's stdout lines for `input` on its stdin; a failure when it did
// not finish cleanly within its bound.
std::vector<std::string> run_peer(const std::vector<std::string>& args, std::string_view input) {
  TempDir dir;
  const std::string in = (dir.path() / "in").string(), out = (dir.path() / "out").string();
  write_file(in, input);
  const std::string script = std::string(source_dir()) + "/tests/cbor/cbor_peer.py";
  std::vector<std::string> argv = {kPython, script};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kPython, &actions, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "could not start " << kPython;
    return {};
  }
  const auto status = wait_for_child(pid, std::chrono::seconds(60));
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    ADD_FAILURE() << "the cbor2 peer failed or did not finish within 60 s (is python3-cbor2 installed?)";
    return {};
  }
  std::vector<std::string> lines;
  std::istringstream text(read_file(out));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

class RandomItems {
 public:
  explicit RandomItems(std::uint64_t seed) : rng_(seed) {}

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
  std::uint64_t pick(std::uint64_t n) { return rng_() % n; }

  std::uint64_t number() {
    static constexpr std::uint64_t edges[] = {0, 1, 23, 24, 255, 256, 65535, 65536, 4294967295u, 4294967296u,
                                              18446744073709551615u};
    if (pick(5) < 2) return edges[pick(std::size(edges))];
    static constexpr int widths[] = {5, 8, 16, 32, 64};
    const int width = widths[pick(5)];
    return width == 64 ? rng_() : rng_() & ((std::uint64_t{1} << width) - 1);
  }

  std::size_t length() {
    static constexpr std::size_t edges[] = {0, 1, 15, 16, 17, 23, 24, 31, 32, 64, 255, 256};
    return pick(5) < 3 ? edges[pick(std::size(edges))] : pick(1200);
  }

  char32_t scalar() {
    switch (pick(4)) {
      case 0: return static_cast<char32_t>(pick(0x80));
      case 1: return static_cast<char32_t>(0x80 + pick(0x800 - 0x80));
      case 2: {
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
    input += hex(encoded(values.back())) + "\t" + to_json(values.back()).dump() + "\n";
  }
  const auto verdicts = run_peer({"check"}, input);
  ASSERT_EQ(verdicts.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(verdicts[i], "ok") << "value " << i << ": " << to_json(values[i]).dump().substr(0, 300) << "\nours "
                                 << hex(encoded(values[i])).substr(0, 300);
}

TEST(CanonicalPeer, Cbor2sCanonicalEncodingReadsBackAndReencodes) {
  const auto lines = run_peer({"make", "20240611", std::to_string(kValues)}, "");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kValues));
  for (const auto& line : lines) {
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    const std::string bytes = unhex(line.substr(0, tab));
    const Item expected = from_json(nlohmann::json::parse(line.substr(tab + 1)));
    const auto got = decoded_as(bytes, expected);
    ASSERT_TRUE(got.ok()) << "failure " << static_cast<int>(got.error()) << " on " << line.substr(0, 300);
    EXPECT_EQ(got.value(), expected) << line.substr(0, 300);
    EXPECT_EQ(encoded(got.value()), bytes) << line.substr(0, 300);
  }
}

}  // namespace
}  // namespace velmar::test

// Encoding and decoding a value shaped like a package's signed context (an
// array of 15 items: two small numbers, six 16-byte identifiers, two
// numbers, a 32-byte commitment and a millisecond time), in the fixed
// layout a receiver reads. The goal is at most 2 µs for each.
#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "cbor/decoder.hpp"
#include "cbor/encoder.hpp"

using namespace velmar;

namespace {

constexpr int kRounds = 200000;
constexpr double kGoalUs = 2.0;

std::string identifier(unsigned char seed) { return std::string(16, static_cast<char>(seed)); }

std::string encode_context() {
  canonical::Encoder e;
  e.reserve(160);
  e.head(canonical::kArray, 15);
  e.head(canonical::kUnsigned, 1);
  e.head(canonical::kUnsigned, 1);
  for (unsigned char id = 1; id <= 6; ++id) e.bytes(identifier(id));
  e.head(canonical::kUnsigned, 3);
  e.head(canonical::kUnsigned, 1'718'000'000'000);
  e.bytes(std::string(32, '\x5a'));
  e.head(canonical::kUnsigned, 1'720'592'000'000);
  // Three spare slots, as the later fields of a context would fill them.
  e.head(canonical::kUnsigned, 0);
  e.head(canonical::kUnsigned, 0);
  e.bytes(identifier(7));
  return e.take();
}

bool decode_context(std::string_view bytes, std::uint64_t& sink) {
  canonical::Decoder d(bytes);
  auto count = d.value(canonical::kArray);
  if (!count || *count != 15) return false;
  for (int i = 0; i < 2; ++i) {
    auto n = d.value(canonical::kUnsigned);
    if (!n) return false;
    sink += *n;
  }
  for (int i = 0; i < 6; ++i) {
    auto id = d.fixed_bytes<16>();
    if (!id) return false;
    sink += (*id)[0];
  }
  for (int i = 0; i < 2; ++i) {
    auto n = d.value(canonical::kUnsigned);
    if (!n) return false;
    sink += *n;
  }
  auto commitment = d.fixed_bytes<32>();
  if (!commitment) return false;
  for (int i = 0; i < 3; ++i) {
    auto n = d.value(canonical::kUnsigned);
    if (!n) return false;
    sink += *n;
  }
  auto last = d.fixed_bytes<16>();
  return last && d.at_end();
}

template <class F>
double per_call_us(F&& call) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) call();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

}  // namespace

int main() {
  std::size_t size = 0;
  const double encode_us = per_call_us([&] { size += encode_context().size(); });
  const std::string context = encode_context();
  std::uint64_t sink = 0;
  bool all_read = true;
  const double decode_us = per_call_us([&] { all_read &= decode_context(context, sink); });
  const bool met = encode_us <= kGoalUs && decode_us <= kGoalUs;
  std::printf("cbor context (%zu bytes): encode %.3f us, decode %.3f us (goal <= %.1f us each: %s)\n", context.size(),
              encode_us, decode_us, kGoalUs, met ? "met" : "missed");
  // Printed so that the timed work cannot be optimised away.
  std::fprintf(stderr, "%zu %llu\n", size, static_cast<unsigned long long>(sink));
  if (!all_read) {
    std::fprintf(stderr, "cbor bench: the context did not read back\n");
    return 1;
  }
  return 0;
}

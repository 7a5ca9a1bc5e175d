// The trust record's decode of a full 64-pair record (its checksum, every
// pair's key check, the canonical re-encoding) beside bare C loops of
// libsodium over the same record: one SHA-256 of its body with 64 Ed25519
// signature verifications (one per pair, over its 81 bytes), and the bare
// form of the work the decode must do (the SHA-256 and 64 small-order key
// checks). Then admitted reads from 8 threads at once beside a writer
// enrolling pairs into a store bound to its record (keyring items in memory
// as the suites keep them, the real lock file): every read's latency
// against the 5 s bound, and the stored record checked for a lost update.
// Ratios are printed, never asserted.
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_timing.hpp"
#include "trust/native_reads.hpp"
#include "trust/now_ms.hpp"
#include "trust/trust_fixture.hpp"
#include "trust/trust_record.hpp"

using namespace velmar;
using namespace velmar::trust;
using namespace velmar::trust::fixture;

namespace {

constexpr int kRuns = 201;
constexpr int kReaders = 8;
constexpr int kReadsEach = 40;

[[noreturn]] void give_up(const char* why) {
  std::fprintf(stderr, "trust bench: %s\n", why);
  std::exit(1);
}

std::uint64_t expiry() { return peer::now_ms() + 30ull * 24 * 3600 * 1000; }

// The bare key check: [8]P by three additions, which decompress P.
bool bare_key_check(const unsigned char* key) {
  unsigned char a[32], b[32];
  static const unsigned char identity[32] = {1};
  return crypto_core_ed25519_add(a, key, key) == 0 && crypto_core_ed25519_add(b, a, a) == 0 &&
         crypto_core_ed25519_add(a, b, b) == 0 && std::memcmp(a, identity, 32) != 0;
}

void record_bench() {
  // The local pair and 63 other devices, each with a key pair of its own.
  const LocalTrustScope scope = local_scope();
  std::vector<SigningKey> keys;
  Seed own{};
  own.fill(1);  // the fixture's local key
  keys.push_back(*SigningKey::from_seed(own));
  Ledger ledger;
  ledger.pairs[scope.pair_key()] = PairEntry{scope.public_key, 1, expiry(), scope.pair_key(), false};
  for (std::uint8_t n = 0; n < max_pairs - 1; ++n) {
    Seed seed{};
    seed.fill(static_cast<std::uint8_t>(n + 2));
    keys.push_back(*SigningKey::from_seed(seed));
    const TrustScope key{scope.environment, scope.company, uuid(0x55), uuid(0x66, n)};
    ledger.pairs[key] = PairEntry{keys.back().public_key(), 1, expiry(), key, false};
  }
  auto encoded = encode(scope, uuid(0x77), 9, digest(std::vector<std::uint8_t>{1}), ledger);
  if (!encoded || encoded->size() != record_length(max_pairs, 0)) give_up("the record did not encode");
  const std::vector<std::uint8_t> record = std::move(encoded).value();
  if (decode(scope, record)->ledger != ledger) give_up("the record did not decode");

  // Per pair, in record order: its key and a signature over its 81 bytes.
  struct Signed {
    PublicKey key;
    Signature signature;
    const std::uint8_t* entry;
  };
  std::map<PublicKey, const SigningKey*> by_key;
  for (const auto& k : keys) by_key[k.public_key()] = &k;
  std::vector<Signed> signed_pairs;
  for (std::size_t i = 0; i < max_pairs; ++i) {
    const std::uint8_t* entry = record.data() + 146 + i * pair_entry_bytes;
    PublicKey key;
    std::copy_n(entry + 32, 32, key.begin());
    signed_pairs.push_back({key, by_key.at(key)->sign({entry, pair_entry_bytes}), entry});
  }
  const std::size_t body = record.size() - 32;

  volatile bool sink = true;
  const auto ours = [&] { sink = decode(scope, record).ok(); };
  const auto bare_verify = [&] {
    unsigned char sum[32];
    crypto_hash_sha256(sum, record.data(), body);
    bool good = std::memcmp(sum, record.data() + body, 32) == 0;
    for (const auto& p : signed_pairs)
      good &= crypto_sign_verify_detached(p.signature.data(), p.entry, pair_entry_bytes, p.key.data()) == 0;
    sink = good;
  };
  const auto bare_keys = [&] {
    unsigned char sum[32];
    crypto_hash_sha256(sum, record.data(), body);
    bool good = std::memcmp(sum, record.data() + body, 32) == 0;
    for (const auto& p : signed_pairs) good &= bare_key_check(p.key.data());
    sink = good;
  };
  ours();
  bare_verify();
  if (!sink) give_up("the bare verification refused the record");
  const auto [ours_a, verify_ms] = bench::paired_median_ms(kRuns, ours, bare_verify);
  const auto [ours_b, keys_ms] = bench::paired_median_ms(kRuns, ours, bare_keys);

  std::printf("a %zu-byte record of %zu pairs, median of %d\n", record.size(), max_pairs, kRuns);
  const auto row = [](const char* what, double a, const char* peer, double b) {
    std::printf("%-28s %8.3f ms   %-44s %8.3f ms   ratio %.2f\n", what, a, peer, b, a / b);
  };
  row("decode (verify) the record", ours_a, "C: sha256 + 64 crypto_sign_verify_detached", verify_ms);
  row("decode (verify) the record", ours_b, "C: sha256 + 64 small-order key checks", keys_ms);
}

void admitted_reads_bench() {
  auto records = std::make_shared<MemoryRecords>();
  LockDir dir;
  auto storage = std::make_shared<LocalStore>(records, dir.path);
  auto shared = std::make_shared<SharedTrustStore>();
  auto opened = TrustStore::open_native(storage, local_scope());
  if (!opened) give_up("the store did not open");
  shared->store = std::move(opened).value();
  if (!shared->store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(0), expiry(), peer::now_ms()))
    give_up("the first pair did not enroll");

  // Every pair the record can still take, enrolled while the readers read.
  constexpr int kWrites = static_cast<int>(max_pairs) - 2;
  std::atomic<int> started{0};
  std::vector<std::vector<double>> latencies(kReaders);
  std::vector<std::map<ChatErrorKind, int>> refusals(kReaders);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r)
    readers.emplace_back([&, r] {
      ++started;
      while (started.load() < kReaders + 1) std::this_thread::yield();
      for (int i = 0; i < kReadsEach; ++i) {
        Result<TrustRead, ChatError> read = fail(ChatError{ChatErrorKind::Closed});
        latencies[r].push_back(
            bench::time_ms([&] { read = admitted_authorization(shared, kProd, company, local_device_ref(), true); }));
        if (!read) ++refusals[r][read.error().kind];
      }
    });
  std::vector<double> writes;
  ++started;
  while (started.load() < kReaders + 1) std::this_thread::yield();
  for (int n = 1; n <= kWrites; ++n)
    writes.push_back(bench::time_ms([&] {
      std::lock_guard hold(shared->mutex);
      if (!shared->store.enroll_verified_pair(kProd, company, local_device_ref(),
                                              peer_device(static_cast<std::uint8_t>(n)), expiry(), peer::now_ms()))
        give_up("a pair did not enroll");
    }));
  for (auto& t : readers) t.join();

  std::vector<double> all;
  std::map<ChatErrorKind, int> refused;
  for (int r = 0; r < kReaders; ++r) {
    all.insert(all.end(), latencies[r].begin(), latencies[r].end());
    for (auto [kind, count] : refusals[r]) refused[kind] += count;
  }
  auto stored = storage->read(local_scope());
  if (!stored || !stored->has_value()) give_up("nothing is stored");
  const auto decoded = decode(local_scope(), **stored);
  const bool kept = decoded && decoded->ledger.pairs.size() == 2u + kWrites && decoded->revision == 1u + kWrites;
  // The same check on the same store with nothing around it, one at a time.
  const double bare = bench::median([&] {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i)
      ms.push_back(bench::time_ms([&] {
        std::lock_guard hold(shared->mutex);
        (void)shared->store.authorize_local_identity(kProd, company, local_device_ref(), peer::now_ms());
      }));
    return ms;
  }());

  std::printf("%d admitted reads from %d threads beside %d enrolments (bound %lld s)\n", kReaders * kReadsEach,
              kReaders, kWrites, static_cast<long long>(kReadDeadline.count()));
  std::printf("  read latency: median %.3f ms, worst %.3f ms; the check alone under the mutex %.4f ms\n",
              bench::median(all), *std::max_element(all.begin(), all.end()), bare);
  std::printf("  enrolment (record written through the lock file): median %.3f ms, worst %.3f ms\n",
              bench::median(writes), *std::max_element(writes.begin(), writes.end()));
  int refused_all = 0;
  for (auto [kind, count] : refused) refused_all += count;
  const int changed = refused[ChatErrorKind::VerificationChanged], busy = refused[ChatErrorKind::Busy],
            expired = refused[ChatErrorKind::Expired];
  std::printf("  answered %d; refused: %d changed under the read, %d busy, %d expired, %d other\n",
              static_cast<int>(all.size()) - refused_all, changed, busy, expired, refused_all - changed - busy - expired);
  for (auto [kind, count] : refused)
    std::printf("    %d × \"%s\"\n", count, std::string(ChatError{kind}.message()).c_str());
  const bool open = [&] {
    std::lock_guard hold(shared->mutex);
    return shared->store.check_read_memory().ok();
  }();
  std::printf("  the store afterwards: %s\n", open ? "open" : "closed");
  std::printf("  stored record: %zu pairs at revision %llu, %s\n", decoded ? decoded->ledger.pairs.size() : 0,
              decoded ? static_cast<unsigned long long>(decoded->revision) : 0ull,
              kept ? "no update lost" : "AN UPDATE WAS LOST");
}

}  // namespace

int main() {
  if (sodium_init() < 0) return 1;
  record_bench();
  admitted_reads_bench();
  return 0;
}

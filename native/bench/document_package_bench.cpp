// Sealing a 1 MiB document to 100 age recipients (99 devices and the
// recovery recipient) beside Debian's `age -r` ×100 encrypting the same bytes
// to the same recipients, and opening it as the last device beside `age -d`
// with that device's identity. Ours is the whole package step (envelope
// fill, encryption, context and signature; on opening the rebuilt context,
// signature, strict header, decryption and envelope check); the peer's
// figure includes its process start and file I/O. Ratios are printed, never
// asserted.
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_peers.hpp"
#include "bench_timing.hpp"
#include "document_crypto/package.hpp"
#include "support/system_temp_dir.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace velmar;
using namespace velmar::document_crypto;

namespace {

constexpr int kRuns = 11;
constexpr std::size_t kDevices = 99;

Uuid random_v4() {
  Uuid id;
  randombytes_buf(id.data(), id.size());
  id[6] = (id[6] & 0x0F) | 0x40;
  id[8] = (id[8] & 0x3F) | 0x80;
  return id;
}

DocumentSecret device(const Uuid& company) {
  std::array<unsigned char, 32> seed;
  randombytes_buf(seed.data(), seed.size());
  return std::move(
             DocumentSecret::from_custodian(1, company, random_v4(), random_v4(), age::X25519Identity::generate(), seed))
      .value();
}

void write(const fs::path& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main() {
  if (sodium_init() < 0) return 1;
  const Uuid company = random_v4();
  std::vector<DocumentSecret> devices;
  std::vector<DocumentPublic> recipients;
  for (std::size_t i = 0; i < kDevices; ++i) {
    devices.push_back(device(company));
    recipients.push_back(devices.back().public_part());
  }
  const auto recovery = age::X25519Identity::generate();
  const std::string recovery_text = age::recipient_text(recovery.recipient());
  const DocumentSecret& writer = devices.front();
  const DocumentSecret& reader = devices.back();

  Context context;
  randombytes_buf(context.grant_commitment.data(), context.grant_commitment.size());
  context.company_id = company;
  context.document_id = random_v4();
  context.transfer_id = random_v4();
  context.creator_user_id = context.writer_user_id = writer.user_id();
  context.writer_device_id = writer.device_id();
  context.revision = context.package_revision = 1;
  context.expires_ms = 1'900'000'000'000;
  context.environment = 1;

  std::string content(kMaxContent, '\0');
  randombytes_buf(content.data(), content.size());

  const fs::path dir = fs::path(system_temp_dir()) / ("velmar-package-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  write(dir / "plain", content);
  write(dir / "reader.txt", std::string(reader.identity().text().view()) + "\n");
  std::vector<std::string> age_seal = {"age", "-e", "-o", (dir / "sealed.age").string()};
  age_seal.insert(age_seal.end(), {"-r", recovery_text});
  for (const auto& r : recipients) age_seal.insert(age_seal.end(), {"-r", r.recipient});
  age_seal.push_back((dir / "plain").string());

  std::string package;
  const auto [seal_ours, seal_age] = bench::paired_median_ms(
      kRuns, [&] { package = seal(context, "notes.md", content, recipients, recovery_text, writer).value(); },
      [&] { bench::spawn_quiet(age_seal); });

  const std::string ciphertext(verify(package, context, writer.public_part()).value());
  write(dir / "ours.age", ciphertext);
  const std::vector<std::string> age_open = {"age", "-d", "-i", (dir / "reader.txt").string(), "-o",
                                             (dir / "opened").string(), (dir / "ours.age").string()};
  const auto [open_ours, open_age] = bench::paired_median_ms(
      kRuns, [&] { (void)open(package, context, writer.public_part(), reader, reader.user_id()).value(); },
      [&] { bench::spawn_quiet(age_open); });

  std::printf("1 MiB, %zu age recipients, median of %d\n", kDevices + 1, kRuns);
  bench::report("seal a package", seal_ours, "age -r x100", seal_age);
  bench::report("open a package as the last device", open_ours, "age -d", open_age);
  fs::remove_all(dir);
  return 0;
}

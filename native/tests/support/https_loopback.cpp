/*
 * Runs one loopback TLS server for a whole test suite and gives the tests addresses and clients to
 * reach it with. Suite setup creates the server, plants the outsider certificate and registers the
 * trusted one, all before a test can ask for a client. Each test first checks that the server came
 * up, and suite teardown destroys it.
 */
#include "support/https_loopback.hpp"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <cstdio>

#include "support/tls.hpp"

namespace velmar::test {
namespace {

// Puts `pem` where OpenSSL's default verify paths look: the file named by
// SSL_CERT_FILE, and under its subject-hash name in SSL_CERT_DIR (which is
// searched lazily, at verification time, so it is seen however early the
// TLS configuration was built).
void plant_in_system_store(const std::string& pem, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(cert, nullptr);
  char hashed[16];
  // OpenSSL finds a certificate in a directory by its subject hash in eight hex digits plus a
  // sequence number: hash 0x1a2b3c gives "001a2b3c.0".
  std::snprintf(hashed, sizeof hashed, "%08lx.0", X509_subject_name_hash(cert));
  X509_free(cert);
  for (const auto& name : {std::string("bundle.pem"), std::string(hashed)}) {
    std::FILE* out = std::fopen((dir / name).c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(pem.c_str(), out);
    std::fclose(out);
  }
  setenv("SSL_CERT_FILE", (dir / "bundle.pem").c_str(), 1);
  setenv("SSL_CERT_DIR", dir.c_str(), 1);
}

}  // namespace

std::unique_ptr<TlsTestServer> HttpsLoopback::server_;

void HttpsLoopback::SetUpTestSuite() {
  server_ = std::make_unique<TlsTestServer>();
  // server_ stays set here, so SetUp can still read its port and fail each test with a message.
  if (!server_->running()) return;
  plant_in_system_store(server_->outsider_ca_pem(), server_->dir() / "system-store");
  auto added = tls::add_test_anchor_pem(server_->trusted_ca_pem());
  ASSERT_TRUE(added.ok()) << added.error();
}

void HttpsLoopback::TearDownTestSuite() { server_.reset(); }

void HttpsLoopback::SetUp() { ASSERT_NE(server_->silent_port, 0) << "the loopback server is not running"; }

std::string HttpsLoopback::url(std::uint16_t port, std::string_view path, std::string_view host) {
  return "https://" + std::string(host) + ":" + std::to_string(port) + std::string(path);
}

HttpClient HttpsLoopback::client(std::optional<Millis> connect, std::optional<Millis> overall,
                                 std::optional<Millis> stall) {
  auto built = tls::http_client_builder()
                   .user_agent("VelmarTest/1")
                   .connect_timeout(connect)
                   .overall_timeout(overall)
                   .stall_timeout(stall)
                   .build();
  // ASSERT_TRUE would not compile here, as it returns without a value.
  EXPECT_TRUE(built.ok());
  return std::move(built).value();
}

}  // namespace velmar::test

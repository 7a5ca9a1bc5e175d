#pragma once
// One CA and one fake cloud server for a suite, and clients that trust that
// CA through their constructor (never through the process's trust store).
#include <gtest/gtest.h>

#include <memory>

#include "cloud/fake_cloud.hpp"
#include "cloud/test_pki.hpp"
#include "support/http_client.hpp"
#include "support/tls.hpp"

namespace velmar::test {

class CloudFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = std::make_unique<TestPki>();
    if (!pki_->ready()) return;
    auto trusting = tls::client_config_trusting(pki_->ca_pem());
    ASSERT_TRUE(trusting.ok()) << trusting.error();
    tls_ = std::move(trusting).value();
    server_ = std::make_unique<FakeCloud>(pki_->server());
  }
  static void TearDownTestSuite() {
    server_.reset();
    tls_.reset();
    pki_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(server_) << "the fake cloud server is not running";
    server_->script({});
    seen_before_ = server_->seen().size();
  }

  // Short timeouts: the product's 10 s and 30 s are asserted by the shared
  // clients' own test.
  static HttpClient http(Millis overall = Millis(5'000)) {
    auto built = HttpClientBuilder(*tls_)
                     .user_agent("Velmar/0.3.1")
                     .connect_timeout(Millis(5'000))
                     .overall_timeout(overall)
                     .build();
    EXPECT_TRUE(built.ok());
    return std::move(built).value();
  }

  static FakeCloud& server() { return *server_; }
  static const TestPki& pki() { return *pki_; }
  std::vector<SeenRequest> seen_now() const {
    auto all = server_->seen();
    return {all.begin() + static_cast<std::ptrdiff_t>(seen_before_), all.end()};
  }

 private:
  static inline std::unique_ptr<TestPki> pki_;
  static inline std::shared_ptr<boost::asio::ssl::context> tls_;
  static inline std::unique_ptr<FakeCloud> server_;
  std::size_t seen_before_ = 0;
};

}  // namespace velmar::test

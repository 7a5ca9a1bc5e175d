#pragma once
// A cloud service the test hooks may point the app at, so the end-to-end
// tests reach the company routes of a loopback server: a lease issuer that
// exchanges the stored credential there, and the company routes' client.
// The product leaves it empty: this build configures no cloud service.
#include <functional>
#include <memory>
#include <optional>

#include "cloud_account/cloud_state.hpp"
#include "company_account/company_account.hpp"

namespace velmar::app {

struct CloudServiceForTests {
  std::shared_ptr<cloud::token::LeaseIssuer> issuer;
  std::function<Result<company_account::Client, NativeError>()> company_client;
  // Called once the cloud state exists: the issuer reads its credential.
  std::function<void(const std::shared_ptr<cloud::CloudState>&)> attach;
};

using CloudServiceSource = std::optional<CloudServiceForTests> (*)(const cloud::CloudStateParts& parts);
extern constinit CloudServiceSource cloud_service_for_tests;

}  // namespace velmar::app

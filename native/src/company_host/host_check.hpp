#pragma once
// Checks that the host's current selection is still the one a caller
// captured: the same attachment generation and chat session slot, the same
// shared keys, lease and deadline still good. The selection job polls
// `check_pending`; its waiter confirms a receipt with `check_receipt`.
#include <boost/asio/awaitable.hpp>

#include <memory>

#include "company_host/company_host.hpp"

namespace velmar::company_host {

// The longest a re-authorisation of a captured selection may take.
inline constexpr std::chrono::seconds kAuthorizationLimit{5};

class HostCheck {
 public:
  // The captured selection still stands; never does input or output.
  Result<Ok, NativeError> check() const;
  // The pair and the keys are authorised again, the selection re-checked
  // every 25 ms meanwhile, all within 5 s; when that fails while the
  // selection is still the captured one, its chat peers are suspended.
  boost::asio::awaitable<Result<Ok, NativeError>> authorize() const;

  const Uuid& generation() const { return generation_; }
  const Uuid& session_id() const { return session_id_; }
  const Uuid& company() const { return company_; }

 private:
  friend class CompanyHost;
  static boost::asio::awaitable<Result<Ok, NativeError>> authorize_work(HostCheck check);
  void suspend_if_current() const;

  Uuid generation_{};
  Uuid session_id_{};
  Uuid company_{};
  Uuid user_{};
  company_directory::LoadCredential load_credential_;
  std::weak_ptr<CompanyHost> host_;
  std::shared_ptr<const cloud::TokenLease> lease_;
  std::shared_ptr<const TryGate::Permit> permit_;
  CompanyKeys keys_;
  Environment environment_ = Environment::production;
  // Where the host reads and waits; kept so a check outlives nothing it uses.
  HostClocks clocks_;
  boost::asio::thread_pool* blocking_ = nullptr;
};

// `job_id` is still the host's pending job under `generation`, whose lease
// and deadline still hold.
Result<Ok, NativeError> check_pending(const std::weak_ptr<CompanyHost>& host, const Uuid& job_id,
                                      const Uuid& generation);

}  // namespace velmar::company_host

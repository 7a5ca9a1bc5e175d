#pragma once
// The process's one owner of the company account: the company routes'
// client, the selected company's verified directory, device setup and
// document setup, and the slot that lets one account request run at a time.
// Sign-out and a reload of the account screen reset all of it through
// `CompanyResets`.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "cloud_account/account_resets.hpp"
#include "company_device/device_setup.hpp"
#include "company_device/document_setup.hpp"
#include "company_directory/company_client.hpp"
#include "company_directory/verified_directory.hpp"
#include "document_crypto/ledger_storage.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "trust/trust_storage.hpp"

namespace velmar::company_account {

using Client = std::shared_ptr<const company_directory::CompanyDirectoryClient>;

struct CompanyAccountParts {
  // The company routes' client; this build configures none, so the
  // product's answers the unavailable error.
  std::function<Result<Client, NativeError>()> client;
  std::shared_ptr<company_device::DeviceSetup> devices;
  std::shared_ptr<company_device::DocumentSetup> documents;
  // Where the chat trust records and the document ledgers are kept.
  std::shared_ptr<trust::ProtectedStore> chat_trust;
  std::shared_ptr<document_crypto::ProtectedStore> document_trust;
};

// The client of this build: none is configured.
std::function<Result<Client, NativeError>()> configured_client();

class CompanyAccount {
 public:
  explicit CompanyAccount(CompanyAccountParts parts) : parts_(std::move(parts)) {}
  CompanyAccount(const CompanyAccount&) = delete;
  CompanyAccount& operator=(const CompanyAccount&) = delete;

  // Held while one request runs; the next one is refused until it goes.
  class Running {
   public:
    explicit Running(std::shared_ptr<std::atomic<bool>> slot) : slot_(std::move(slot)) {}
    Running(Running&&) noexcept = default;
    ~Running() {
      if (slot_) *slot_ = false;
    }

   private:
    std::shared_ptr<std::atomic<bool>> slot_;
  };
  // Busy "Company account" while another request runs.
  Result<Running, NativeError> begin();

  // The selection's generation now; `still(generation)` fails with the
  // sign-in-again error once it moved on.
  std::uint64_t generation() const;
  Result<Ok, NativeError> still(std::uint64_t generation) const;
  // Keeps `directory` as the selected company's unless the selection moved
  // on since `generation`.
  Result<Ok, NativeError> keep(std::uint64_t generation, company_directory::VerifiedCompanyDirectory directory);
  // The kept directory when it is `company`'s.
  std::optional<company_directory::VerifiedCompanyDirectory> selected(const trust::Uuid& company) const;
  std::optional<company_directory::VerifiedCompanyDirectory> selected() const;
  // Forgets the selection and makes every running request's answer stale.
  void invalidate() noexcept;

  Result<Client, NativeError> client() const { return parts_.client(); }
  const std::shared_ptr<company_device::DeviceSetup>& devices() const { return parts_.devices; }
  const std::shared_ptr<company_device::DocumentSetup>& documents() const { return parts_.documents; }
  const CompanyAccountParts& parts() const { return parts_; }

 private:
  CompanyAccountParts parts_;
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
  mutable std::mutex lock_;
  std::uint64_t generation_ = 0;
  std::optional<company_directory::VerifiedCompanyDirectory> selected_;
};

// The resets of sign-out and of the account screen's reload: the company
// account, device setup and document setup of the account joined later
// (`join`), the cloud state's own session actions and identities.
class CompanyResets final : public cloud::AccountResets {
 public:
  // Called once both exist; until then they reset nothing.
  void join(cloud::CloudState& cloud, std::weak_ptr<CompanyAccount> account);

  void company_mailbox() override {}
  void company_account() override;
  void device_setup() override;
  void document_setup() override;
  void chat_port() override {}
  void session_actions() override;
  void identities() override;

 private:
  std::shared_ptr<CompanyAccount> account() const;

  mutable std::mutex lock_;
  std::shared_ptr<cloud::AccountResets> cloud_;
  std::weak_ptr<CompanyAccount> account_;
};

}  // namespace velmar::company_account

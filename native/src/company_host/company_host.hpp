#pragma once
// The one place in the process that knows which company the user works in
// and whether that is still trustworthy: the attachment of a verified
// account (a lease with a deadline of at most ten minutes and a generation
// naming this state), the selected company with its verified directory and
// authorised chat keys, and the chat session it is installed into. All of
// it is dropped when the lease expires, its signed-in lifetime ends, the
// deadline passes, the host is invalidated or a newer lease is attached;
// when only the directory lapses the chat peers are suspended instead.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cloud/auth_lifetime.hpp"
#include "cloud/token_lease.hpp"
#include "company_directory/company_client.hpp"
#include "company_directory/verified_directory.hpp"
#include "company_host/chat_session.hpp"
#include "company_host/company_keys.hpp"
#include "company_host/host_clocks.hpp"
#include "company_host/try_gate.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "trust/account_directory.hpp"

namespace velmar::company_host {

// The longest an attachment stands, whatever the lease's own lifetime.
inline constexpr std::chrono::seconds kAttachmentLimit{600};
// Selection jobs, and host checks, that may exist at once.
inline constexpr int kSelectionPermits = 2;
inline constexpr int kAuthorizationPermits = 2;

// Shared by the host's job slot, the running job and its handle; written
// under the host's lock, read by the job's waiter without it.
struct JobFlag {
  std::atomic<bool> cancelled{false};
  std::atomic<bool> finished{false};
};

// The selected company.
struct Active {
  company_directory::VerifiedCompanyDirectory directory;
  CompanyKeys keys;
  company_directory::LoadCredential load_credential;
  ChatSessionId session_id{};
  bool suspended = false;
};

struct CompanyPerson {
  std::string name;
  Uuid user{};
  trust::MemberRole role = trust::MemberRole::member;
};

// The current selection as the account interface shows it.
struct CompanyProjection {
  std::vector<CompanyPerson> people;  // active members, in directory order
  std::vector<Uuid> peers;            // always empty: the host knows no peers
  Uuid company{};
  Uuid generation{};
  Uuid user{};
};

// A selection job as the host registered it.
struct JobTicket {
  std::shared_ptr<JobFlag> flag;
  Uuid id{};
  Uuid generation{};
};

class CompanyHost : public std::enable_shared_from_this<CompanyHost> {
 public:
  using DirectoryClient = std::shared_ptr<const company_directory::CompanyDirectoryClient>;
  using Lease = std::shared_ptr<const cloud::TokenLease>;
  // Installs the selection into the chat session (with the host's lock
  // held), its verified credential ending at `expires_at_ms` (Unix
  // milliseconds), and answers the id the session gave it.
  using Install =
      std::function<Result<ChatSessionId, NativeError>(ChatSessionControl& chat, std::uint64_t expires_at_ms)>;

  // The host with nothing attached, and its expiry task started (only
  // when no thread can be had is the task missing: the host then still
  // clears on every check, at its own calls).
  static std::shared_ptr<CompanyHost> create(DirectoryClient directory_client, std::shared_ptr<ChatSessionControl> chat,
                                             HostClocks clocks);
  ~CompanyHost();
  CompanyHost(const CompanyHost&) = delete;
  CompanyHost& operator=(const CompanyHost&) = delete;

  // Attaches the lease of the current request, replacing an attachment only
  // for a strictly newer lease; a refusal leaves the previous one as it was.
  Result<Ok, NativeError> attach_verified_account(Lease lease);
  Result<CompanyProjection, NativeError> projection();
  // Clears everything; works on a poisoned state too.
  void invalidate() noexcept;

  // Permits of the two gates, only tried.
  Result<TryGate::Permit, NativeError> try_selection_permit();
  Result<TryGate::Permit, NativeError> try_authorization_permit();
  // Registers a new selection job under the current attachment, cancelling
  // the one it replaces.
  Result<JobTicket, NativeError> open_job();
  // Makes `active` the selection if the job is still the slot's, not
  // cancelled, and its attachment's generation unchanged; `install` runs
  // first and its error is returned. A new generation is drawn.
  Result<Ok, NativeError> commit(const JobTicket& job, company_directory::VerifiedCompanyDirectory directory,
                                 CompanyKeys keys, company_directory::LoadCredential load_credential,
                                 const Install& install);

  // Clears when the lease or deadline has ended; suspends the chat peers
  // once when only the directory lapsed.
  void expire_membership();

  // The client the selection job fetches the company's directory through.
  const DirectoryClient& directory_client() const { return directory_client_; }

 private:
  class Revoker;
  struct Current {
    std::optional<Active> active;
    std::chrono::steady_clock::time_point deadline;
    Lease lease;
    std::shared_ptr<Revoker> revoker;
    Uuid generation{};
    std::uint64_t expires_at_ms = 0;
  };
  struct JobSlot {
    std::shared_ptr<JobFlag> flag;
    Uuid id{};
  };
  struct State {
    std::optional<Current> current;
    std::optional<JobSlot> job;
  };
  // The single-value change channel: only the expiry task receives.
  struct Changes {
    std::mutex lock;
    std::condition_variable changed;
    std::uint64_t version = 0;
    bool closed = false;
    void send();
    void close();
  };

  CompanyHost(DirectoryClient directory_client, std::shared_ptr<ChatSessionControl> chat, HostClocks clocks);
  static void run_expiry(std::weak_ptr<CompanyHost> host, std::shared_ptr<Changes> changes,
                         std::shared_ptr<WaitClock> waits);
  // The clearing step, with the state lock held.
  void clear();
  // Until the next moment the expiry rule must look again.
  WaitClock::duration next_wait();
  bool ended(const Current& current) const;
  void revoke_lifetime(const cloud::AuthLifetime& lifetime) noexcept;

  std::shared_ptr<ChatSessionControl> chat_;
  DirectoryClient directory_client_;
  HostClocks clocks_;
  std::shared_ptr<TryGate> selection_gate_;
  std::shared_ptr<TryGate> authorization_gate_;
  std::shared_ptr<Changes> changes_;
  std::mutex lock_;
  bool poisoned_ = false;
  State state_;
};

}  // namespace velmar::company_host

#pragma once
// The one place in the process that knows which company the user works in
// and whether that is still trustworthy: the attachment of a verified
// account (a lease with a deadline of at most ten minutes and a generation
// naming this state), the selected company with its verified directory and
// authorised chat keys, and the chat session it is installed into. All of
// it is dropped when the lease expires, its signed-in lifetime ends, the
// deadline passes, the host is invalidated or a newer lease is attached;
// when only the directory lapses the chat peers are suspended instead.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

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
#include "company_host/company_keys.hpp"
#include "company_host/host_clocks.hpp"
#include "company_host/try_gate.hpp"
#include "company_host/watched_work.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "trust/account_directory.hpp"
#include "trust/chat_session.hpp"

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
  Uuid session_id{};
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

// What a committed selection established.
struct CompanyReceipt {
  Uuid company{};
  Uuid generation{};
};

// Where the host's tasks run: the shared task workers, and the blocking
// pool that ledger reads use.
struct HostRuntime {
  boost::asio::any_io_executor tasks;
  boost::asio::thread_pool* blocking = nullptr;
};

class CompanyJob;
class HostCheck;

class CompanyHost : public std::enable_shared_from_this<CompanyHost> {
 public:
  using DirectoryClient = std::shared_ptr<const company_directory::CompanyDirectoryClient>;
  using Lease = std::shared_ptr<const cloud::TokenLease>;
  // The host with nothing attached, and its expiry task started (only
  // when no thread can be had is the task missing: the host then still
  // clears on every check, at its own calls).
  static std::shared_ptr<CompanyHost> create(DirectoryClient directory_client, HostRuntime runtime,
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

  // Starts a selection job for `company` under the current attachment,
  // cancelling the one it replaces; never waits for it. Busy "Company
  // selection" while two jobs still run.
  Result<CompanyJob, NativeError> select(const Uuid& company, CompanyKeys keys,
                                         company_directory::LoadCredential load_credential);
  // A check of the current selection, holding one of the two
  // authorization permits while it lives.
  Result<HostCheck, NativeError> capture_current();
  // The receipt names what `captured` still finds, and its keys are
  // authorised again.
  static boost::asio::awaitable<Result<Ok, NativeError>> check_receipt(CompanyReceipt receipt,
                                                                       Result<HostCheck, NativeError> captured);

  // Clears when the lease or deadline has ended; suspends the chat peers
  // once when only the directory lapsed.
  void expire_membership();

  // The community chat session the selection is installed into.
  const std::shared_ptr<trust::NativeChatSession>& chat() const { return chat_; }

 private:
  friend class CompanyJob;
  friend class HostCheck;
  friend Result<Ok, NativeError> check_pending(const std::weak_ptr<CompanyHost>& host, const Uuid& job_id,
                                               const Uuid& generation);
  class Revoker;
  struct Job;
  struct Current {
    std::optional<Active> active;
    std::chrono::steady_clock::time_point deadline;
    Lease lease;
    std::shared_ptr<Revoker> revoker;
    Uuid generation{};
    std::uint64_t expires_at_ms = 0;
    // The chat session's epoch for installs under this attachment.
    std::uint64_t epoch = 0;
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

  CompanyHost(DirectoryClient directory_client, HostRuntime runtime, HostClocks clocks);
  static boost::asio::awaitable<void> run_job(std::shared_ptr<Job> job);
  static boost::asio::awaitable<Result<CompanyReceipt, NativeError>> job_body(std::shared_ptr<Job> job);
  // Makes the job's directory and keys the selection, in the host and the
  // chat session, if the job is still the host's current one.
  Result<CompanyReceipt, NativeError> commit(const Uuid& job_id, const Uuid& generation,
                                             const std::optional<Uuid>& previous,
                                             company_directory::VerifiedCompanyDirectory directory, CompanyKeys keys,
                                             const trust::TrustRead& read,
                                             company_directory::LoadCredential load_credential);
  static void run_expiry(std::weak_ptr<CompanyHost> host, std::shared_ptr<Changes> changes,
                         std::shared_ptr<WaitClock> waits);
  // The clearing step, with the state lock held.
  void clear();
  // Until the next moment the expiry rule must look again.
  WaitClock::duration next_wait();
  bool ended(const Current& current) const;
  void revoke_lifetime(const cloud::AuthLifetime& lifetime) noexcept;

  DirectoryClient directory_client_;
  HostRuntime runtime_;
  HostClocks clocks_;
  std::shared_ptr<trust::NativeChatSession> chat_;
  std::shared_ptr<TryGate> selection_gate_;
  std::shared_ptr<TryGate> authorization_gate_;
  std::shared_ptr<Changes> changes_;
  std::mutex lock_;
  bool poisoned_ = false;
  // The last attachment's chat epoch: the chat session refuses an epoch it
  // has seen, even after a clear, and one lease may be attached again after
  // every clear, so the epochs count attachments rather than leases.
  std::uint64_t attachments_ = 0;
  State state_;
};

}  // namespace velmar::company_host

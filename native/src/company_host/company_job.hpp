#pragma once
// The caller's handle on one selection job: it waits for the job's one
// outcome and confirms the committed receipt against the host; dropping it
// before the job finished cancels the job.
#include <boost/asio/awaitable.hpp>

#include <memory>
#include <variant>

#include "cloud/watch_channel.hpp"
#include "company_host/company_host.hpp"

namespace velmar::company_host {

// The longest a selection job runs.
inline constexpr std::chrono::seconds kSelectionLimit{5};

// How a job failed: any error (reported as sign in again), or it ran out
// of time or crashed (reported as unavailable).
enum class Failure { Account, Unavailable };

using JobOutcome = std::variant<CompanyReceipt, Failure>;

class CompanyJob {
 public:
  CompanyJob(CompanyJob&& other) noexcept;
  CompanyJob& operator=(CompanyJob&&) = delete;
  ~CompanyJob();

  // The receipt once the job committed and the host still confirms it;
  // consumes the handle.
  static boost::asio::awaitable<Result<CompanyReceipt, NativeError>> wait(CompanyJob job);

  const std::shared_ptr<JobFlag>& flag() const { return flag_; }

 private:
  friend class CompanyHost;
  CompanyJob(std::shared_ptr<cloud::WatchChannel<JobOutcome>> result, std::shared_ptr<JobFlag> flag,
             std::weak_ptr<CompanyHost> host, std::shared_ptr<const cloud::TokenLease> lease, Uuid id,
             HostClocks clocks)
      : result_(std::move(result)),
        flag_(std::move(flag)),
        host_(std::move(host)),
        lease_(std::move(lease)),
        id_(id),
        clocks_(std::move(clocks)) {}

  std::shared_ptr<cloud::WatchChannel<JobOutcome>> result_;
  std::shared_ptr<JobFlag> flag_;
  std::weak_ptr<CompanyHost> host_;
  std::shared_ptr<const cloud::TokenLease> lease_;
  Uuid id_{};
  HostClocks clocks_;
};

}  // namespace velmar::company_host

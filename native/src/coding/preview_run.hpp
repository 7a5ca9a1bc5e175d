#pragma once
// One preview of a workspace from its registration to its end: the lease of
// the workspace's server slot, and the worker that watches the server once
// a second and records its course on the workspace.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "coding/coding_state.hpp"
#include "sandbox/preview.hpp"

namespace velmar::coding {

inline constexpr std::chrono::seconds kReadyWithin{30};
inline constexpr std::chrono::seconds kPreviewLife{3600};
inline constexpr std::chrono::seconds kPreviewPass{1};

// Holds the workspace's `server` slot. Dropping it frees the slot when it
// still holds this flag, and ends a receipt still "starting" as "stopped"
// (flag raised) or "failed".
class PreviewLease {
 public:
  PreviewLease(WorkspaceHandle workspace, CodingFlag flag, CodingWake wake)
      : workspace_(std::move(workspace)), flag_(std::move(flag)), wake_(std::move(wake)) {}
  PreviewLease(PreviewLease&&) noexcept = default;
  PreviewLease(const PreviewLease&) = delete;
  PreviewLease& operator=(const PreviewLease&) = delete;
  PreviewLease& operator=(PreviewLease&&) = delete;
  ~PreviewLease();

  const WorkspaceHandle& workspace() const { return workspace_; }
  const CodingFlag& flag() const { return flag_; }
  const CodingWake& wake() const { return wake_; }
  // Records the final state of receipt `id` and frees the slot in one step,
  // so a new preview may start as soon as this one shows as ended.
  void finish(const std::string& id, const char* status, std::string output);

 private:
  WorkspaceHandle workspace_;
  CodingFlag flag_;
  CodingWake wake_;
};

// Takes the server slot and records a "starting" receipt for `port`.
// busy "Coding workspace preview" while a run, a check or a preview holds
// the workspace.
Result<std::pair<PreviewLease, PreviewReceipt>, NativeError> register_preview(const WorkspaceHandle& workspace,
                                                                              std::uint16_t port);

// The worker's body: a pass a second until the server ends, is not ready
// within 30 s, is stopped or has lived an hour; then the sandbox is stopped
// (nothing of it is left) and the final state recorded before the slot is
// freed.
void supervise(std::unique_ptr<sandbox::Preview> preview, PreviewLease lease, std::string id,
               std::shared_ptr<WaitClock> clock);

}  // namespace velmar::coding

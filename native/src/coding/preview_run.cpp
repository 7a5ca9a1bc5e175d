/*
 * Runs a preview's life on its workspace. register_preview() fills the server slot and stores a
 * "starting" receipt, supervise() probes the server and updates that receipt, and finish() writes
 * the last state and clears the slot. Receipts are matched by id and slots by flag pointer, so a
 * late worker cannot change a newer preview. The workspace lock is taken before stop_lock
 * throughout.
 */
#include "coding/preview_run.hpp"

#include "coding/preview_probe.hpp"
#include "support/utf8.hpp"

namespace velmar::coding {

namespace {

// Writes the receipt `id` if it is still the workspace's latest.
void record(SharedWorkspace& workspace, const std::string& id, const char* status, std::string output) {
  std::lock_guard held(workspace.lock);
  auto& preview = workspace.state.preview;
  if (!preview || preview->id != id) return;
  preview->status = status;
  preview->output = std::move(output);
}

}  // namespace

PreviewLease::~PreviewLease() {
  if (!workspace_) return;
  std::lock_guard held(workspace_->lock);
  Workspace& w = workspace_->state;
  // Another flag in the slot belongs to a later preview, so both slot and receipt are left alone.
  if (w.server != flag_) return;
  {
    std::lock_guard stopping(workspace_->stop_lock);
    w.server.reset();
    w.server_wake.reset();
  }
  if (w.preview && w.preview->status == "starting") w.preview->status = flag_->load() ? "stopped" : "failed";
}

void PreviewLease::finish(const std::string& id, const char* status, std::string output) {
  if (!workspace_) return;
  {
    std::lock_guard held(workspace_->lock);
    Workspace& w = workspace_->state;
    if (w.preview && w.preview->id == id) {
      w.preview->status = status;
      w.preview->output = std::move(output);
    }
    if (w.server == flag_) {
      std::lock_guard stopping(workspace_->stop_lock);
      w.server.reset();
      w.server_wake.reset();
    }
  }
  // Done after the guard's block has ended, since dropping the last handle under the lock could
  // destroy a mutex still held. The empty handle also turns the destructor and a second finish()
  // into no-ops.
  workspace_.reset();
}

Result<std::pair<PreviewLease, PreviewReceipt>, NativeError> register_preview(const WorkspaceHandle& workspace,
                                                                              std::uint16_t port) {
  std::lock_guard held(workspace->lock);
  Workspace& w = workspace->state;
  if (w.lease || w.server) return fail(NativeError::busy("Coding workspace preview"));
  VELMAR_TRY(auto id, nonce());
  PreviewReceipt receipt{std::move(id), "starting", "http://127.0.0.1:" + std::to_string(port), ""};
  // The slot, the lease and the stop signal all share this flag, so raising it through one is seen
  // by the others.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto wake = std::make_shared<sandbox::StopSignal>(flag);
  {
    std::lock_guard stopping(workspace->stop_lock);
    w.server = flag;
    w.server_wake = wake;
  }
  w.preview = receipt;
  return std::pair{PreviewLease(workspace, std::move(flag), std::move(wake)), std::move(receipt)};
}

void supervise(std::unique_ptr<sandbox::Preview> preview, PreviewLease lease, std::string id,
               std::shared_ptr<WaitClock> clock) {
  const auto start = clock->now();
  bool was_ready = false;
  const char* final_status = "failed";
  for (;;) {
    const bool ended = preview->ended();
    const bool ready_now = !ended && probe_ready(preview->port());
    const auto elapsed = clock->now() - start;
    // Reaching the life limit counts as a stop, so a preview ended after 3600 s shows "stopped",
    // not "failed".
    const bool stop = lease.flag()->load() || elapsed >= kPreviewLife;
    was_ready = was_ready || ready_now;
    // One good probe lifts the 30 s limit for good. A server ready at 10 s that misses a probe at
    // 40 s goes back to "starting" but is not given up.
    const bool give_up = ended || (!was_ready && elapsed > kReadyWithin);
    if (stop || give_up) {
      // A stop wins when both hold, for example when the server ends just as it is asked to stop.
      final_status = stop ? "stopped" : "failed";
      break;
    }
    record(*lease.workspace(), id, ready_now ? "ready" : "starting", lossy_utf8(preview->output()));
    // Waiting on the signal's descriptor lets a stop cut the one-second pause short. With no
    // descriptor the poll watches nothing and only waits.
    pollfd wake{lease.wake()->fd(), POLLIN, 0};
    (void)clock->poll(&wake, wake.fd < 0 ? 0 : 1, clock->now() + kPreviewPass);
  }
  // The sandbox is gone before the last state shows, so "stopped" means
  // that nothing of the server is left and the port is free. A stop that
  // could not see it gone (or any other failure of the run) is "failed"
  // with the reason, even when asked for.
  auto outcome = preview->stop();
  preview.reset();
  if (outcome) {
    lease.finish(id, final_status, lossy_utf8(outcome->output));
  } else {
    lease.finish(id, "failed", outcome.error().text());
  }
}

}  // namespace velmar::coding

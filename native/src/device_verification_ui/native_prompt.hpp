#pragma once
// One decision put before the user on a native sheet. Only one request
// exists at a time in the process; its outcome comes back once, and
// dropping the prompt closes its sheet.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "device_verification_ui/dialog_content.hpp"
#include "device_verification_ui/sheet_host.hpp"
#include "support/wait_clock.hpp"

namespace velmar::device_verification_ui {

struct NativeUiApproval {
  std::uint8_t kind = 0;
  ItemId id{};
  CodeBytes code{};
};

struct NativeUiOutcome {
  enum class Kind { Approved, Cancelled, Failed };
  Kind kind = Kind::Failed;
  std::optional<NativeUiApproval> approval;  // with Approved only

  static NativeUiOutcome approved(NativeUiApproval a) { return {Kind::Approved, a}; }
  static NativeUiOutcome cancelled() { return {Kind::Cancelled, std::nullopt}; }
  static NativeUiOutcome failed() { return {Kind::Failed, std::nullopt}; }
};

struct UiState;
struct OutcomeChannel;

class NativePrompt {
 public:
  // Registers the request and asks the main thread to show the sheet. Fails
  // with `busy` while another request exists, and with `unavailable` when
  // the text holds a NUL, the ids ran out or the main thread is out of reach.
  static Result<NativePrompt, NativeError> start(std::shared_ptr<SheetHost> host, NativeDialogContent content);

  NativePrompt(NativePrompt&& other) noexcept;
  NativePrompt& operator=(NativePrompt&&) = delete;
  NativePrompt(const NativePrompt&) = delete;
  ~NativePrompt();

  // Waits at most two minutes for the answer; Failed when the time runs out
  // or the channel closes. The sheet is closed on return.
  NativeUiOutcome wait(WaitClock& clock) &&;
  NativeUiOutcome wait() && { return std::move(*this).wait(*steady_wait_clock()); }
  // The same, closing the sheet from this side once `cancel` is set or the
  // two minutes have passed; the answer is then Cancelled.
  NativeUiOutcome wait_owned(const std::shared_ptr<std::atomic<bool>>& cancel, WaitClock& clock) &&;
  NativeUiOutcome wait_owned(const std::shared_ptr<std::atomic<bool>>& cancel) && {
    return std::move(*this).wait_owned(cancel, *steady_wait_clock());
  }

  std::uint64_t request() const { return request_; }

 private:
  NativePrompt(std::shared_ptr<OutcomeChannel> receiver, std::shared_ptr<SheetHost> host,
               std::shared_ptr<UiState> state, std::uint64_t request);
  // Marks the sheet closed from this side and asks the main thread to end it.
  void close_sheet();

  std::shared_ptr<OutcomeChannel> receiver_;
  std::shared_ptr<SheetHost> host_;
  std::shared_ptr<UiState> state_;
  std::uint64_t request_ = 0;
};

// True while a request is registered.
bool is_open();

// The shim's result function: reads the code and ends the request.
extern "C" void completed(std::uint64_t request, std::int32_t outcome, const char* code, std::int64_t length);

// Ends the active request if it is `request`: sends the state event and the
// outcome. Outcome 1 approves only with the expected code; 0 cancels; any
// other value fails.
void finish(std::uint64_t request, std::int32_t outcome, const std::optional<CodeBytes>& code);

}  // namespace velmar::device_verification_ui

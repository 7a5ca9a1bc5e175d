#pragma once
// The one voice session the window `main` may run: its lease, and the
// admission of every native event against it (numbered, bounded, dropped
// once the session is no longer ours).
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/guarded.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/wait_clock.hpp"

namespace velmar::voice {

inline constexpr std::size_t kMaxIdentifierBytes = 128;
inline constexpr std::chrono::seconds kLeaseLife{185};
inline constexpr std::uint64_t kMaxEvents = 2048;
inline constexpr std::size_t kMaxEventText = 65536;
inline constexpr std::uint64_t kMaxSessionText = 1048576;
inline constexpr std::uint64_t kMaxRangeEnd = 65536;
inline constexpr std::size_t kMaxSpeechText = 65536;
inline constexpr std::string_view kBudgetMessage =
    "Local voice reached its bounded event limit. You can use the captured words or start again.";

// 1 to 128 bytes of UTF-8 without a control character (C0, DEL or C1).
bool valid_identifier(std::string_view id);

// "location:length" of a read-back range: decimal, an optional "+", a
// non-zero length, ending at most at kMaxRangeEnd.
bool valid_range(std::string_view text);

struct Lease {
  std::string session_id;
  std::string owner_key;
  WaitClock::time_point started;
  std::uint64_t events = 0;
  std::uint64_t bytes = 0;
};

// The payload of `voice-event`.
struct VoiceEvent {
  std::string session_id;
  std::string owner_key;
  std::uint64_t sequence = 0;
  std::string kind;
  std::string text;

  Json to_json() const;
};

bool ends_session(std::string_view kind);

// A change that fails half-way (a throw under the lock) leaves the state
// unusable rather than trusted: reserving then fails with "Voice state is
// unavailable", and admitting, permitting and taking find nothing.
class VoiceState {
 public:
  explicit VoiceState(std::shared_ptr<WaitClock> clock = steady_wait_clock()) : clock_(std::move(clock)) {}

  // A new lease, unless a live one is held (whoever holds it).
  Result<Ok, NativeError> reserve(std::string_view session_id, std::string_view owner_key);
  // Whether the live lease is this session's.
  bool allows(std::string_view session_id);
  // The event as the page receives it, or nothing when it is refused.
  std::optional<VoiceEvent> accept(std::string_view session_id, std::string_view kind, std::string_view text);
  // Removes and returns the stored lease (live or not) when it is the
  // given session's, or whoever's without one.
  std::optional<Lease> take(std::optional<std::string_view> session_id);

  WaitClock& clock() const { return *clock_; }

 private:
  bool live(const Lease& lease) const;

  std::shared_ptr<WaitClock> clock_;
  Guarded<std::optional<Lease>> lease_;
};

}  // namespace velmar::voice

#include "services/voice/voice_state.hpp"

#include <array>

#include "support/utf8.hpp"

namespace velmar::voice {

namespace {
constexpr std::array<std::string_view, 8> kKinds = {"listening", "transcript", "final",     "speaking",
                                                    "range",     "spoken",     "cancelled", "error"};

bool known_kind(std::string_view kind) {
  for (auto k : kKinds)
    if (k == kind) return true;
  return false;
}

// An unsigned 32-bit decimal: digits only after one optional "+".
std::optional<std::uint64_t> range_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return value;
}
}  // namespace

bool valid_identifier(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdentifierBytes || !is_valid_utf8(id)) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const auto byte = static_cast<unsigned char>(id[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < id.size()) {
      const auto next = static_cast<unsigned char>(id[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

bool valid_range(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  auto location = range_number(text.substr(0, colon));
  auto length = range_number(text.substr(colon + 1));
  if (!location || !length || *length == 0) return false;
  return *location + *length <= kMaxRangeEnd;
}

bool ends_session(std::string_view kind) {
  return kind == "final" || kind == "error" || kind == "cancelled" || kind == "spoken";
}

Json VoiceEvent::to_json() const {
  Json j = Json::object();
  j["sessionId"] = session_id;
  j["ownerKey"] = owner_key;
  j["sequence"] = sequence;
  j["kind"] = kind;
  j["text"] = text;
  return j;
}

bool VoiceState::live(const Lease& lease) const { return clock_->now() - lease.started < kLeaseLife; }

Result<Ok, NativeError> VoiceState::reserve(std::string_view session_id, std::string_view owner_key) {
  if (!valid_identifier(session_id) || !valid_identifier(owner_key))
    return fail(NativeError::invalid("Invalid voice session ownership"));
  auto reserved = lease_.with([&](std::optional<Lease>& lease) {
    if (lease && live(*lease)) return false;
    lease = Lease{std::string(session_id), std::string(owner_key), clock_->now(), 0, 0};
    return true;
  });
  if (!reserved) return fail(NativeError::invalid("Voice state is unavailable"));
  if (!*reserved) return fail(NativeError::busy("Local voice"));
  return Ok{};
}

bool VoiceState::allows(std::string_view session_id) {
  return lease_
      .with([&](std::optional<Lease>& lease) { return lease && lease->session_id == session_id && live(*lease); })
      .value_or(false);
}

std::optional<VoiceEvent> VoiceState::accept(std::string_view session_id, std::string_view kind, std::string_view text) {
  auto admitted = lease_.with([&](std::optional<Lease>& stored) -> std::optional<VoiceEvent> {
    if (!stored || stored->session_id != session_id || !live(*stored)) return std::nullopt;
    if (!known_kind(kind)) return std::nullopt;
    if (kind == "range" && !valid_range(text)) return std::nullopt;
    Lease& lease = *stored;
    if (text.size() > kMaxEventText || lease.bytes + text.size() > kMaxSessionText || lease.events >= kMaxEvents) {
      VoiceEvent over{lease.session_id, lease.owner_key, lease.events + 1, "error", std::string(kBudgetMessage)};
      stored.reset();
      return over;
    }
    VoiceEvent event{lease.session_id, lease.owner_key, lease.events + 1, std::string(kind), std::string(text)};
    lease.bytes += text.size();
    lease.events += 1;
    if (ends_session(kind)) stored.reset();
    return event;
  });
  return admitted ? std::move(*admitted) : std::nullopt;
}

std::optional<Lease> VoiceState::take(std::optional<std::string_view> session_id) {
  auto taken = lease_.with([&](std::optional<Lease>& lease) -> std::optional<Lease> {
    if (!lease || (session_id && lease->session_id != *session_id)) return std::nullopt;
    std::optional<Lease> out = std::move(lease);
    lease.reset();
    return out;
  });
  return taken ? std::move(*taken) : std::nullopt;
}

}  // namespace velmar::voice

/*
 * Admits, cancels and identifies active runs through one shared table. reserve() enters a run and
 * returns a Lease, whose destruction takes the entry out again. A run's shared flag is its cancel
 * signal and, compared by pointer, its identity. A cancel that comes before its run leaves a
 * short-lived mark for reserve() to find.
 */
#include "agents/run_registry.hpp"

namespace velmar::agents {

namespace {

constexpr std::size_t kMaxRuns = 2;
constexpr std::size_t kMaxCancelMarks = 64;
constexpr auto kMarkLife = std::chrono::seconds(60);
constexpr std::uint64_t kMaxEvents = 16384;
constexpr std::uint64_t kMaxDeltaBytes = 1048576;
constexpr std::uint64_t kMaxActivityBytes = 65536;

NativeError unavailable() { return NativeError::invalid("AI session is unavailable"); }

}  // namespace

bool valid_request_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const unsigned char c = id[i];
    if (c < 0x20 || c == 0x7f) return false;
    // In UTF-8 the controls U+0080 to U+009F are c2 followed by 80 to 9f: c2 85 is refused, c2 a0
    // passes.
    if (c == 0xc2 && i + 1 < id.size() && static_cast<unsigned char>(id[i + 1]) <= 0x9f) return false;
  }
  return true;
}

Lease::~Lease() {
  if (!table_) return;  // moved from
  (void)table_->with([&](RunTable& runs) {
    auto it = runs.find(request_id_);
    // Comparing the flag pointer limits a lease to removing its own entry, not another run's under
    // the same id.
    if (it != runs.end() && it->second.flag == flag_) runs.erase(it);
    return true;
  });
}

// An unknown kind or a spent limit is refused and changes nothing; otherwise the result is the
// raised event count.
std::optional<std::uint64_t> EventBudget::accept(std::string_view kind, std::uint64_t length) {
  std::uint64_t* field = kind == "delta" ? &delta_bytes_ : kind == "activity" ? &activity_bytes_ : nullptr;
  if (!field || events_ >= kMaxEvents) return std::nullopt;
  const std::uint64_t limit = kind == "delta" ? kMaxDeltaBytes : kMaxActivityBytes;
  // A sum that wraps becomes the maximum and so fails the limit. With 65530 activity bytes used, 6
  // more are accepted and 7 refused.
  const std::uint64_t total = *field + length < *field ? UINT64_MAX : *field + length;
  if (total > limit) return std::nullopt;
  *field = total;
  return ++events_;
}

void AiState::forget_old(Marks& marks) {
  const auto now = clock_->now();
  // A mark exactly 60 seconds old is already dropped.
  for (auto it = marks.begin(); it != marks.end();)
    it = now - it->second >= kMarkLife ? marks.erase(it) : std::next(it);
}

Result<Lease, NativeError> AiState::reserve(const std::string& request_id, const RunOwner& owner, std::uint64_t epoch) {
  if (!valid_request_id(request_id)) return fail(NativeError::invalid("Invalid AI request id"));
  // The callback's own result is just a bool, so the answer goes into `out`; each path must fill
  // it before returning.
  std::optional<Result<Lease, NativeError>> out;
  auto done = table_->with([&](RunTable& runs) {
    // Marks are reached from within the table access, as in cancel(); keep that order in both.
    // Erasing makes a mark work once: a later try with the same id is not refused on its account.
    auto marked = cancelled_.with([&](Marks& marks) {
      forget_old(marks);
      return marks.erase(request_id) > 0;
    });
    if (!marked) {
      out.emplace(fail(unavailable()));
      return true;
    }
    if (*marked) {
      out.emplace(fail(NativeError::cancelled()));
      return true;
    }
    // Besides the limit of 2, a run is refused when another shares its id, its document or its
    // conversation path.
    bool busy = runs.size() >= kMaxRuns || runs.count(request_id);
    for (const auto& [id, run] : runs)
      busy = busy || run.owner.document_id == owner.document_id ||
             run.owner.conversation_path == owner.conversation_path;
    if (busy) {
      out.emplace(fail(NativeError::busy("AI conversation")));
      return true;
    }
    auto flag = std::make_shared<std::atomic<bool>>(false);
    runs.emplace(request_id, ActiveRun{request_id, owner, flag, epoch});
    out.emplace(Lease(request_id, table_, flag));
    return true;
  });
  if (!done) return fail(unavailable());
  return std::move(*out);
}

// Without an id every run is cancelled and no mark is left. True means that some flag changed now:
// a second cancel of the same run gives false, and so does one that only leaves a mark.
bool AiState::cancel(const std::optional<std::string>& request_id) {
  auto changed = table_->with([&](RunTable& runs) {
    bool any = false, matched = false;
    for (auto& [id, run] : runs) {
      if (request_id && id != *request_id) continue;
      matched = true;
      // exchange() stands first so that it runs for each match even when `any` is already true.
      any = !run.flag->exchange(true) || any;
    }
    if (request_id && !matched && valid_request_id(*request_id)) {
      (void)cancelled_.with([&](Marks& marks) {
        forget_old(marks);
        // A repeated request restarts the mark's life from now.
        if (marks.size() < kMaxCancelMarks) marks.insert_or_assign(*request_id, clock_->now());
        return true;
      });
    }
    return any;
  });
  return changed.value_or(false);
}

// Matching id, owner and epoch are not enough: the flag must be the same object, and a cancelled
// run counts as not owned.
bool AiState::owns(const std::string& request_id, const RunOwner& owner, std::uint64_t epoch, const CancelFlag& flag) {
  return table_
      ->with([&](RunTable& runs) {
        auto it = runs.find(request_id);
        return it != runs.end() && it->second.owner == owner && it->second.epoch == epoch && it->second.flag == flag &&
               !flag->load();
      })
      .value_or(false);
}

Result<CancelFlag, NativeError> AiState::image_cancellation(const std::string& request_id, const RunOwner& owner,
                                                            std::uint64_t epoch) {
  auto flag = table_->with([&](RunTable& runs) -> CancelFlag {
    auto it = runs.find(request_id);
    if (it == runs.end() || !(it->second.owner == owner) || it->second.epoch != epoch || it->second.flag->load())
      return nullptr;
    return it->second.flag;
  });
  // An empty outer value means the table gave no answer, a null flag that no live run matched; the
  // caller sees both as cancelled.
  if (!flag || !*flag) return fail(NativeError::cancelled());
  return *flag;
}

std::vector<std::string> AiState::active_ids() {
  return table_
      ->with([](RunTable& runs) {
        std::vector<std::string> ids;
        for (const auto& [id, run] : runs) ids.push_back(id);
        return ids;
      })
      .value_or(std::vector<std::string>{});
}

// Empty when the table gives no answer, which keeps that case apart from zero runs.
std::optional<std::size_t> AiState::active_count() {
  return table_->with([](RunTable& runs) { return runs.size(); });
}

Result<Ok, NativeError> AiState::keep_folder(KeptFolder folder) {
  if (!kept_.with([&](std::vector<KeptFolder>& list) {
        list.push_back(std::move(folder));
        return true;
      }))
    return fail(unavailable());
  return Ok{};
}

// Empties the list, so a kept folder is handed out once and its removal falls to the caller.
std::optional<std::vector<KeptFolder>> AiState::take_kept_folders() {
  return kept_.with([](std::vector<KeptFolder>& list) { return std::exchange(list, {}); });
}

}  // namespace velmar::agents

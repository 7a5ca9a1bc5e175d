/*
 * Holds what the update commands share and turns a status into JSON. The mutex guards the stored
 * status and the installed version, which are handed out as copies, while the two flags are
 * atomics that can be read without it.
 */
#include "app/update/update_state.hpp"

#include <cerrno>
#include <system_error>

#include "app/update/feed.hpp"
#include "support/os_error.hpp"

namespace velmar::update {
namespace {

Result<std::filesystem::path, std::string> resolve_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error_text(ec.value()));
  return path;
}

}  // namespace

constinit TestStateFactory update_state_for_tests = nullptr;

// Empty optionals are written as null instead of being left out, so the six keys are present in
// every result.
Json to_json(const UpdateStatus& status) {
  Json out = Json::object();
  out["current"] = status.current;
  out["configured"] = status.configured;
  if (status.available) {
    Json available = Json::object();
    available["version"] = status.available->version;
    available["notes"] = status.available->notes;
    available["date"] = status.available->date ? Json(*status.available->date) : Json(nullptr);
    out["available"] = std::move(available);
  } else {
    out["available"] = nullptr;
  }
  out["installed"] = status.installed;
  out["checkedAt"] = status.checked_at ? Json(*status.checked_at) : Json(nullptr);
  out["error"] = status.error ? Json(*status.error) : Json(nullptr);
  return out;
}

// An unreadable link doesn't stop construction: the error is kept in executable_, and
// install_location returns it later.
UpdateState::UpdateState() : plugin_settings_(compiled_plugin_settings()), executable_(resolve_executable()) {}

std::optional<UpdateStatus> UpdateState::stored() const {
  std::lock_guard lock(mutex_);
  return stored_;
}

void UpdateState::store(UpdateStatus status) {
  std::lock_guard lock(mutex_);
  stored_ = std::move(status);
}

std::optional<Version> UpdateState::installed_version() const {
  std::lock_guard lock(mutex_);
  return installed_version_;
}

// The version is set before the flag, so whoever sees installed() return true also finds a version
// to compare with. The inner scope releases the mutex, which is not recursive, before it is locked
// again.
void UpdateState::mark_installed(Version version) {
  {
    std::lock_guard lock(mutex_);
    installed_version_ = std::move(version);
  }
  // The flag goes first so that a status built meanwhile already says so.
  installed_.store(true);
  std::lock_guard lock(mutex_);
  if (stored_) stored_->installed = true;
}

}  // namespace velmar::update

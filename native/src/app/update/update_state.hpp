#pragma once
// The process-wide state of self-update: the last stored status and the
// installing/installed flags, plus where this process was started from.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/update/version.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace velmar::update {

struct Available {
  std::string version;  // the feed's text, not normalised
  std::string notes;
  std::optional<std::string> date;
};

struct UpdateStatus {
  std::string current;
  bool configured = false;
  std::optional<Available> available;
  bool installed = false;
  std::optional<std::int64_t> checked_at;  // seconds since the Unix epoch
  std::optional<std::string> error;
};

// {current, configured, available, installed, checkedAt, error}, in order.
Json to_json(const UpdateStatus& status);

class UpdateState {
 public:
  // Resolves the running executable now: once an update is swapped in, the
  // process's own link points at the replaced tree.
  UpdateState();
  // Tests point the updater at a loopback feed and a temporary install.
  // Defined only in the test hooks library: product code does not link it.
  UpdateState(Json plugin_settings, std::filesystem::path executable);

  const Json& plugin_settings() const { return plugin_settings_; }
  // The executable's path as resolved at start, or why it could not be.
  const Result<std::filesystem::path, std::string>& executable() const { return executable_; }

  std::optional<UpdateStatus> stored() const;
  void store(UpdateStatus status);

  bool installed() const { return installed_.load(); }
  std::optional<Version> installed_version() const;
  // Sets the flag, then marks a stored status installed.
  void mark_installed(Version version);

  // Single-flight guard of one installation.
  bool begin_installing() { return !installing_.exchange(true); }
  void end_installing() { installing_.store(false); }

 private:
  Json plugin_settings_;
  Result<std::filesystem::path, std::string> executable_;
  // Held only to copy or replace, never across a network wait; nothing
  // done under it can fail halfway, so it cannot be left half-changed.
  mutable std::mutex mutex_;
  std::optional<UpdateStatus> stored_;
  std::optional<Version> installed_version_;
  std::atomic<bool> installed_{false};
  std::atomic<bool> installing_{false};
};

// Test executables may build the state themselves (a loopback feed and a
// temporary install); null in the product, where setup builds the default.
using TestStateFactory = std::shared_ptr<UpdateState> (*)();
extern constinit TestStateFactory update_state_for_tests;

}  // namespace velmar::update

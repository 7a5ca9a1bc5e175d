#pragma once
// NativeError: the one failure record of the native core, sent to the page
// as a JSON object whose `code` names the kind of failure.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>


namespace velmar {

struct NativeError {
  enum class Code {
    AccessDenied, InvalidArgument, NotFound, AlreadyExists, RevisionConflict, Busy, Cancelled,
    LimitReached, CalendarTimeout, CloudUnauthenticated, CloudConflict, CloudRateLimited,
    CloudOffline, Locked, Unsupported, IoError,
  };

  Code code;
  // The fields a code carries; the others stay empty.
  std::string path;
  std::string message;
  std::string operation;
  std::string limit;
  std::optional<std::string> current_revision;  // revision_conflict
  std::optional<std::string> io_path;           // io_error: null when absent
  std::optional<std::uint64_t> retry_after;     // cloud_rate_limited
  // The system error behind an io_error, for callers that branch on it
  // (never sent to the page).
  int sys_errno = 0;

  static NativeError access_denied(std::string path);
  static NativeError invalid(std::string message);
  static NativeError not_found(std::string path);
  static NativeError already_exists(std::string path);
  static NativeError revision_conflict(std::string path, std::optional<std::string> current);
  static NativeError busy(std::string operation);
  static NativeError cancelled();
  static NativeError limit_reached(std::string limit);
  static NativeError locked(std::string message);
  static NativeError unsupported(std::string message);
  // io_error from a system error; path rendered with display_path.
  static NativeError io(std::string operation, const std::optional<std::filesystem::path>& path, std::error_code ec);
  static NativeError io_errno(std::string operation, const std::optional<std::filesystem::path>& path, int err);
  // io_error with a ready message.
  static NativeError io_message(std::string operation, std::optional<std::string> path, std::string message);

  const char* code_name() const;
  nlohmann::json to_json() const;
  // The one-line text form.
  std::string text() const;
};

// The text used for every path in an error: UTF-8 with U+FFFD for invalid
// sequences, backslashes shown as slashes.
std::string display_path(const std::filesystem::path& path);

// A failed or cancelled blocking task as an io_error named after the task.
NativeError join_error(std::string task_name, std::string failure);
// The same for a task that ended by an exception: its text, or "task failed".
NativeError join_error(std::string task_name, std::exception_ptr failure);

// The text form, for commands whose error is a plain string.
inline std::string legacy_error(const NativeError& e) { return e.text(); }


}  // namespace velmar

/*
 * Builds error records and renders them. Each factory starts from the same blank record and fills
 * just the fields its code carries; to_json and text then switch on that code to decide which
 * fields to read. Errno values, error_code objects and failed tasks all end in io_message, so they
 * share one shape.
 */
#include "support/native_error.hpp"

#include "support/os_error.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace {
NativeError with_code(NativeError::Code c) {
  NativeError e{};
  e.code = c;
  return e;
}

}  // namespace

std::string display_path(const std::filesystem::path& path) {
  std::string s = lossy_utf8(path.native());
  // Going byte by byte is sound because a backslash byte never occurs inside a longer UTF-8
  // sequence. `a\b` becomes `a/b`, so where file names may contain a backslash the result is for
  // showing, not for opening the file.
  for (auto& ch : s)
    if (ch == '\\') ch = '/';
  return s;
}

NativeError NativeError::access_denied(std::string path) { auto e = with_code(Code::AccessDenied); e.path = std::move(path); return e; }
NativeError NativeError::invalid(std::string message) { auto e = with_code(Code::InvalidArgument); e.message = std::move(message); return e; }
NativeError NativeError::not_found(std::string path) { auto e = with_code(Code::NotFound); e.path = std::move(path); return e; }
NativeError NativeError::already_exists(std::string path) { auto e = with_code(Code::AlreadyExists); e.path = std::move(path); return e; }
NativeError NativeError::revision_conflict(std::string path, std::optional<std::string> current) {
  auto e = with_code(Code::RevisionConflict);
  e.path = std::move(path);
  e.current_revision = std::move(current);
  return e;
}
NativeError NativeError::busy(std::string operation) { auto e = with_code(Code::Busy); e.operation = std::move(operation); return e; }
NativeError NativeError::cancelled() { return with_code(Code::Cancelled); }
NativeError NativeError::limit_reached(std::string limit) { auto e = with_code(Code::LimitReached); e.limit = std::move(limit); return e; }
NativeError NativeError::locked(std::string message) { auto e = with_code(Code::Locked); e.message = std::move(message); return e; }
NativeError NativeError::unsupported(std::string message) { auto e = with_code(Code::Unsupported); e.message = std::move(message); return e; }

NativeError NativeError::io_errno(std::string operation, const std::optional<std::filesystem::path>& path, int err) {
  auto e = io_message(std::move(operation), path ? std::optional(display_path(*path)) : std::nullopt, os_error_text(err));
  // io_message leaves this at 0, so it is set afterwards. With err 2 the message ends in "(os
  // error 2)" and callers can still compare the number.
  e.sys_errno = err;
  return e;
}

NativeError NativeError::io(std::string operation, const std::optional<std::filesystem::path>& path, std::error_code ec) {
  // Only these two categories carry numbers that strerror can explain. A library's own error 2
  // would read as "No such file or directory", so other categories keep their own message and
  // sys_errno stays 0.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return io_errno(std::move(operation), path, ec.value());
  return io_message(std::move(operation), path ? std::optional(display_path(*path)) : std::nullopt, ec.message());
}

NativeError NativeError::io_message(std::string operation, std::optional<std::string> path, std::string message) {
  auto e = with_code(Code::IoError);
  e.operation = std::move(operation);
  // Kept in io_path, not path, because an io_error may have no path and to_json must tell that
  // from an empty one.
  e.io_path = std::move(path);
  e.message = std::move(message);
  return e;
}

const char* NativeError::code_name() const {
  // No default case, so compilers can warn when a new Code lacks a name.
  switch (code) {
    case Code::AccessDenied: return "access_denied";
    case Code::InvalidArgument: return "invalid_argument";
    case Code::NotFound: return "not_found";
    case Code::AlreadyExists: return "already_exists";
    case Code::RevisionConflict: return "revision_conflict";
    case Code::Busy: return "busy";
    case Code::Cancelled: return "cancelled";
    case Code::LimitReached: return "limit_reached";
    case Code::CalendarTimeout: return "calendar_timeout";
    case Code::CloudUnauthenticated: return "cloud_unauthenticated";
    case Code::CloudConflict: return "cloud_conflict";
    case Code::CloudRateLimited: return "cloud_rate_limited";
    case Code::CloudOffline: return "cloud_offline";
    case Code::Locked: return "locked";
    case Code::Unsupported: return "unsupported";
    case Code::IoError: return "io_error";
  }
  // Reached only if code holds a number outside the enum.
  return "io_error";
}

nlohmann::json NativeError::to_json() const {
  nlohmann::json j{{"code", code_name()}};
  // An absent value is written as null rather than left out, so the key is there whenever its code
  // uses it.
  auto opt = [](const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); };
  switch (code) {
    case Code::AccessDenied: case Code::NotFound: case Code::AlreadyExists: j["path"] = path; break;
    case Code::RevisionConflict: j["path"] = path; j["currentRevision"] = opt(current_revision); break;
    case Code::Busy: case Code::CalendarTimeout: j["operation"] = operation; break;
    case Code::Cancelled: break;
    case Code::LimitReached: j["limit"] = limit; break;
    case Code::CloudRateLimited:
      j["message"] = message;
      j["retryAfter"] = retry_after ? nlohmann::json(*retry_after) : nlohmann::json(nullptr);
      break;
    case Code::InvalidArgument: case Code::CloudUnauthenticated: case Code::CloudConflict:
    case Code::CloudOffline: case Code::Locked: case Code::Unsupported: j["message"] = message; break;
    case Code::IoError: j["operation"] = operation; j["path"] = opt(io_path); j["message"] = message; break;
  }
  // Strings go in unchecked, and nlohmann's dump throws by default on invalid UTF-8, so raw paths
  // need display_path first.
  return j;
}

std::string NativeError::text() const {
  switch (code) {
    case Code::AccessDenied: return "Access is not allowed: " + path;
    case Code::NotFound: return "Path does not exist: " + path;
    case Code::AlreadyExists: return "A file already exists at: " + path;
    case Code::RevisionConflict: return "The file changed outside Velmar: " + path;
    case Code::Busy: return operation + " is already in progress";
    case Code::Cancelled: return "Operation cancelled";
    case Code::LimitReached: return "Operation limit reached: " + limit;
    case Code::CalendarTimeout: return operation + " timed out waiting for Calendar";
    case Code::IoError:
      return io_path ? operation + " failed for " + *io_path + ": " + message : operation + " failed: " + message;
    // InvalidArgument, Locked, Unsupported and the four cloud codes show their message alone; a
    // Code added without a case would land here too.
    default: return message;
  }
}

NativeError join_error(std::string task_name, std::string failure) {
  // No errno is known here, so sys_errno stays 0 and the JSON path is null.
  return NativeError::io_message(std::move(task_name), std::nullopt, std::move(failure));
}

NativeError join_error(std::string task_name, std::exception_ptr failure) {
  try {
    // Rethrowing lets the catch clauses tell a std::exception from anything else; failure must not
    // be null.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return join_error(std::move(task_name), std::string(e.what()));
  } catch (...) {
    return join_error(std::move(task_name), std::string("task failed"));
  }
}

}  // namespace velmar

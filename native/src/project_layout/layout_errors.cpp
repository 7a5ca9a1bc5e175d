/*
 * Builds the errors that layout commands return, either behind a fixed prefix or from a
 * transaction's own sentence patterns. The three outcome builders hand their pattern to fill with
 * the text of the original failure first, so the cause stays visible whatever became of the
 * rollback.
 */
#include "project_layout/layout_errors.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

NativeError migration_invalid(std::string message) {
  return NativeError::invalid("Cannot organize the Project layout: " + message);
}

NativeError transaction_recovery_error(const fs::path& path, std::string message) {
  return NativeError::io_message("Recover Project-layout transaction", display_path(path), std::move(message));
}

// The search resumes after the inserted text, so a "{}" inside a value is left alone: "{}. At {}"
// with "x{}" and "b" gives "x{}. At b". Values beyond the last placeholder are dropped.
std::string fill(std::string pattern, std::initializer_list<std::string> values) {
  std::size_t at = 0;
  for (const auto& v : values) {
    at = pattern.find("{}", at);
    if (at == std::string::npos) break;
    pattern.replace(at, 2, v);
    at += v.size();
  }
  return pattern;
}

NativeError rolled_back_error(const OutcomeSentences& s, const NativeError& failure,
                              const std::optional<fs::path>& leftover) {
  // Without a leftover folder this is empty, so the second placeholder vanishes and the error
  // carries no path.
  std::string remains = leftover ? "; private recovery files remain at " + display_path(*leftover) : "";
  return NativeError::io_message(s.operation, leftover ? std::optional(display_path(*leftover)) : std::nullopt,
                                 fill(s.rolled_back, {failure.text(), remains}));
}

NativeError rollback_failed_error(const OutcomeSentences& s, const NativeError& failure,
                                  const NativeError& rollback_failure, const fs::path& private_folder) {
  return NativeError::io_message(s.operation, display_path(private_folder),
                                 fill(s.rollback_failed, {failure.text(), rollback_failure.text(),
                                                          display_path(private_folder)}));
}

NativeError ambiguous_error(const OutcomeSentences& s, const NativeError& failure, const fs::path& private_folder) {
  return NativeError::io_message(s.operation, display_path(private_folder), fill(s.ambiguous, {failure.text()}));
}

}  // namespace velmar::project_layout

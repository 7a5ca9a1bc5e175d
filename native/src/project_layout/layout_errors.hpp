#pragma once
// The error forms every layout command shares: the refusal prefix, the
// recovery refusal, and the three outcomes of a transaction that failed
// after its journal was written.
#include <filesystem>
#include <optional>
#include <string>

#include "support/native_error.hpp"

namespace velmar::project_layout {

// invalid_argument "Cannot organize the Project layout: {message}".
NativeError migration_invalid(std::string message);
// io_error "Recover Project-layout transaction" on `path`, message unprefixed.
NativeError transaction_recovery_error(const std::filesystem::path& path, std::string message);

// The sentences of one transaction's outcomes; each starts with "{}" for the
// failure's text.
struct OutcomeSentences {
  std::string operation;      // the transaction label of the io_error
  // With any kind label already filled in; a trailing "{}" of rolled_back
  // takes the note on a leftover folder.
  std::string rolled_back;      // "{}. ..."
  std::string rollback_failed;  // "{}. Rollback also failed: {}. ... {}"
  std::string ambiguous;      // "{}. ..."
};

// The rolled-back form; `leftover` is the folder cleanup left behind.
NativeError rolled_back_error(const OutcomeSentences& s, const NativeError& failure,
                              const std::optional<std::filesystem::path>& leftover);
NativeError rollback_failed_error(const OutcomeSentences& s, const NativeError& failure,
                                  const NativeError& rollback_failure, const std::filesystem::path& private_folder);
NativeError ambiguous_error(const OutcomeSentences& s, const NativeError& failure,
                            const std::filesystem::path& private_folder);

// Fills each "{}" of `pattern` in turn.
std::string fill(std::string pattern, std::initializer_list<std::string> values);

}  // namespace velmar::project_layout

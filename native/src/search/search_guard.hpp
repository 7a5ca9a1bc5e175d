#pragma once
// The registry of running searches: two slots shared by both kinds of
// search, and a cancel flag per request id.
#include <atomic>
#include <memory>
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::search {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class SearchGuard {
 public:
  static constexpr unsigned kMaxSearches = 2;

  static Result<SearchGuard, NativeError> begin(std::string request_id);
  SearchGuard(SearchGuard&& other) noexcept;
  SearchGuard& operator=(SearchGuard&&) = delete;
  ~SearchGuard();

  const CancelFlag& flag() const { return flag_; }

 private:
  SearchGuard(std::string request_id, CancelFlag flag) : request_id_(std::move(request_id)), flag_(std::move(flag)) {}
  std::string request_id_;
  CancelFlag flag_;
};

// True when a running search with that id was found and flagged.
Result<bool, NativeError> cancel_search(const std::string& request_id);

}  // namespace velmar::search

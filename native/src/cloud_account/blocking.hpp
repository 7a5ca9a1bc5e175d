#pragma once
// Runs blocking work (keyring, files, locks) on the blocking executor and
// resumes the caller on its own. An exception thrown by the work comes back
// as a failure carrying its text: the task did not complete.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "support/result.hpp"

namespace velmar::cloud {

template <class Fn>
auto on_blocking(const boost::asio::any_io_executor& blocking, Fn fn)
    -> boost::asio::awaitable<Result<decltype(fn()), std::string>> {
  using T = decltype(fn());
  // What co_spawn hands back must be default-constructible: an empty answer
  // and the failure's text beside it.
  struct Outcome {
    std::optional<T> answer;
    std::string failure;
  };
  // A named body, never a temporary of the co_await expression (GCC 12
  // destroys those twice).
  auto body = [fn = std::move(fn)]() mutable -> boost::asio::awaitable<Outcome> {
    try {
      co_return Outcome{fn(), {}};
    } catch (const std::exception& e) {
      co_return Outcome{std::nullopt, e.what()};
    } catch (...) {
      co_return Outcome{std::nullopt, "task failed"};
    }
  };
  Outcome outcome = co_await boost::asio::co_spawn(blocking, std::move(body), boost::asio::use_awaitable);
  if (!outcome.answer) co_return fail(std::move(outcome.failure));
  co_return std::move(*outcome.answer);
}

}  // namespace velmar::cloud

#pragma once
// Runs blocking work (keyring, files, locks) on the blocking executor and
// resumes the caller on its own. An exception thrown by the work comes back
// as an empty answer: the task did not complete.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <utility>

namespace velmar::cloud {

template <class Fn>
auto on_blocking(const boost::asio::any_io_executor& blocking, Fn fn)
    -> boost::asio::awaitable<std::optional<decltype(fn())>> {
  using R = std::optional<decltype(fn())>;
  // A named body, never a temporary of the co_await expression (GCC 12
  // destroys those twice).
  auto body = [fn = std::move(fn)]() mutable -> boost::asio::awaitable<R> {
    try {
      co_return R(fn());
    } catch (...) {
      co_return R();
    }
  };
  co_return co_await boost::asio::co_spawn(blocking, std::move(body), boost::asio::use_awaitable);
}

}  // namespace velmar::cloud

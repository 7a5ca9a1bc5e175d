#pragma once
// Awaits work the views must do on the main thread.
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

#include "browser/browser_host.hpp"

namespace velmar::browser {

// Runs fn on the main thread and resumes the caller on its own executor
// with fn's result.
template <class Fn>
auto on_main(BrowserHost& host, Fn fn) -> boost::asio::awaitable<decltype(fn())> {
  using T = decltype(fn());
  auto initiate = [&host, fn = std::move(fn)](auto handler) mutable {
    auto h = std::make_shared<decltype(handler)>(std::move(handler));
    host.post([h, fn]() mutable {
      auto value = std::make_shared<T>(fn());
      auto executor = boost::asio::get_associated_executor(*h);
      boost::asio::post(executor, [h, value] { (*h)(std::move(*value)); });
    });
  };
  co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(T)>(
      initiate, boost::asio::use_awaitable);
}

}  // namespace velmar::browser

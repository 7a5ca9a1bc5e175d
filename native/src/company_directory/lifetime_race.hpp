#pragma once
// A company call's waits raced against the end of its signed-in lifetime:
// whichever finishes first decides, and the other is cancelled, so a
// sign-out ends a call within a few milliseconds and a reply still in
// flight is dropped unread.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <memory>
#include <variant>

#include "cloud/auth_lifetime.hpp"
#include "company/account_error.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::company_directory {

// Ends once `lifetime` has ended, looking every 5 ms.
boost::asio::awaitable<void> lifetime_ended(std::shared_ptr<cloud::AuthLifetime> lifetime);

// `work`, unless the lifetime ends first or is found ended when it is done:
// then the sign-in-again error, and `work`'s result is dropped.
template <class T>
boost::asio::awaitable<Result<T, NativeError>> until_lifetime_ends(std::shared_ptr<cloud::AuthLifetime> lifetime,
                                                                   boost::asio::awaitable<Result<T, NativeError>> work) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto first = co_await (std::move(work) || lifetime_ended(lifetime));
  if (first.index() != 0 || lifetime->invalidated()) co_return fail(company::sign_in_again());
  co_return std::get<0>(std::move(first));
}

}  // namespace velmar::company_directory

#pragma once
// Installing an offered update.
#include <boost/asio/awaitable.hpp>

#include <string>

#include "catalogue/command_context.hpp"
#include "support/result.hpp"

namespace velmar::update {

// `update_install` with the version the page was offered. Single-flight;
// the error is the message shown to the user.
boost::asio::awaitable<Result<Ok, std::string>> install(catalogue::CommandContext& ctx, std::string version);

}  // namespace velmar::update

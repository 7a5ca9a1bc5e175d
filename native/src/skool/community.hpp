#pragma once
// A community the user names by its web address or the name in it: the
// slug read from the input, looked up over the saved session, and its id,
// display name and slug. Nothing is stored.
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "skool/api.hpp"
#include "skool/session.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::skool {

struct SkoolCommunity {
  std::string id;
  std::string name;
  std::string slug;

  // {id, name, slug}
  Json to_json() const;
  bool operator==(const SkoolCommunity&) const = default;
};

// The slug in a community's address (any scheme, the site's hosts, a path,
// query or fragment after it) or the bare slug, case kept.
Result<std::string, NativeError> parse_community_slug(std::string_view input);

// The community a group reply describes, or none when it has no usable id.
std::optional<SkoolCommunity> community_from_group(const Json& group, const std::string& slug);

// The saved session, as a caller loads it off the runtime's threads.
using LoadSession = std::function<boost::asio::awaitable<Result<std::optional<SkoolSession>, NativeError>>()>;

boost::asio::awaitable<Result<SkoolCommunity, NativeError>> resolve_community(const SkoolApi& api,
                                                                               LoadSession load,
                                                                               std::string input);

}  // namespace velmar::skool

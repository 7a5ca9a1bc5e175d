#include "skool/community.hpp"

#include <boost/beast/http/status.hpp>

#include "skool/site.hpp"
#include "support/coroutine_frames.hpp"
#include "support/white_space.hpp"

namespace velmar::skool {
namespace {

// The typographic quotes the messages put around a slug.
std::string in_quotes(const std::string& slug) { return "\xe2\x80\x9c" + slug + "\xe2\x80\x9d"; }

std::string status_words(unsigned status) {
  const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  return std::to_string(status) + " " + std::string(reason);
}

std::optional<std::string> non_empty_text(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Json SkoolCommunity::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  out["slug"] = slug;
  return out;
}

Result<std::string, NativeError> parse_community_slug(std::string_view input) {
  std::string_view text = trim_white_space(input);
  if (text.empty()) return fail(NativeError::invalid("Enter a Skool community URL or name."));
  if (const auto scheme = text.find("://"); scheme != std::string_view::npos) text.remove_prefix(scheme + 3);
  if (const auto slash = text.find('/'); slash != std::string_view::npos) {
    if (is_skool_cookie_domain(text.substr(0, slash))) text.remove_prefix(slash + 1);
  } else if (is_skool_cookie_domain(text)) {
    text = {};
  }
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  text = text.substr(0, text.find_first_of("#/?"));
  text = trim_white_space(text);
  if (!is_id_text(text))
    return fail(NativeError::invalid("That does not look like a Skool community. Use its URL, like " +
                                     std::string(kSiteOrigin) + "/your-community."));
  return std::string(text);
}

std::optional<SkoolCommunity> community_from_group(const Json& group, const std::string& slug) {
  if (!group.is_object() || !group.contains("id")) return std::nullopt;
  auto id = value_as_id(group.at("id"));
  if (!id) return std::nullopt;
  SkoolCommunity out;
  out.id = std::move(*id);
  out.slug = non_empty_text(group, "name").value_or(slug);
  out.name = group.contains("metadata") ? non_empty_text(group.at("metadata"), "display_name").value_or(out.slug)
                                        : out.slug;
  return out;
}

boost::asio::awaitable<Result<SkoolCommunity, NativeError>> resolve_community(const SkoolApi& api,
                                                                               LoadSession load,
                                                                               std::string input) {
  auto session = co_await load();
  if (!session) co_return fail(std::move(session).error());
  if (!*session) co_return fail(NativeError::invalid(std::string(kConnectFirst)));
  auto slug = parse_community_slug(input);
  if (!slug) co_return fail(std::move(slug).error());
  std::string route = "/groups/" + *slug;
  auto url = resolve_route(api.base_url, route, HttpMethod::GET);
  if (!url) co_return fail(std::move(url).error());
  auto call = api_call_with_session(api, HttpMethod::GET, std::move(*url), std::nullopt, std::move(**session),
                                    std::move(route));
  auto reply = co_await std::move(call);
  if (!reply) co_return fail(std::move(reply).error());
  if (reply->status == 404)
    co_return fail(NativeError::invalid("No Skool community called " + in_quotes(*slug) + ". Check the URL."));
  if (reply->status < 400) {
    auto community = community_from_group(reply->body, *slug);
    if (!community)
      co_return fail(NativeError::invalid("Skool did not return an id for " + in_quotes(*slug) +
                                          ", so Velmar cannot post there."));
    co_return std::move(*community);
  }
  auto rejection = describe_skool_rejection(reply->status, reply->body);
  co_return fail(NativeError::invalid(
      rejection.value_or("Skool returned HTTP " + status_words(reply->status) + " for " + in_quotes(*slug))));
}

}  // namespace velmar::skool

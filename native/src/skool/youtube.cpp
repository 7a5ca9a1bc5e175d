#include "skool/youtube.hpp"

#include <algorithm>

#include <boost/beast/http/status.hpp>

#include "skool/api.hpp"
#include "support/coroutine_frames.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar::skool {
namespace {

constexpr std::size_t kMaxChannelBytes = 100;
constexpr std::size_t kChannelIdBytes = 24;
constexpr std::size_t kMaxVideoIdBytes = 32;

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_channel_id(std::string_view text) { return text.size() == kChannelIdBytes && text.starts_with("UC"); }

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The text between the first `open` tag and the first `close` after it, its
// few entities decoded ("&amp;" last, so "&amp;lt;" stays "&lt;").
std::optional<std::string> element(std::string_view entry, std::string_view open, std::string_view close) {
  const std::size_t start = entry.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + open.size();
  const std::size_t end = entry.find(close, from);
  if (end == std::string_view::npos) return std::nullopt;
  std::string text(entry.substr(from, end - from));
  replace_all(text, "&quot;", "\"");
  replace_all(text, "&#39;", "'");
  replace_all(text, "&apos;", "'");
  replace_all(text, "&lt;", "<");
  replace_all(text, "&gt;", ">");
  replace_all(text, "&amp;", "&");
  return text;
}

boost::asio::awaitable<Result<std::string, NativeError>> fetch_text(const YouTubeFeeds& feeds, std::string url,
                                                                    std::string operation) {
  const HttpClient* http = feeds.client ? feeds.client() : nullptr;
  if (!http) co_return fail(NativeError::invalid("Could not start the Skool HTTP client"));
  HttpRequest request;
  request.url = std::move(url);
  request.response_body_limit = kMaxResponseBody;
  request.headers.push_back({"accept", "text/html,application/xml"});
  // The site's consent choice, so the page itself is served and not a consent form.
  request.headers.push_back({"cookie", "SOCS=CAI"});
  auto sent = co_await http->request(std::move(request));
  if (!sent) {
    if (sent.error().kind == HttpErrorKind::body_too_large)
      co_return fail(NativeError::limit_reached("Skool response is too large to read"));
    co_return fail(NativeError::io_message(std::move(operation), std::nullopt, describe_http_error(sent.error())));
  }
  if (sent->status < 200 || sent->status > 299) {
    const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(sent->status));
    co_return fail(NativeError::invalid("YouTube returned HTTP " + std::to_string(sent->status) + " " +
                                        std::string(reason) + " for that channel"));
  }
  co_return lossy_utf8(sent->body);
}

}  // namespace

Json YouTubeVideo::to_json(std::string_view origin) const {
  Json out = Json::object();
  out["videoId"] = video_id;
  out["title"] = title;
  out["url"] = std::string(origin) + "/watch?v=" + video_id;
  out["thumbnail"] = std::string(kThumbnailOrigin) + "/vi/" + video_id + "/hqdefault.jpg";
  out["publishedAt"] = published_at;
  return out;
}

Result<ChannelRef, NativeError> parse_channel_input(std::string_view input) {
  const auto empty = [] { return fail(NativeError::invalid("Enter a YouTube channel.")); };
  std::string_view text = trim_white_space(input);
  while (text.ends_with('/')) text.remove_suffix(1);
  if (text.empty()) return empty();
  const std::string marker = std::string(kYouTubeDomain) + "/";
  if (const std::size_t at = text.rfind(marker); at != std::string_view::npos) text.remove_prefix(at + marker.size());
  std::string_view segment = text.substr(0, text.find_first_of("/?#"));
  if (segment == "channel") {
    const std::size_t first = text.find('/');
    segment = first == std::string_view::npos ? std::string_view() : text.substr(first + 1);
    segment = segment.substr(0, segment.find('/'));
  }
  while (segment.starts_with('@')) segment.remove_prefix(1);
  const bool allowed = std::all_of(segment.begin(), segment.end(),
                                   [](char c) { return ascii_alnum(c) || c == '.' || c == '_' || c == '-'; });
  if (segment.empty() || !allowed || std::none_of(segment.begin(), segment.end(), ascii_alnum) ||
      segment.find("..") != std::string_view::npos || segment.size() > kMaxChannelBytes)
    return fail(NativeError::invalid("That is not a YouTube channel."));
  if (is_channel_id(segment)) return ChannelRef(ChannelId{std::string(segment)});
  return ChannelRef(ChannelHandle{std::string(segment)});
}

std::optional<std::string> channel_id_from_page(std::string_view page) {
  const std::string markers[] = {"videos.xml?channel_id=", std::string(kYouTubeDomain) + "/channel/",
                                 "externalId\":\""};
  for (const auto& marker : markers) {
    const std::size_t at = page.find(marker);
    if (at == std::string_view::npos) continue;
    std::string_view after = page.substr(at + marker.size());
    after = after.substr(0, after.find(marker));
    const auto run_end = std::find_if(after.begin(), after.end(), [](char c) { return !ascii_alnum(c) && c != '-' && c != '_'; });
    const std::string_view run = after.substr(0, static_cast<std::size_t>(run_end - after.begin()));
    if (is_channel_id(run)) return std::string(run);
  }
  return std::nullopt;
}

std::vector<YouTubeVideo> parse_feed(std::string_view feed) {
  constexpr std::string_view kEntry = "<entry>";
  std::vector<YouTubeVideo> out;
  std::size_t at = feed.find(kEntry);
  while (at != std::string_view::npos) {
    const std::size_t from = at + kEntry.size();
    at = feed.find(kEntry, from);
    const std::string_view entry = feed.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    auto id = element(entry, "<yt:videoId>", "</yt:videoId>");
    if (!id || id->empty() || id->size() > kMaxVideoIdBytes) continue;
    out.push_back(YouTubeVideo{std::move(*id), element(entry, "<title>", "</title>").value_or(""),
                               element(entry, "<published>", "</published>").value_or("")});
  }
  return out;
}

std::optional<std::string> ChannelIdCache::find(const std::string& handle) const {
  std::lock_guard held(lock_);
  const auto it = ids_.find(handle);
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

void ChannelIdCache::remember(const std::string& handle, const std::string& id) {
  std::lock_guard held(lock_);
  ids_[handle] = id;
}

boost::asio::awaitable<Result<Json, NativeError>> youtube_videos(const YouTubeFeeds& feeds, std::string channel) {
  auto ref = parse_channel_input(channel);
  if (!ref) co_return fail(std::move(ref).error());
  std::string id;
  if (const auto* given = std::get_if<ChannelId>(&*ref)) {
    id = given->id;
  } else {
    const std::string& handle = std::get<ChannelHandle>(*ref).handle;
    if (auto known = feeds.cache->find(handle)) {
      id = std::move(*known);
    } else {
      auto fetching = fetch_text(feeds, feeds.origin + "/@" + handle, "Find YouTube channel");
      auto page = co_await std::move(fetching);
      if (!page) co_return fail(std::move(page).error());
      auto found = channel_id_from_page(*page);
      if (!found)
        co_return fail(NativeError::invalid("Could not find that YouTube channel. Check the URL or handle."));
      feeds.cache->remember(handle, *found);
      id = std::move(*found);
    }
  }
  auto reading = fetch_text(feeds, feeds.origin + "/feeds/videos.xml?channel_id=" + id, "Read YouTube channel");
  auto feed = co_await std::move(reading);
  if (!feed) co_return fail(std::move(feed).error());
  Json out = Json::array();
  for (const auto& video : parse_feed(*feed)) out.push_back(video.to_json(feeds.origin));
  co_return out;
}

}  // namespace velmar::skool

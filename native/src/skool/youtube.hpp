#pragma once
// The recent videos of a video channel, for the user to pick from while
// writing a post: the channel named by address, handle or id, its id found
// once per handle in its public page, then its public feed read with plain
// substring searches. Anonymous: no session, account or key is sent.
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/http_client.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::skool {

inline constexpr std::string_view kYouTubeDomain = "youtube.com";
inline constexpr std::string_view kYouTubeOrigin = "https://www.youtube.com";
inline constexpr std::string_view kThumbnailOrigin = "https://i.ytimg.com";

struct ChannelId {
  std::string id;
  bool operator==(const ChannelId&) const = default;
};
struct ChannelHandle {
  std::string handle;
  bool operator==(const ChannelHandle&) const = default;
};
using ChannelRef = std::variant<ChannelId, ChannelHandle>;

struct YouTubeVideo {
  std::string video_id;
  std::string title;
  std::string published_at;

  // {videoId, title, url, thumbnail, publishedAt}
  Json to_json(std::string_view origin) const;
  bool operator==(const YouTubeVideo&) const = default;
};

Result<ChannelRef, NativeError> parse_channel_input(std::string_view input);
std::optional<std::string> channel_id_from_page(std::string_view page);
// Entries in feed order; those without a usable video id are left out.
std::vector<YouTubeVideo> parse_feed(std::string_view feed);

// Handles found for the rest of the run; the lock is never held across a request.
class ChannelIdCache {
 public:
  std::optional<std::string> find(const std::string& handle) const;
  void remember(const std::string& handle, const std::string& id);

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::string> ids_;
};

struct YouTubeFeeds {
  std::string origin;  // https and the site's www host
  std::function<const HttpClient*()> client;
  std::shared_ptr<ChannelIdCache> cache;
};

// The channel's videos as the command answers them: a JSON array.
boost::asio::awaitable<Result<Json, NativeError>> youtube_videos(const YouTubeFeeds& feeds, std::string channel);

}  // namespace velmar::skool

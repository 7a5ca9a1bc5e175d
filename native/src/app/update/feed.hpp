#pragma once
// The update settings and the signed update feed: fetched over HTTPS, its
// detached minisign signature verified against the release key before a
// byte of the feed is parsed, then the versions the signatures name
// cross-checked against the version the feed announces.
#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "app/update/manifest.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace velmar::update {

// This build's name in the feed's `platforms`.
inline constexpr std::string_view kTarget = "linux-x86_64";

struct Config {
  std::string pubkey;    // Base64 of a minisign .pub file, trimmed
  std::string endpoint;  // the feed address; its signature is at endpoint + ".sig"
  bool insecure_transport = false;
};

// Reads the entry "updater" of the plugin settings; none when the entry,
// the key or the endpoint is missing, empty or of another JSON type.
std::optional<Config> config_from(const Json& plugin_settings);

// The plugin settings compiled into this build.
Json compiled_plugin_settings();

// The body of one resource, at most 1 MiB, or the failure message.
boost::asio::awaitable<Result<std::string, std::string>> get(const HttpClient& client, std::string url);

// Fetches and verifies the feed; the error is the message shown to the user.
boost::asio::awaitable<Result<Manifest, std::string>> fetch(const Config& config);

Result<Manifest, std::string> verify_manifest(std::string_view pubkey, std::string_view feed,
                                              std::string_view signature);

// "the server answered 404 Not Found"
std::string server_answered(unsigned status);

}  // namespace velmar::update

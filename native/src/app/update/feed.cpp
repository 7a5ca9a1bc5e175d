/*
 * Downloads the update feed with its signature and turns them into a verified manifest.
 * `config_from` picks the key and endpoint from the settings, `fetch` gets both resources through
 * `get`, and `verify_manifest` checks the signature before parsing, then holds the versions
 * against each other. Failures travel as message text, and the first one ends the chain.
 */
#include "app/update/feed.hpp"

#include <boost/beast/http/status.hpp>

#include <string_view>

#include "app/update/base64_text.hpp"
#include "app/update/minisign.hpp"
#include "app/update/version.hpp"
#include "config/app_config.hpp"
#include "support/utf8.hpp"

// The release key comes from the build; none means updates are off.
#ifndef VELMAR_UPDATER_PUBKEY
#define VELMAR_UPDATER_PUBKEY ""
#endif

namespace velmar::update {
namespace {

constexpr std::uint64_t kFeedLimit = 1024 * 1024;
constexpr Millis kFeedRequestLimit{30'000};
constexpr std::string_view kCantCheck = "Can't check for updates: ";

std::string trimmed(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = s.find_first_not_of(kSpace);
  return first == std::string_view::npos ? std::string() : std::string(s.substr(first, s.find_last_not_of(kSpace) - first + 1));
}

}  // namespace

std::optional<Config> config_from(const Json& plugin_settings) {
  if (!plugin_settings.is_object()) return std::nullopt;
  auto entry = plugin_settings.find("updater");
  if (entry == plugin_settings.end() || !entry->is_object()) return std::nullopt;
  auto pubkey = entry->find("pubkey");
  auto endpoints = entry->find("endpoints");
  if (pubkey == entry->end() || !pubkey->is_string()) return std::nullopt;
  if (endpoints == entry->end() || !endpoints->is_array() || endpoints->empty()) return std::nullopt;
  // The first endpoint is the one used; a bad first entry isn't skipped in favour of a later one.
  const Json& first = endpoints->front();
  if (!first.is_string() || first.get<std::string>().empty()) return std::nullopt;
  Config config{trimmed(pubkey->get<std::string>()), first.get<std::string>(), false};
  // Tested after trimming, so a key of nothing but white space counts as missing.
  if (config.pubkey.empty()) return std::nullopt;
  // A value of another type, such as the string "true", leaves the https requirement on.
  if (auto insecure = entry->find("dangerousInsecureTransportProtocol");
      insecure != entry->end() && insecure->is_boolean())
    config.insecure_transport = insecure->get<bool>();
  return config;
}

Json compiled_plugin_settings() {
  Json updater = Json::object();
  updater["endpoints"] = Json::array({std::string(config::kUpdaterEndpoint)});
  // Without a key the field is left out, which makes `config_from` return none and so turns checks
  // off.
  if (std::string_view key = VELMAR_UPDATER_PUBKEY; !key.empty()) updater["pubkey"] = std::string(key);
  updater["requireSignedVersion"] = config::kUpdaterRequireSignedVersion;
  Json settings = Json::object();
  settings["updater"] = std::move(updater);
  return settings;
}

std::string server_answered(unsigned status) {
  namespace http = boost::beast::http;
  const auto reason = http::obsolete_reason(http::int_to_status(status));
  std::string out = "the server answered " + std::to_string(status);
  // Beast maps a code it doesn't list to `unknown`; the number then stands alone.
  if (http::int_to_status(status) != http::status::unknown) out += " " + std::string(reason);
  return out;
}

boost::asio::awaitable<Result<std::string, std::string>> get(const HttpClient& client, std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  // Asks caches to revalidate, since an old copy of the feed beside a new signature, or the
  // reverse, would fail verification.
  request.headers.push_back({"Cache-Control", "no-cache"});
  // The client fails once the body passes the limit, so exactly 1 MiB passes.
  request.response_body_limit = kFeedLimit;
  auto response = co_await client.request(std::move(request));
  if (!response) {
    if (response.error().kind == HttpErrorKind::body_too_large)
      co_return fail(std::string(kCantCheck) + "the update feed is too large");
    co_return fail(std::string(kCantCheck) + response.error().message);
  }
  // A redirect status that reaches this point fails too; its body is not taken for a feed.
  if (response->status < 200 || response->status > 299)
    co_return fail(std::string(kCantCheck) + server_answered(response->status));
  co_return std::move(response->body);
}

boost::asio::awaitable<Result<Manifest, std::string>> fetch(const Config& config) {
  if (!config.insecure_transport && !config.endpoint.starts_with("https://"))
    co_return fail(std::string("Updates are only fetched over https."));
  auto client = tls::http_client_builder()
                    .user_agent(std::string(config::kUserAgent))
                    .overall_timeout(kFeedRequestLimit)
                    .build();
  if (!client) co_return fail(std::string(kCantCheck) + client.error().message);
  auto feed = co_await get(*client, config.endpoint);
  if (!feed) co_return fail(std::move(feed).error());
  // A separate request under the same size limit. If the feed is replaced between the two
  // requests, the pair doesn't match and verification fails.
  auto signature = co_await get(*client, config.endpoint + ".sig");
  if (!signature) co_return fail(std::move(signature).error());
  if (!is_valid_utf8(*signature)) co_return fail(std::string("Bad update feed signature."));
  co_return verify_manifest(config.pubkey, *feed, *signature);
}

Result<Manifest, std::string> verify_manifest(std::string_view pubkey, std::string_view feed,
                                              std::string_view signature) {
  // The key is decoded and parsed before the signature, so a bad key is reported as such whatever
  // the server sent.
  VELMAR_TRY(auto key_text, decode_b64_text(pubkey, "update key"));
  auto key = parse_public_key(key_text);
  if (!key) return fail("Bad update key: " + key.error());
  VELMAR_TRY(auto sig_text, decode_b64_text(signature, "manifest signature"));
  auto sig = parse_signature(sig_text);
  if (!sig) return fail("Bad manifest signature: " + sig.error());
  // Nothing of the feed is read before its signature holds.
  if (!verify(*key, *sig, feed)) return fail(std::string("The update feed isn't signed by Velmar's release key."));

  auto manifest = parse_manifest(feed);
  if (!manifest) return fail("The update feed can't be read: " + manifest.error());
  VELMAR_TRY(auto version, parse_version(manifest->version));
  auto named = signed_version(*sig);
  if (!named) return fail(std::string("The feed's signature doesn't name a version."));
  VELMAR_TRY(auto signed_as, parse_version(*named));
  // Parsed versions are compared, not their text. A validly signed feed that says 1.3.0 under a
  // signature naming 1.2.0 is refused.
  if (signed_as != version) return fail(std::string("The feed's version doesn't match its signature."));

  // Archive signatures are only read here; each archive's own signature is
  // verified against the key when it is downloaded.
  for (const auto& [name, platform] : manifest->platforms) {
    // Every platform is checked, not just `kTarget`, so one bad entry for another system fails the
    // whole feed. A manifest without platforms passes here, and `available_in` then offers
    // nothing.
    VELMAR_TRY(auto text, decode_b64_text(platform.signature, "archive signature"));
    auto archive_sig = parse_signature(text);
    if (!archive_sig) return fail("Bad archive signature (" + name + "): " + archive_sig.error());
    auto archive_named = signed_version(*archive_sig);
    if (!archive_named) return fail("The " + name + " archive signature doesn't name a version.");
    VELMAR_TRY(auto archive_version, parse_version(*archive_named));
    // Together with the check at download, this stops a feed from announcing a new version over an
    // older, validly signed archive.
    if (archive_version != version)
      return fail("The " + name + " archive is signed for " + *archive_named + ", the feed says " + version.text() + ".");
  }
  return manifest;
}

}  // namespace velmar::update

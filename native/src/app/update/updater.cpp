/*
 * Reads the feed, picks the newer release for this platform and downloads its archive, which is
 * returned only after its signature has been verified. build creates the HTTP client that both
 * requests go through; check yields a Release, and download uses that Release's address, signature
 * and version. The first failure ends either coroutine with a message.
 */
#include "app/update/updater.hpp"

#include <nlohmann/json.hpp>

#include "app/update/base64_text.hpp"
#include "app/update/minisign.hpp"
#include "app/update/version.hpp"
#include "config/app_config.hpp"
#include "support/json_bounded.hpp"

namespace velmar::update {
namespace {

// Ten minutes in milliseconds. It is set on the shared client, so it is not specific to the
// archive and applies to the feed request too.
constexpr Millis kDownloadRequestLimit{600'000};
// 512 MiB. The archive is held in memory as one string until it has been verified and unpacked, so
// this also bounds that memory.
constexpr std::uint64_t kArchiveLimit = 512ull * 1024 * 1024;

// A missing member and one of another type, null included, give the same message.
Result<std::string, std::string> text_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return fail("the feed has no text `" + std::string(key) + "`");
  return it->get<std::string>();
}

}  // namespace

Result<Updater, std::string> Updater::build(const Config& config) {
  auto client = tls::http_client_builder()
                    .user_agent(std::string(config::kUserAgent))
                    .overall_timeout(kDownloadRequestLimit)
                    .build();
  if (!client) return fail(std::move(client).error().message);
  return Updater(config, std::move(client).value());
}

boost::asio::awaitable<Result<std::optional<Release>, std::string>> Updater::check() const {
  HttpRequest request;
  request.url = config_.endpoint;
  // Asks caches on the way to revalidate instead of answering from a stored copy; install refuses
  // an answer that differs from the manifest it fetched before.
  request.headers.push_back({"Cache-Control", "no-cache"});
  request.response_body_limit = 1024 * 1024;
  auto response = co_await client_.request(std::move(request));
  if (!response) co_return fail(std::move(response).error().message);
  if (response->status < 200 || response->status > 299) co_return fail(server_answered(response->status));

  const auto doc = parse_bounded(response->body);
  if (!doc.is_object()) co_return fail(std::string("the feed is not a JSON object"));
  auto version_text = text_member(doc, "version");
  if (!version_text) co_return fail(std::move(version_text).error());
  auto version = parse_version(*version_text);
  if (!version) co_return fail(std::move(version).error());
  // An empty optional means there is nothing newer, which install tells apart from an error. The
  // test comes before the platform lookup, so a feed with an equal or older version is not faulted
  // for lacking this platform.
  if (!(*version > running_version())) co_return std::optional<Release>();

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object() || !platforms->contains(std::string(kTarget)))
    co_return fail("the feed has no build for " + std::string(kTarget));
  // On a const document, operator[] requires the key to exist; the contains() test above ensures
  // that.
  const auto& entry = (*platforms)[std::string(kTarget)];
  if (!entry.is_object()) co_return fail("the feed's " + std::string(kTarget) + " entry is not an object");
  auto url = text_member(entry, "url");
  auto signature = text_member(entry, "signature");
  if (!url) co_return fail(std::move(url).error());
  if (!signature) co_return fail(std::move(signature).error());
  if (!config_.insecure_transport && !url->starts_with("https://"))
    co_return fail("the archive address is not https: " + *url);
  co_return std::optional<Release>(Release{*version_text, *url, *signature});
}

boost::asio::awaitable<Result<std::string, std::string>> Updater::download(const Release& release) const {
  HttpRequest request;
  request.url = release.url;
  request.response_body_limit = kArchiveLimit;
  auto response = co_await client_.request(std::move(request));
  if (!response) co_return fail(std::move(response).error().message);
  if (response->status < 200 || response->status > 299) co_return fail(server_answered(response->status));

  // Key and signature each arrive as Base64 around a whole minisign text. This removes the outer
  // layer, and the parsers then decode the Base64 lines inside.
  auto key_text = decode_b64_text(config_.pubkey, "update key");
  if (!key_text) co_return fail(std::move(key_text).error());
  auto key = parse_public_key(*key_text);
  if (!key) co_return fail("bad update key: " + key.error());
  auto sig_text = decode_b64_text(release.signature, "archive signature");
  if (!sig_text) co_return fail(std::move(sig_text).error());
  auto sig = parse_signature(*sig_text);
  if (!sig) co_return fail("bad archive signature: " + sig.error());
  // The signature covers the body exactly as received, so nothing may change it before this check.
  if (auto verified = verify(*key, *sig, response->body); !verified)
    co_return fail("the archive isn't signed by Velmar's release key: " + verified.error());
  // A valid signature shows which key signed the archive, not which release it is. An archive
  // signed with "version:1.4.0" but offered as 2.0.0 passes verify and is refused here. Reading
  // the signed version is meaningful only after verify, which has checked the trusted comment.
  if (config::kUpdaterRequireSignedVersion) {
    auto named = signed_version(*sig);
    if (!named) co_return fail(std::string("the archive signature doesn't name a version"));
    auto signed_as = parse_version(*named);
    auto wanted = parse_version(release.version);
    if (!signed_as || !wanted || *signed_as != *wanted)
      co_return fail("the archive is signed for " + *named + ", not " + release.version);
  }
  co_return std::move(response->body);
}

}  // namespace velmar::update

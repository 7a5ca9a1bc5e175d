/*
 * Reports whether a usable saved sign-in exists, joining the stored credential with the token
 * manager's state. The credential decides `signedIn`, unless the manager is blocked or its
 * lifetime has ended; email and expiry come from the manager alone.
 */
#include "cloud_account/cloud_status.hpp"

#include "support/coroutine_frames.hpp"

#include <ctime>

#include "cloud_account/blocking.hpp"
#include "support/platform_words.hpp"

namespace velmar::cloud {

std::string rfc3339_utc(WallTime when) {
  // Floor rounds towards the past on both sides of 1970: half a second before the epoch becomes -1
  // and prints 1969-12-31T23:59:59Z, where truncation would give 0.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(text, n);
}

boost::asio::awaitable<Result<Json, NativeError>> cloud_status(CloudState& cloud) {
  auto& store = cloud.credentials();
  auto loaded = co_await on_blocking(cloud.blocking(), [&store] { return store.load_refresh_token(); });
  if (!loaded) co_return fail(join_error("Load cloud credentials", std::move(loaded).error()));
  if (!*loaded) co_return fail(std::move(*loaded).error());
  const auto& found = **loaded;
  // Read after the load, so a lock that happened during the wait still counts.
  const bool refused =
      cloud.tokens().state([](token::TokenState& s) { return s.blocked || s.lifetime->invalidated(); });
  bool signed_in = false;
  // A credential that does not decode counts as signed out, whereas a failed load has already
  // returned an error.
  if (!refused && found) {
    signed_in = cloud_session::NativeSessionCredential::decode(found->secret->view(),
                                                               cloud_session::Environment::Production)
                    .ok();
  }
  const auto status = cloud.tokens().status();
  Json out = Json::object();
  out["signedIn"] = signed_in;
  if (signed_in) {
    out["email"] = status.email ? Json(*status.email) : Json(nullptr);
    out["expiresAt"] = status.expires_at ? Json(rfc3339_utc(*status.expires_at)) : Json(nullptr);
    // The keyring is the one place a credential is ever read from.
    out["storage"] = platform_words::kCredentialStorageValue;
  } else {
    out["email"] = nullptr;
    out["expiresAt"] = nullptr;
    out["storage"] = "none";
  }
  co_return out;
}

}  // namespace velmar::cloud

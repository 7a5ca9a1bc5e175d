#pragma once
// The captured community session: the site's cookies and the account they
// belong to, kept only as one secret item, cached for the rest of the run
// once read, and turned into the `cookie` header of every call. The read
// side never fails: anything unusable reads as no session.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "secret_items/secret_items.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::skool {

inline constexpr std::string_view kSessionAccount = "skool-session";
inline constexpr std::string_view kSessionLabel = "Skool session";

struct SkoolSession {
  std::string auth_token;
  std::string client_id;
  std::string user_id;
  std::string user_name;
  // Every other cookie of the site, in the order the sign-in reported them.
  std::vector<std::pair<std::string, std::string>> extra;

  // "auth_token=…; client_id=…" then each extra pair. An extra cookie that
  // could not travel in one header line (a control byte in its value; a
  // name that is not a plain token) is left out rather than sent.
  std::string cookie_header() const;

  bool operator==(const SkoolSession&) const = default;
};

// The stored form: compact JSON with the fields in order, `extra` as
// [name, value] pairs.
std::string session_text(const SkoolSession& session);
// The stored form read back: keys in any order, unknown keys ignored, a
// repeated key, a missing token or client id, or a malformed pair is none.
std::optional<SkoolSession> session_from_text(std::string_view text);

// {present, userName}.
Json session_status(const std::optional<SkoolSession>& session);

class SessionStore {
 public:
  explicit SessionStore(std::shared_ptr<secret_items::SecretItems> items) : items_(std::move(items)) {}

  // The cached session; the secret item is read once, under the cache's
  // lock, so concurrent first loads wait for that one read.
  std::optional<SkoolSession> load_session();
  // Replaces the cached state (none means known absent).
  void cache_session(std::optional<SkoolSession> session);
  // Writes the secret item; the cache is the caller's to set afterwards.
  Result<Ok, NativeError> store_session(const SkoolSession& session);
  // Removes the secret item (its absence is success), then knows there is none.
  Result<Ok, NativeError> clear_session();
  // The secret item read as it stands, without the cache.
  std::optional<SkoolSession> load_session_from_storage();

 private:
  enum class Cached { not_loaded, absent, present };

  std::shared_ptr<secret_items::SecretItems> items_;
  std::mutex lock_;
  Cached state_ = Cached::not_loaded;
  SkoolSession session_;
};

}  // namespace velmar::skool

/*
 * Loads the production refresh token from the platform keyring and clears it so that the clearing
 * outlasts a partial failure. A small state file holds an epoch and a revoked flag per
 * environment; loads consult it before the keyring, and a clear writes a higher epoch with the
 * flag set before it removes any secret. Storage work runs under a lock for this process and then
 * one shared with other processes; the cache's own lock is the innermost. A cached token is tied
 * to the epoch it was loaded under, so an epoch moved by another process forces a fresh read.
 */
#include "cloud_session/credentials.hpp"

#include <sodium.h>

#include <array>
#include <limits>
#include <mutex>

#include "support/strict_json.hpp"
#include "support/platform_words.hpp"
#include "support/utf8.hpp"

namespace velmar::cloud_session {
namespace {

using Json = velmar::Json;

// Inclusive, and applied to the keyring value and the fallback file alike: 16384 bytes pass, 16385
// are refused.
constexpr std::size_t kMaxTokenBytes = 16384;

const StoreFileNames kSessionStateFile{"cloud-session-state.json", "cloud-session-state", "cloud session state",
                                       "Cloud session state is too large", 4096};
const StoreFileNames kCredentialsFile{"cloud-credentials.json", "cloud-credentials", "cloud credentials",
                                      "Cloud credential fallback is too large", 32768};

// One operation at a time in this process, before the lock shared with
// other processes.
Guarded<int>& mutation_lock() {
  // Built on first use. The int carries no data; only the mutual exclusion matters.
  static Guarded<int> lock;
  return lock;
}

// sodium_memzero is not optimised away, as a plain fill of a string about to be destroyed could
// be.
void wipe(std::string& text) { sodium_memzero(text.data(), text.size()); }

// Wipes its string values when it goes out of scope. Declaring the destructor suppresses the
// implicit move, so handing a WipedJson on copies it, and each copy wipes its own strings.
struct WipedJson {
  Json json;
  ~WipedJson() { wipe_strings(json); }
  static void wipe_strings(Json& j) {
    if (j.is_string()) wipe(j.get_ref<std::string&>());
    if (j.is_structured())
      for (auto& each : j) wipe_strings(each);
  }
};

std::string_view view(const age::WipedBytes& bytes) { return bytes.view(); }

// The old fallback file, read only so that clearing can take the
// production credential out of it; entries in the order they are written.
constexpr std::array<std::string_view, 4> kFallbackKeys = {"refreshTokenStaging", "refreshTokenProduction",
                                                           "deviceIdStaging", "deviceIdProduction"};

// A missing file reads as an empty object, so clearing needs no special case for it. An unknown
// key refuses the whole file: the writer below emits only the known keys, so a rewrite would
// silently drop the others.
Result<WipedJson, NativeError> read_credentials_file(const ConfigFolder& folder) {
  VELMAR_TRY(auto bytes, read_store_file(folder, kCredentialsFile));
  if (!bytes) return WipedJson{Json::object()};
  if (!is_valid_utf8(view(*bytes))) return fail(NativeError::invalid("Cloud credential fallback is not UTF-8: invalid UTF-8 sequence"));
  auto parsed = parse_strict_json(view(*bytes));
  if (!parsed) return fail(NativeError::invalid("Cloud credential fallback is invalid"));
  // Wrapped before the remaining checks, so that each early return below still wipes the parsed
  // values.
  WipedJson file{std::move(*parsed)};
  if (!file.json.is_object()) return fail(NativeError::invalid("Cloud credential fallback is invalid"));
  for (auto& [key, value] : file.json.items()) {
    if (std::find(kFallbackKeys.begin(), kFallbackKeys.end(), key) == kFallbackKeys.end() ||
        !(value.is_string() || value.is_null()))
      return fail(NativeError::invalid("Cloud credential fallback is invalid"));
  }
  for (std::string_view key : {"refreshTokenStaging", "deviceIdStaging", "refreshTokenProduction", "deviceIdProduction"}) {
    const auto it = file.json.find(key);
    // Null counts as absent and is skipped; an empty string does not, and is refused below.
    if (it == file.json.end() || it->is_null()) continue;
    const auto& text = it->get_ref<const std::string&>();
    const bool token = key.starts_with("refreshToken");
    const std::size_t max = token ? kMaxTokenBytes : 256;
    if (text.empty() || text.size() > max || text.find('\0') != std::string::npos)
      return fail(NativeError::invalid(token ? "Cloud refresh token has an invalid size" : "Cloud device ID has an invalid size"));
  }
  return file;
}

// Assembled by hand so that the order follows kFallbackKeys, whatever order the Json object keeps.
// Absent and null entries are left out, and when none remains the file is removed instead of being
// written as an empty object.
Result<Ok, NativeError> write_credentials_file(const ConfigFolder& folder, const Json& file) {
  std::string text = "{";
  for (std::string_view key : kFallbackKeys) {
    const auto it = file.find(key);
    if (it == file.end() || it->is_null()) continue;
    // More than the opening brace means an entry is already there, so a comma is due.
    if (text.size() > 1) text += ',';
    text += Json(std::string(key)).dump() + ":" + it->dump();
  }
  text += '}';
  Result<Ok, NativeError> written = text == "{}" ? remove_store_file(folder, kCredentialsFile)
                                                 : write_store_file(folder, kCredentialsFile, text);
  // The text may hold tokens, so it is wiped whether the write succeeded or failed.
  wipe(text);
  return written;
}

// Only a missing file gives the default state. Contents that do not decode are an error, so a
// damaged file cannot pass for one without a revocation.
Result<SessionState, NativeError> read_session_state(const ConfigFolder& folder) {
  VELMAR_TRY(auto bytes, read_store_file(folder, kSessionStateFile));
  if (!bytes) return SessionState{};
  return decode_session_state(view(*bytes));
}

Result<Ok, NativeError> write_session_state(const ConfigFolder& folder, const SessionState& state) {
  return write_store_file(folder, kSessionStateFile, encode_session_state(state));
}

NativeError keyring_io(std::string operation, std::string message) {
  return NativeError::io_message(std::move(operation), std::nullopt, std::move(message));
}

// The keyring's credential text: none for no item or an empty value.
Result<std::optional<StoredRefreshToken>, NativeError> stored_password(SecretItems& secrets) {
  auto found = secrets.find(kCredentialAccount);
  if (!found) {
    // The kind of fault changes only the wording; both end the load with an error, which callers
    // can tell from the empty answer for no item.
    const bool unreachable = found.error().kind == SecretItemFault::Kind::Unreachable;
    return fail(keyring_io((unreachable ? "Open cloud " : "Read cloud ") + platform_words::kKeyring + " entry",
                           found.error().message));
  }
  if (!*found || (*found)->size() == 0) return std::optional<StoredRefreshToken>();
  const std::string_view text = (*found)->view();
  // A value that is not text is a failed read, whatever its size.
  if (!is_valid_utf8(text))
    return fail(keyring_io("Read cloud " + platform_words::kKeyring + " entry", "The item's value is not UTF-8"));
  if (text.size() > kMaxTokenBytes || text.find('\0') != std::string_view::npos)
    return fail(NativeError::invalid("Cloud refresh token has an invalid size"));
  // Moves the bytes into shared ownership. The view in text refers to the moved-from object, so it
  // must not be used past this line.
  auto secret = std::make_shared<const age::WipedBytes>(std::move(**found));
  return std::optional(StoredRefreshToken{std::move(secret), CredentialSource::SecretStore});
}

// Both locks held. A keyring with no item answers none: the old fallback
// file is never a source of credentials.
Result<std::optional<StoredRefreshToken>, NativeError> load_from_storage(const ConfigFolder& folder,
                                                                         SecretItems& secrets) {
  VELMAR_TRY(SessionState state, read_session_state(folder));
  // Tested before the keyring is asked, so an item left behind by a clear that failed halfway is
  // not handed out.
  if (state.production.revoked) return std::optional<StoredRefreshToken>();
  return stored_password(secrets);
}

// Marks production as revoked under a new epoch: {7, false} becomes {8, true}. Staging is written
// back as it was read. At the 64-bit maximum it refuses, since wrapping to 0 would let old epoch
// numbers come round again.
Result<Ok, NativeError> advance_to_tombstone(const ConfigFolder& folder, SessionState state) {
  if (state.production.epoch == std::numeric_limits<std::uint64_t>::max())
    return fail(NativeError::limit_reached("Cloud session epoch is exhausted"));
  state.production = {state.production.epoch + 1, true};
  return write_session_state(folder, state);
}

// Both locks held. Every step runs even after a failure; the failures are
// reported together.
Result<Ok, NativeError> clear_material(const ConfigFolder& folder, SecretItems& secrets) {
  std::vector<std::string> failures;
  auto removed = secrets.remove(kCredentialAccount, nullptr);
  if (!removed) {
    if (removed.error().kind == SecretItemFault::Kind::Unreachable)
      failures.push_back("Open cloud refresh-token entry failed: " + removed.error().message);
    else
      failures.push_back(keyring_io("Clear cloud refresh token from " + platform_words::kKeyring, removed.error().message).text());
  }
  // If the fallback file cannot be read or decoded, it is left as it is and the failure joins the
  // list.
  auto file = read_credentials_file(folder);
  if (!file) {
    failures.push_back(file.error().text());
  } else {
    // Written back even without the credential, so a file left with no
    // entry is removed.
    if (auto it = file->json.find("refreshTokenProduction"); it != file->json.end()) {
      // Wiped before the erase, which would only free the memory with the token still in it.
      WipedJson::wipe_strings(*it);
      file->json.erase(it);
    }
    if (auto written = write_credentials_file(folder, file->json); !written) failures.push_back(written.error().text());
  }
  if (failures.empty()) return Ok{};
  std::string joined;
  // Two failures "a" and "b" are reported as "a; b".
  for (const auto& each : failures) joined += (joined.empty() ? "" : "; ") + each;
  return fail(keyring_io("Clear cloud refresh token", std::move(joined)));
}

}  // namespace

// Fixed key order without spaces. Staging at epoch 0 and production revoked at 3 give
// {"staging":{"epoch":0,"revoked":false},"production":{"epoch":3,"revoked":true}}, which
// decode_session_state accepts.
std::string encode_session_state(const SessionState& state) {
  const auto entry = [](const EnvironmentSessionState& e) {
    return "{\"epoch\":" + std::to_string(e.epoch) + ",\"revoked\":" + (e.revoked ? "true" : "false") + "}";
  };
  return "{\"staging\":" + entry(state.staging) + ",\"production\":" + entry(state.production) + "}";
}

// Both environments and both fields are required, and unknown names are refused. A field added to
// the encoder must be accepted here too, or the state just written can no longer be read.
Result<SessionState, NativeError> decode_session_state(std::string_view text) {
  const auto invalid = [](std::string why) { return fail(NativeError::invalid("Cloud session state is invalid: " + why)); };
  auto parsed = parse_strict_json(text);
  if (!parsed) return invalid(parsed.error());
  const Json& j = *parsed;
  if (!j.is_object()) return invalid("expected an object");
  for (auto& [key, value] : j.items())
    if (key != "staging" && key != "production") return invalid("unknown field `" + key + "`");
  SessionState state;
  // Each name is paired with the member it fills, so both environments pass the same checks.
  for (auto [key, out] : {std::pair{"staging", &state.staging}, std::pair{"production", &state.production}}) {
    if (!j.contains(key)) return invalid(std::string("missing field `") + key + "`");
    const Json& e = j[key];
    if (!e.is_object()) return invalid(std::string("`") + key + "` is not an object");
    for (auto& [field, value] : e.items())
      if (field != "epoch" && field != "revoked") return invalid("unknown field `" + field + "`");
    if (!e.contains("epoch")) return invalid("missing field `epoch`");
    if (!e.contains("revoked")) return invalid("missing field `revoked`");
    // The whole unsigned 64-bit range is accepted, because advance_to_tombstone can count up to
    // its maximum.
    const auto epoch = json_unsigned(e["epoch"], std::numeric_limits<std::uint64_t>::max());
    if (!epoch) return invalid("`epoch` is not an unsigned 64-bit integer");
    if (!e["revoked"].is_boolean()) return invalid("`revoked` is not a boolean");
    *out = {*epoch, e["revoked"].get<bool>()};
  }
  return state;
}

// When the guarded state gives no answer, this reports revoked, so the doubt withholds the token.
bool CredentialCache::is_revoked() const {
  auto revoked = state_.with([](State& s) { return std::holds_alternative<Revoked>(s); });
  return !revoked || *revoked;
}
void CredentialCache::revoke() {
  // The comma expression assigns and then yields true, giving the guard a value to return.
  state_.with([](State& s) { return (s = Revoked{}, true); });
}
// Unlike Revoked, Unloaded lets the next load go back to storage.
void CredentialCache::unload() {
  state_.with([](State& s) { return (s = Unloaded{}, true); });
}

// What an operation holds: the process's turn, the open folder and the
// lock shared with other processes (released before the turn).
struct CredentialStore::Held {
  // Members are destroyed in reverse order, so the lock is released before the folder's descriptor
  // closes; keep the folder first.
  ConfigFolder folder;
  CredentialStorageLock lock;
};

template <class Fn>
auto CredentialStore::locked(Fn&& fn) -> decltype(fn(std::declval<Held&>())) {
  using R = decltype(fn(std::declval<Held&>()));
  // The process's turn comes first, then the folder, then the shared lock; a failure in either of
  // the last two returns before fn runs. The outer result says whether the turn was granted, the
  // inner one is fn's own answer.
  auto answer = mutation_lock().with([&](int&) -> R {
    VELMAR_TRY(auto folder, cloud::app_config_root(config_dir_));
    VELMAR_TRY(auto lock, CredentialStorageLock::acquire(folder, lock_wait_));
    Held held{std::move(folder), std::move(lock)};
    return fn(held);
  });
  if (!answer) return fail(NativeError::invalid("Cloud credential operation lock is poisoned"));
  return std::move(*answer);
}

Result<std::optional<StoredRefreshToken>, NativeError> CredentialStore::load_refresh_token() {
  using Answer = Result<std::optional<StoredRefreshToken>, NativeError>;
  return locked([&](Held& held) -> Answer {
    VELMAR_TRY(SessionState state, read_session_state(held.folder));
    if (state.production.revoked) {
      // The revocation may come from another process; recording it here brings this process's
      // cache into line.
      cache_.revoke();
      return std::optional<StoredRefreshToken>();
    }
    auto answer = cache_.state_.with([&](CredentialCache::State& cached) -> Answer {
      // A cached revocation wins even while the file still shows a live session, because a clear
      // sets it before waiting for the locks.
      if (std::holds_alternative<CredentialCache::Revoked>(cached)) return std::optional<StoredRefreshToken>();
      // A token loaded at epoch 4 is reused while the file says 4; once it says 5, storage is read
      // again.
      if (auto* loaded = std::get_if<CredentialCache::Loaded>(&cached); loaded && loaded->epoch == state.production.epoch)
        return loaded->token;
      VELMAR_TRY(auto found, load_from_storage(held.folder, secrets_));
      // Reached only after a successful read, so a keyring error leaves the cache as it was and
      // the next call tries again. Finding no token is cached as well.
      cached = CredentialCache::Loaded{state.production.epoch, found};
      return found;
    });
    if (!answer) return fail(NativeError::invalid("Cloud credential cache is poisoned"));
    return std::move(*answer);
  });
}

// Answers only for the exact epoch the caller names, and reads storage each time without using or
// filling the cached token. It takes its locks itself instead of through locked(), so that a
// revoked cache can answer before the folder is opened.
Result<std::optional<StoredRefreshToken>, NativeError> CredentialStore::load_refresh_token_for_epoch(std::uint64_t epoch) {
  using Answer = Result<std::optional<StoredRefreshToken>, NativeError>;
  auto answer = mutation_lock().with([&](int&) -> Answer {
    if (cache_.is_revoked()) return std::optional<StoredRefreshToken>();
    VELMAR_TRY(auto folder, cloud::app_config_root(config_dir_));
    VELMAR_TRY(auto lock, CredentialStorageLock::acquire(folder, lock_wait_));
    VELMAR_TRY(SessionState state, read_session_state(folder));
    // Epoch 0 never matches, even when the state file holds 0.
    if (epoch == 0 || state.production.epoch != epoch || state.production.revoked) return std::optional<StoredRefreshToken>();
    return load_from_storage(folder, secrets_);
  });
  if (!answer) return fail(NativeError::invalid("Cloud credential operation lock is poisoned"));
  return std::move(*answer);
}

Result<Ok, NativeError> CredentialStore::clear_refresh_token() {
  // Before any lock: even if the rest fails, this process never answers
  // the old secret again.
  cache_.revoke();
  return locked([&](Held& held) -> Result<Ok, NativeError> {
    VELMAR_TRY(SessionState state, read_session_state(held.folder));
    // The tombstone goes first: if removing the secrets then fails, the file already says revoked
    // and loads answer none. If writing it fails, the keyring and the fallback file are not
    // touched.
    VELMAR_TRY_VOID(advance_to_tombstone(held.folder, state));
    return clear_material(held.folder, secrets_);
  });
}

// True means this call did the clearing; false means the session was already revoked or has
// another epoch. On an error the cache stays revoked.
Result<bool, NativeError> CredentialStore::clear_refresh_token_if_epoch(std::uint64_t epoch) {
  cache_.revoke();
  return locked([&](Held& held) -> Result<bool, NativeError> {
    VELMAR_TRY(SessionState state, read_session_state(held.folder));
    if (state.production.revoked) {
      // Set again because another operation may have unloaded the cache while this one waited for
      // its turn.
      cache_.revoke();
      return false;
    }
    if (state.production.epoch != epoch) {
      // Another epoch means the caller's session is no longer the current one, so the early
      // revocation is lifted and the next load reads storage.
      cache_.unload();
      return false;
    }
    VELMAR_TRY_VOID(advance_to_tombstone(held.folder, state));
    VELMAR_TRY_VOID(clear_material(held.folder, secrets_));
    return true;
  });
}

}  // namespace velmar::cloud_session

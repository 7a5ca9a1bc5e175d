#include "socials/api_key.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <vector>

#include "support/platform_words.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar::socials {
namespace {

using secret_items::SecretItemFault;

bool lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The last four characters (never part of one), or none when there are fewer.
std::optional<std::string> last_four(std::string_view key) {
  std::size_t at = key.size();
  for (int found = 0; found < 4; ++found) {
    if (at == 0) return std::nullopt;
    --at;
    while (at > 0 && continuation(key[at])) --at;
  }
  return std::string(key.substr(at));
}

const std::string kSecretItem = "Zernio " + platform_words::kKeyring;
const std::string kOpenItem = "Open " + kSecretItem + " entry";

// Removes the item; its absence is success.
Result<Ok, NativeError> delete_secret_item(secret_items::SecretItems& items, const std::string& operation,
                                           std::shared_ptr<const void> hold) {
  auto removed = items.remove(kApiKeyAccount, std::move(hold));
  if (!removed) return fail(NativeError::io_message(operation, std::nullopt, removed.error().message));
  return Ok{};
}

}  // namespace

Result<Ok, NativeError> validate_api_key(std::string_view key) {
  const bool good = key.size() == kApiKeyBytes && key.starts_with(kApiKeyPrefix) &&
                    std::all_of(key.begin() + kApiKeyPrefix.size(), key.end(), lower_hex);
  if (good) return Ok{};
  return fail(NativeError::invalid("That is not a Zernio API key. Keys look like " + std::string(kApiKeyPrefix) +
                                   " followed by 64 hex characters."));
}

Json api_key_status(const std::optional<LoadedKey>& key) {
  const auto four = key ? last_four(key->key) : std::nullopt;
  Json out = Json::object();
  out["present"] = four.has_value();
  out["lastFour"] = four.value_or("");
  out["storage"] = four ? platform_words::kCredentialStorageValue : std::string("none");
  return out;
}

std::optional<LoadedKey> CredentialCache::load(const std::function<Result<std::optional<LoadedKey>, Ok>()>& read) {
  const std::uint64_t ticket = tickets_.fetch_add(1);
  std::lock_guard held(lock_);
  if (loaded_) return key_;
  if (ticket < failed_before_) return std::nullopt;
  auto found = read();
  if (!found) {
    failed_before_ = tickets_.load();
    return std::nullopt;
  }
  loaded_ = true;
  key_ = std::move(*found);
  return key_;
}

std::optional<LoadedKey> CredentialCache::cached() const {
  std::lock_guard held(lock_);
  return loaded_ ? key_ : std::nullopt;
}

void CredentialCache::set(std::optional<LoadedKey> key) {
  std::lock_guard held(lock_);
  loaded_ = true;
  key_ = std::move(key);
}

struct MutationGate::Hold {
  explicit Hold(std::shared_ptr<State> state) : state(std::move(state)) {}
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  ~Hold() {
    {
      std::lock_guard inner(state->lock);
      state->held = false;
    }
    state->released.notify_one();
  }
  std::shared_ptr<State> state;
};

std::shared_ptr<const void> MutationGate::acquire() {
  std::unique_lock held(state_->lock);
  state_->released.wait(held, [this] { return !state_->held; });
  state_->held = true;
  return std::make_shared<const Hold>(state_);
}

Result<std::optional<LoadedKey>, Ok> ApiKeyStore::read_storage() {
  auto found = items_->find(kApiKeyAccount);
  if (!found) return fail(Ok{});
  if (!*found || (*found)->size() == 0) return std::optional<LoadedKey>();
  const auto& bytes = **found;
  std::string key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The item holds the key as text; other bytes are no key.
  if (!is_valid_utf8(key)) return std::optional<LoadedKey>();
  return std::optional<LoadedKey>(LoadedKey{std::move(key), ApiKeyStorage::secret_item});
}

std::optional<LoadedKey> ApiKeyStore::load_api_key() {
  return cache_.load([this] { return read_storage(); });
}

Result<std::string, NativeError> ApiKeyStore::require_api_key() {
  auto key = load_api_key();
  if (!key) return fail(NativeError::invalid("Connect a Zernio API key in Settings ▸ Socials first."));
  return std::move(key->key);
}

Json ApiKeyStore::status(bool allow_interaction) {
  return api_key_status(allow_interaction ? load_api_key() : cached_api_key());
}

Result<Json, NativeError> ApiKeyStore::set_api_key(std::string_view given) {
  const std::string key(trim_white_space(given));
  if (auto valid = validate_api_key(key); !valid) return fail(std::move(valid).error());
  const auto hold = gate_.acquire();
  const std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>(key.data()), key.size());
  auto stored = items_->store(kApiKeyAccount, kApiKeyLabel, data, hold);
  if (!stored) {
    const bool unreachable = stored.error().kind == SecretItemFault::Kind::Unreachable;
    return fail(NativeError::io_message(unreachable ? kOpenItem : "Store Zernio key", std::nullopt,
                                        stored.error().message));
  }
  if (auto removed = remove_plain_file_(); !removed) {
    auto rolled_back = delete_secret_item(*items_, "Roll back Zernio key", hold);
    if (rolled_back) return fail(std::move(removed).error());
    return fail(NativeError::io_message("Store Zernio key", std::nullopt,
                                        "fallback cleanup failed (" + removed.error().text() +
                                            "); " + platform_words::kKeyring + " rollback also failed (" +
                                            rolled_back.error().text() + ")"));
  }
  LoadedKey loaded{key, ApiKeyStorage::secret_item};
  cache_.set(loaded);
  return api_key_status(loaded);
}

Result<Ok, NativeError> ApiKeyStore::clear_api_key() {
  const auto hold = gate_.acquire();
  std::vector<std::string> failures;
  auto removed = items_->remove(kApiKeyAccount, hold);
  if (!removed) {
    if (removed.error().kind == SecretItemFault::Kind::Unreachable)
      failures.push_back(kOpenItem + " failed: " + removed.error().message);
    else
      failures.push_back(
          NativeError::io_message("Clear " + kSecretItem + " key", std::nullopt, removed.error().message).text());
  }
  if (auto plain = remove_plain_file_(); !plain) failures.push_back(plain.error().text());
  if (failures.empty()) {
    cache_.set(std::nullopt);
    return Ok{};
  }
  std::string joined;
  for (const auto& text : failures) joined += (joined.empty() ? "" : "; ") + text;
  return fail(NativeError::io_message("Clear Zernio credentials", std::nullopt, std::move(joined)));
}

PlainFileRemoval plain_file_removal(std::function<Result<std::string, NativeError>()> config_dir) {
  return [config_dir = std::move(config_dir)]() -> Result<Ok, NativeError> {
    auto dir_path = config_dir();
    if (!dir_path) return fail(std::move(dir_path).error());
    const std::string file = *dir_path + "/" + std::string(kPlainCredentialsFile);
    UniqueFd dir(::open(dir_path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
      if (errno == ENOENT) return Ok{};
      return fail(NativeError::io_errno("Remove Socials credentials", file, errno));
    }
    const std::string name(kPlainCredentialsFile);
    if (::unlinkat(dir.get(), name.c_str(), 0) != 0 && errno != ENOENT)
      return fail(NativeError::io_errno("Remove Socials credentials", file, errno));
    return Ok{};
  };
}

}  // namespace velmar::socials

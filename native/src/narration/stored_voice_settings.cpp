/*
 * Keeps one cache for the settings file and one for the keyring, each under its own mutex, so a
 * slow keyring call does not hold up the preference; no method takes both. Writes go to the file
 * or the keyring first and to the cache only on success, so a failed write leaves the cached value
 * as it was. Failed reads are not cached, and the next call tries again.
 */
#include "narration/stored_voice_settings.hpp"

#include <span>

#include "fs/atomic_write.hpp"
#include "narration/provider_tables.hpp"
#include "support/platform_words.hpp"

namespace velmar::narration {

namespace {

// Every keyring failure but a missing item: locked, refused, unreachable or
// too slow. The keyring's own text is dropped, as it may name the account.
NativeError keyring_unavailable() {
  return NativeError::invalid("Voice credentials require an unlocked " + platform_words::kKeyring + ".");
}

std::string item_label(Provider provider) { return "Velmar " + std::string(display_name(provider)) + " voice API key"; }

// The span only borrows the bytes and is valid no longer than `text` is.
std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace

Result<Provider, NativeError> StoredVoiceSettings::preferred_provider() {
  std::lock_guard held(preference_lock_);
  if (preference_) return *preference_;
  VELMAR_TRY(auto path, preference_path(folder_));
  VELMAR_TRY(StoredPreference stored, read_preference(path));
  preference_ = stored.provider;
  return stored.provider;
}

Result<Ok, NativeError> StoredVoiceSettings::save_preferred_provider(Provider provider) {
  std::lock_guard held(preference_lock_);
  VELMAR_TRY(auto path, preference_path(folder_));
  // Read afresh even when the preference is cached, because the write below needs the precondition
  // of the file as it stands now.
  VELMAR_TRY(StoredPreference stored, read_preference(path));
  if (auto made = folder_.create(); !made)
    return fail(NativeError::io_message("Create voice settings directory", path.parent_path().string(), made.error()));
  const std::string text = to_json(Preference{provider}).dump();
  VELMAR_TRY_VOID(atomic_write_text(path, text, stored.precondition));
  preference_ = provider;
  return Ok{};
}

Result<std::optional<age::WipedBytes>, NativeError> StoredVoiceSettings::read_key(Provider provider) {
  std::lock_guard held(keys_lock_);
  // The caller gets a copy of its own, as the cached one may be replaced or erased once the lock
  // is released.
  if (auto cached = keys_.find(provider); cached != keys_.end())
    return std::optional<age::WipedBytes>(age::wiped_copy(cached->second.view()));
  // There are two layers: an empty `found` is a keyring failure, while an empty `*found` means the
  // keyring answered that it holds no item.
  auto found = items_->find(provider_name(provider));
  if (!found) return fail(keyring_unavailable());
  if (!*found) return std::optional<age::WipedBytes>();
  keys_.insert_or_assign(provider, age::wiped_copy((*found)->view()));
  return std::move(*found);
}

Result<bool, NativeError> StoredVoiceSettings::has_key(Provider provider) {
  // A key found here also lands in the cache, so a later cached_keys lists the provider.
  VELMAR_TRY(auto key, read_key(provider));
  return key.has_value();
}

Result<std::vector<Provider>, NativeError> StoredVoiceSettings::cached_keys() {
  // No keyring call is made here, but this can wait for one that another thread has under way.
  std::lock_guard held(keys_lock_);
  std::vector<Provider> known;
  for (const auto& entry : keys_) known.push_back(entry.first);
  return known;
}

Result<Ok, NativeError> StoredVoiceSettings::store_key(Provider provider, std::string_view key) {
  std::lock_guard held(keys_lock_);
  auto stored = items_->store(provider_name(provider), item_label(provider), bytes_of(key), nullptr);
  if (!stored) return fail(keyring_unavailable());
  // A plain insert would keep the former key in the cache. Running jobs are left alone here; only
  // delete_key cancels them.
  keys_.insert_or_assign(provider, age::wiped_copy(key));
  return Ok{};
}

Result<Ok, NativeError> StoredVoiceSettings::delete_key(Provider provider) {
  std::lock_guard held(keys_lock_);
  auto removed = items_->remove(provider_name(provider), nullptr);
  // On failure the cached key stays and the provider's jobs go on.
  if (!removed) return fail(keyring_unavailable());
  keys_.erase(provider);
  // Still under the key lock: a job that read the old key is cancelled
  // before any other key operation runs.
  if (jobs_) jobs_->cancel_running(provider);
  return Ok{};
}

}  // namespace velmar::narration

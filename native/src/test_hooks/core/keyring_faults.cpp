// Fault injection for the keyring writes of document keys and trust
// ledgers: tests install a hook that may fail, or stop the process at, any
// named write; while none is installed the probe stays null.
#include <mutex>

#include "document_crypto/keyring_step.hpp"

namespace velmar::document_crypto {

namespace {
std::mutex hook_mutex;
KeyringStepHook hook;

int ask_hook(std::string_view step) {
  KeyringStepHook h;
  {
    std::lock_guard lock(hook_mutex);
    h = hook;
  }
  return h ? h(step) : 0;
}
}  // namespace

void set_keyring_step_hook(KeyringStepHook h) {
  std::lock_guard lock(hook_mutex);
  hook = std::move(h);
  keyring_step_probe.store(hook ? &ask_hook : nullptr, std::memory_order_release);
}

}  // namespace velmar::document_crypto

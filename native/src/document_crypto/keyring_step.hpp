#pragma once
// The seam before each keyring write of the document keys and the trust
// ledger, named like the durable-write steps (fs/fs_step.hpp): test builds
// can make a chosen write fail, or stop the process dead right before it,
// to prove that a failure or a crash between two writes leaves nothing that
// the next operation cannot settle.
#include <atomic>
#include <functional>
#include <string_view>

namespace velmar::document_crypto {

// Asked before each write while set: a non-zero answer fails that write
// without making it. Only the test hooks library sets it.
using KeyringStepProbe = int (*)(std::string_view step);
extern constinit std::atomic<KeyringStepProbe> keyring_step_probe;

// Defined only in the test hooks library: product code that calls it does not link.
using KeyringStepHook = std::function<int(std::string_view step)>;
void set_keyring_step_hook(KeyringStepHook hook);

inline int keyring_step(std::string_view step) {
  if (KeyringStepProbe probe = keyring_step_probe.load(std::memory_order_acquire)) return probe(step);
  return 0;
}

}  // namespace velmar::document_crypto

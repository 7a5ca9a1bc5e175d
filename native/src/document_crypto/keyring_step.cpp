/*
 * Defines the shared probe pointer, null until something sets it.
 */
#include "document_crypto/keyring_step.hpp"

namespace velmar::document_crypto {

constinit std::atomic<KeyringStepProbe> keyring_step_probe{nullptr};

}  // namespace velmar::document_crypto

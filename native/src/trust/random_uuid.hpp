#pragma once
// A fresh random UUID, version 4 with the RFC 4122 variant, from the crypto
// library's generator.
#include "trust/trust_types.hpp"

namespace velmar::trust {

Uuid random_uuid_v4();

}  // namespace velmar::trust

#pragma once
// Document keys and trust ledgers are kept as secret items, all under one
// label.
#include <string_view>

#include "secret_items/secret_items.hpp"

namespace velmar::document_crypto {

using secret_items::SecretItemFault;
using secret_items::SecretItems;

inline constexpr std::string_view kDocumentItemLabel = "Velmar document sharing";

}  // namespace velmar::document_crypto

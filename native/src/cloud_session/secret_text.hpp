#pragma once
// Session material held in memory: wiped when the last holder lets go.
// A loaded credential text is shared by reference count between the
// process's cache and whoever loaded it, and never copied.
#include <memory>
#include <string_view>

#include "age/wiped_bytes.hpp"

namespace velmar::cloud_session {

using SecretText = std::shared_ptr<const age::WipedBytes>;

inline SecretText make_secret_text(std::string_view text) {
  age::WipedBytes bytes(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) bytes.data()[i] = static_cast<unsigned char>(text[i]);
  bytes.resize(text.size());
  return std::make_shared<const age::WipedBytes>(std::move(bytes));
}

}  // namespace velmar::cloud_session

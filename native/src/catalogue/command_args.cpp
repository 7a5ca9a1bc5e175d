/*
 * Typed reads over one command's decoded arguments. The typed getters reach their value through
 * `json`, which answers an absent key with a shared null, and leave the conversion to nlohmann.
 * The optional getters and `texts` ask `has` first, so absent and null read alike.
 */
#include "catalogue/command_args.hpp"

#include <string.h>

namespace velmar::catalogue {

namespace {
// Static because `json` returns a reference, which must outlive the call.
const nlohmann::json& null_json() {
  static const nlohmann::json n;
  return n;
}
}  // namespace

const nlohmann::json& CommandArgs::json(std::string_view key) const {
  auto it = payload_.find(key);
  return it == payload_.end() ? null_json() : *it;
}

void CommandArgs::wipe_text(std::string_view key) {
  auto it = payload_.find(key);
  if (it == payload_.end() || !it->is_string()) return;
  // A reference to the stored string: `get<std::string>()` would wipe only a copy.
  std::string& text = it->get_ref<std::string&>();
  ::explicit_bzero(text.data(), text.capacity());
  // The key stays, now holding an empty string, so `has` still answers true.
  text.clear();
}

bool CommandArgs::has(std::string_view key) const { return !json(key).is_null(); }

// Null makes nlohmann throw a type_error, so an optional argument goes through `opt_text`.
std::string CommandArgs::text(std::string_view key) const { return json(key).get<std::string>(); }

std::optional<std::string> CommandArgs::opt_text(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return text(key);
}

bool CommandArgs::boolean(std::string_view key) const { return json(key).get<bool>(); }

std::optional<bool> CommandArgs::opt_boolean(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return boolean(key);
}

std::uint64_t CommandArgs::unsigned_int(std::string_view key) const { return json(key).get<std::uint64_t>(); }

std::optional<std::uint64_t> CommandArgs::opt_unsigned_int(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return unsigned_int(key);
}

std::int64_t CommandArgs::integer(std::string_view key) const { return json(key).get<std::int64_t>(); }

std::vector<std::string> CommandArgs::texts(std::string_view key) const {
  if (!has(key)) return {};
  return json(key).get<std::vector<std::string>>();
}

}  // namespace velmar::catalogue

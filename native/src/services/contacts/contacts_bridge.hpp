#pragma once
// The core's side of the contacts area: each call answers a text or an
// error message.
#include <string>

#include "bridge/contacts_entries.hpp"
#include "support/result.hpp"

namespace velmar::contacts::bridge {

using Entries = velmar::bridge::ContactsEntries;

Result<std::string, std::string> take_bridge_string(const Entries& entries, char* text);
Result<std::string, std::string> status(const Entries& entries);
Result<std::string, std::string> search(const Entries& entries, const std::string& query, int limit);
Result<std::string, std::string> create(const Entries& entries, const std::string& fields_json);

}  // namespace velmar::contacts::bridge

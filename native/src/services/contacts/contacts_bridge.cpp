/*
 * Turns bridge answers into owned strings or error messages: the text an entry returns goes to the
 * shared take_bridge_string together with the table's release function. Arguments travel as C
 * strings, so a text that is not passable is refused before its entry is called; an embedded null
 * byte would cut it short.
 */
#include "services/contacts/contacts_bridge.hpp"

#include "bridge/bridge_text.hpp"

namespace velmar::contacts::bridge {

Result<std::string, std::string> take_bridge_string(const Entries& entries, char* text) {
  return velmar::bridge::take_bridge_string(text, entries.release, "contacts bridge returned no data");
}

Result<std::string, std::string> status(const Entries& entries) { return take_bridge_string(entries, entries.status()); }

Result<std::string, std::string> search(const Entries& entries, const std::string& query, int limit) {
  if (!velmar::bridge::passable(query)) return fail(std::string("contact search contains an invalid null byte"));
  return take_bridge_string(entries, entries.search(query.c_str(), limit));
}

Result<std::string, std::string> create(const Entries& entries, const std::string& fields_json) {
  if (!velmar::bridge::passable(fields_json)) return fail(std::string("contact contains an invalid null byte"));
  return take_bridge_string(entries, entries.create(fields_json.c_str()));
}

}  // namespace velmar::contacts::bridge

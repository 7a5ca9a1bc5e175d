#pragma once
// Argument decoding with the exact failure texts the page relies on.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "catalogue/command_args.hpp"
#include "catalogue/command_entry.hpp"
#include "support/result.hpp"

namespace velmar::catalogue {

// What the page sent: a JSON body, or bytes that are not a JSON object.
struct Payload {
  nlohmann::json value;  // an object when !raw_bytes
  bool raw_bytes = false;
};

// Parses a request body. An empty body is the empty object; a body that is
// not a JSON object is a raw-bytes payload.
Payload parse_payload(std::string_view body);

// Checks the payload against the command's arguments in declared order and
// returns the decoded arguments, or the invalid-args text of the first
// failure ("invalid args `{key}` for command `{name}`: {inner}").
Result<CommandArgs, std::string> decode_args(const CommandEntry& entry, const Payload& payload,
                                             std::string calling_window);

}  // namespace velmar::catalogue

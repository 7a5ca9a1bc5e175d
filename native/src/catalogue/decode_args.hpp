#pragma once
// Argument decoding with the exact failure texts the page relies on.
#include <nlohmann/json.hpp>
#include <optional>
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
  // The body's text while it is still unparsed: a command that runs on a
  // worker parses it there, so a large argument never holds up the window.
  std::optional<std::string> body;
  // The body is "key \n header JSON \n text": one large text sent as its
  // own bytes, so that it is neither escaped nor unescaped.
  bool text_and_header = false;
};

// Parses a request body. An empty body is the empty object; a body that is
// not a JSON object is a raw-bytes payload.
Payload parse_payload(std::string_view body);
// A body to be parsed by `decode_args`, where the command runs.
Payload unparsed_payload(std::string body, bool text_and_header = false);
// The payload with its body parsed (a parsed one as it is).
Payload parsed_payload(Payload payload);

// Checks the payload against the command's arguments in declared order and
// returns the decoded arguments, or the invalid-args text of the first
// failure ("invalid args `{key}` for command `{name}`: {inner}"). An
// unparsed body is parsed here, keeping only the declared keys; the values
// are moved, not copied (a text may be tens of MiB).
Result<CommandArgs, std::string> decode_args(const CommandEntry& entry, Payload payload, std::string calling_window);

}  // namespace velmar::catalogue

/*
 * Parses a project command from JSON, checks it against fixed bounds and writes it back as JSON.
 * Parsing settles shape alone, so an unlisted program or an oversized argument still parses and is
 * refused by validate_command. The functions share no state, and validation leaves the command
 * unchanged.
 */
#include "coding_checks/project_command.hpp"

#include <algorithm>

#include "support/utf8.hpp"

namespace velmar::coding_checks {

namespace {

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, which UTF-8
// writes as 0xC2 0x80 to 0xC2 0x9F). Other bytes of multi-byte characters
// are never below 0x80, so a byte scan suffices.
bool has_control(std::string_view arg) {
  for (std::size_t i = 0; i < arg.size(); ++i) {
    const auto c = static_cast<unsigned char>(arg[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0085 arrives as C2 85 and is refused, while U+00A0 (C2 A0) passes.
    if (c == 0xC2 && i + 1 < arg.size()) {
      const auto next = static_cast<unsigned char>(arg[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

Result<Ok, NativeError> validate_command(const ProjectCommand& command) {
  const auto refused = [] { return fail(NativeError::invalid(kUnsupportedCommand)); };
  if (std::find(kAllowedPrograms.begin(), kAllowedPrograms.end(), command.program) == kAllowedPrograms.end())
    return refused();
  if (command.args.size() > kMaxArguments) return refused();
  std::size_t total = 0;
  for (const std::string& arg : command.args) {
    // The size test comes first, so neither scan runs over an oversized argument. An empty
    // argument passes and still counts towards the 64.
    if (arg.size() > kMaxArgumentBytes || !is_valid_utf8(arg) || has_control(arg)) return refused();
    total += arg.size();
  }
  // Four arguments of 4,096 bytes reach 16,384 and pass; one more byte in a fifth is refused.
  if (total > kMaxArgumentsBytes) return refused();
  return Ok{};
}

Json command_to_json(const ProjectCommand& command) {
  Json out = Json::object();
  out["program"] = command.program;
  out["args"] = command.args;
  return out;
}

}  // namespace velmar::coding_checks

namespace velmar::coding_checks {

Result<ProjectCommand, NativeError> command_from_json(const Json& value) {
  const auto refused = [] { return fail(NativeError::invalid("Invalid project command")); };
  // Exactly two members with both names present rules out extra keys, and the lookups below rely
  // on both existing.
  if (!value.is_object() || value.size() != 2 || !value.contains("program") || !value.contains("args"))
    return refused();
  const Json& program = value["program"];
  const Json& args = value["args"];
  if (!program.is_string() || !args.is_array()) return refused();
  ProjectCommand command;
  command.program = program.get<std::string>();
  for (const Json& arg : args) {
    if (!arg.is_string()) return refused();
    command.args.push_back(arg.get<std::string>());
  }
  return command;
}

}  // namespace velmar::coding_checks

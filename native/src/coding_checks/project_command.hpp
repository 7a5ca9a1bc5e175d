#pragma once
// What a check may run: one program from a fixed list of build and test
// tools with its arguments passed as they are, never a shell command line.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding_checks {

inline constexpr const char* kUnsupportedCommand =
    "Use a supported project build/test program with at most 64 arguments; shell command strings are not accepted";

inline constexpr std::array<std::string_view, 17> kAllowedPrograms{
    "go",   "uv",    "npm",   "bun",   "pnpm",   "yarn",   "make",    "node",      "deno",
    "cargo", "rustc", "cmake", "swift", "python", "pytest", "python3", "xcodebuild"};

inline constexpr std::size_t kMaxArguments = 64;
inline constexpr std::size_t kMaxArgumentBytes = 4096;
inline constexpr std::size_t kMaxArgumentsBytes = 16384;

struct ProjectCommand {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const ProjectCommand&) const = default;
};

// The allowed name byte for byte, at most 64 arguments of at most 4,096
// bytes each and 16,384 together, and no control characters (C0, DEL, C1).
// Every refusal is the one invalid_argument message above.
Result<Ok, NativeError> validate_command(const ProjectCommand& command);

// The argument's form: an object of exactly "program" (text) and "args"
// (list of texts); anything else is invalid_argument "Invalid project
// command". The result still has to pass validate_command.
Result<ProjectCommand, NativeError> command_from_json(const Json& value);

// The receipt's form: {"program", "args"} in that order.
Json command_to_json(const ProjectCommand& command);

}  // namespace velmar::coding_checks

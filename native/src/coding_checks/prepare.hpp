#pragma once
// Everything a check's sandbox needs, made before anything starts: the
// program found on a PATH folder the sandbox shows, the private HOME and
// TMPDIR folders inside the copy, the copy as the only writable folder and
// a clean environment.
#include <filesystem>
#include <string>

#include "coding_checks/project_command.hpp"
#include "sandbox/profile.hpp"

namespace velmar::coding_checks {

inline constexpr const char* kHomeFolder = ".velmar-command-home";
inline constexpr const char* kTempFolder = ".velmar-command-tmp";
// Where the application itself has no PATH.
inline constexpr const char* kDefaultPath = "/usr/bin:/bin:/usr/local/bin";

struct Prepared {
  sandbox::Profile profile;
  sandbox::Program program;  // the program by its absolute path
};

// The host's side of the check: its PATH and the user's home folder (which
// the sandbox hides); taken from the process when not given.
struct Host {
  std::string path_value;
  std::filesystem::path home;
  static Host current();
};

// Errors: validate_command's; the sandbox's unsupported answer; the private
// folder's; invalid_argument "Coding workspace path must be UTF-8"; io_error
// "Start isolated project check" (ENOENT) when no shown PATH folder holds
// the program.
Result<Prepared, NativeError> prepare(const std::filesystem::path& project, const ProjectCommand& command,
                                      const Host& host = Host::current());

// Creates `name` beneath `parent` (0700) when missing, through descriptors,
// then requires a real directory of mode exactly 0700 owned by this user.
Result<Ok, NativeError> private_directory(const std::filesystem::path& parent, const char* name);

}  // namespace velmar::coding_checks

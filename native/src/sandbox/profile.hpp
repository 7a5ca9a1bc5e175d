#pragma once
// What a sandboxed program may see: the system folders and the allow-listed
// toolchains read-only, the workspace folder as the only writable place,
// empty scratch folders over /tmp, /run, /var/tmp and the home folder (which
// hide the automation socket, the session bus and the display sockets), a
// clean environment and no network. The argument list handed to bubblewrap
// is built here and nowhere else.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmar::sandbox {

struct Profile {
  // The only writable folder, seen inside at its own canonical path.
  std::filesystem::path workspace;
  // The user's home folder: hidden behind an empty scratch folder.
  std::filesystem::path home;
  // Extra read-only folders (toolchains, PATH folders). Folders that would
  // uncover the home folder, a runtime or temporary folder are left out.
  std::vector<std::filesystem::path> toolchains;
  // The program's whole environment, NAME and value; nothing else is passed.
  std::vector<std::pair<std::string, std::string>> environment;
  // A preview's relay (our own executable, absolute and canonical) and the
  // sandbox's end of its control pair: the relay is shown read-only inside
  // and runs the program; empty for a check.
  std::filesystem::path relay;
  int relay_fd = -1;
  // A check's entry (our own executable, absolute and canonical), shown
  // where the relay would be: it runs the program and reports its wait
  // status to `run`. Empty for a preview.
  std::filesystem::path entry;
};

struct Program {
  std::string name;  // looked up on the environment's PATH inside the sandbox
  std::vector<std::string> args;
};

// The bubblewrap arguments (without the bubblewrap program itself) that run
// `program` under `profile`; `info_fd` is the descriptor on which bubblewrap
// reports the host pid of the sandbox's first process. The workspace must
// already be canonical.
std::vector<std::string> bwrap_arguments(const Profile& profile, const Program& program, int info_fd);

// The namespaces, the read-only system folders, /proc and /dev: what every
// sandbox starts from.
std::vector<std::string> isolation_arguments();

// The read-only system folders that exist on this machine.
std::vector<std::filesystem::path> system_folders();

// Whether an extra read-only folder may be shown: an absolute, canonical
// folder that neither holds nor lies inside the home folder's hidden parts
// (the home folder itself or one of its ancestors), /tmp, /run, /var/tmp or
// the root.
bool toolchain_allowed(const std::filesystem::path& folder, const std::filesystem::path& home);

// The existing folders of a PATH value, canonical, each once, that
// `toolchain_allowed` admits.
std::vector<std::filesystem::path> path_folders(const std::string& path_value, const std::filesystem::path& home);

}  // namespace velmar::sandbox

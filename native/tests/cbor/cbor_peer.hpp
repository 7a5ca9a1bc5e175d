#pragma once
// Debian's cbor2 as a child process: the independent reader and writer that
// the canonical encoding is checked against (cbor_peer.py says what it does).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_exit.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"
#include "test_paths.hpp"

extern char** environ;

namespace velmar::test {

// Debian's interpreter, which has the python3-cbor2 package.
inline constexpr const char* kCborPython = "/usr/bin/python3";

// The peer's stdout lines for `input` on its stdin; a failure when it did
// not finish cleanly within its bound.
inline std::vector<std::string> run_cbor_peer(const std::vector<std::string>& args, std::string_view input) {
  TempDir dir;
  const std::string in = (dir.path() / "in").string(), out = (dir.path() / "out").string();
  write_file(in, input);
  const std::string script = std::string(source_dir()) + "/tests/cbor/cbor_peer.py";
  std::vector<std::string> argv = {kCborPython, script};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kCborPython, &actions, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "could not start " << kCborPython;
    return {};
  }
  const auto status = wait_for_child(pid, std::chrono::seconds(60));
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    ADD_FAILURE() << "the cbor2 peer failed or did not finish within 60 s (is python3-cbor2 installed?)";
    return {};
  }
  std::vector<std::string> lines;
  std::istringstream text(read_file(out));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

}  // namespace velmar::test

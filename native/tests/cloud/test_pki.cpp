/*
 * Makes two separate certificate chains by running the openssl command in a temporary directory,
 * each a self-signed CA and one server certificate signed by it. The constructor writes the
 * extension file first, then creates each CA before issuing from it, because signing reads the
 * CA's key and certificate from disk. The first failing step stops the rest and leaves the PEM
 * texts and identities empty, so users check ready() first.
 */
#include "cloud/test_pki.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "support/child_exit.hpp"

// POSIX leaves this declaration to the program; it passes the parent's environment on to openssl.
extern char** environ;

namespace velmar::test {
namespace {

// openssl with its output discarded and a bound on how long it may take.
bool run_openssl(const std::filesystem::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/openssl");
  std::vector<char*> argv;
  // The pointers refer into the strings of args, so they are taken after the insert above, which
  // moves those strings. The list must end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child changes directory, so relative names such as "ca.key" resolve inside dir while
  // the test process stays where it is.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  // An empty status, death by a signal and a nonzero exit code all count as failure.
  const auto status = wait_for_child(pid, std::chrono::seconds(30));
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TestPki::TestPki() {
  const auto& d = dir_.path();
  {
    // The inner block closes the stream, so the file is fully written before openssl reads it.
    std::ofstream ext(d / "server.ext");
    ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n";
  }
  // Both server certificates get the same subject and extensions, so a client that refuses the
  // outsider can only be objecting to its issuer.
  ready_ = make_ca("ca") && issue("ca", "server") && make_ca("outsider-ca") && issue("outsider-ca", "outsider");
  if (!ready_) {
    ADD_FAILURE() << "openssl could not make the test certificates";
    return;
  }
  ca_pem_ = read_text(d / "ca.pem");
  outsider_ca_pem_ = read_text(d / "outsider-ca.pem");
  server_ = {d / "server.pem", d / "server.key"};
  outsider_ = {d / "outsider.pem", d / "outsider.key"};
}

bool TestPki::make_ca(const std::string& name) {
  // -nodes leaves the key unencrypted, so openssl never asks for a passphrase.
  return run_openssl(dir_.path(), {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                                   "-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj",
                                   "/CN=Velmar test " + name, "-addext", "basicConstraints=critical,CA:TRUE",
                                   "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

bool TestPki::issue(const std::string& ca, const std::string& name) {
  // The first command makes a key and a signing request, the second signs that request with the
  // CA. The alternative names come from server.ext at the signing step, not from the request.
  return run_openssl(dir_.path(), {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                                   "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=127.0.0.1"}) &&
         run_openssl(dir_.path(), {"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                                   "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile",
                                   "server.ext"});
}

}  // namespace velmar::test

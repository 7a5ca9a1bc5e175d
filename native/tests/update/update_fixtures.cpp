/*
 * Gives the update tests their outside pieces by running real programs and passing files through
 * temporary folders. Signatures, archives and the feed server all follow this path: a child
 * process writes a file, and read_all brings its bytes back. Failures in the helpers are recorded
 * as gtest failures and do not stop the caller, which may then receive an empty string.
 */
#include "update/update_fixtures.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "support/tls.hpp"
#include "test_paths.hpp"

extern char** environ;

namespace velmar::test {
namespace {

// The pointers refer to the strings in args, so args must outlive the result and stay unchanged.
// The closing null marks the end of the list for posix_spawnp.
std::vector<char*> argv_of(const std::vector<std::string>& args) {
  std::vector<char*> out;
  for (const auto& a : args) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

std::string fixture_script(const char* name) { return std::string(source_dir()) + "/tests/update/" + name; }

}  // namespace

// argv must hold at least the program name, which is looked up in PATH when it has no slash. Input
// and output go to /dev/null, while stderr stays visible in the test log. A failed spawn and a
// death by signal both give -1, so neither can pass for an exit status.
int run_program(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  auto args = argv_of(argv);
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A file that is missing or can't be opened gives an empty string, the same as an empty file.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_all(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string base64(std::string_view bytes) {
  // The length macro counts the closing NUL: 3 bytes need 4 characters, so it gives 5, and the
  // resize below brings it back to 4.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

Signer::Signer() {
  // -W makes a key without a password; with stdin on /dev/null, a prompt could not be answered.
  EXPECT_EQ(run_program({"minisign", "-G", "-W", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()}),
            0);
}

std::string Signer::pubkey_b64() const { return base64(read_all(dir_ / "key.pub")); }

std::string Signer::sign(std::string_view bytes, const std::string& trusted_comment, bool legacy) const {
  // Shared by all signers, so each call gets its own message and signature file, even from several
  // threads.
  static std::atomic<int> counter{0};
  const auto file = dir_ / ("message-" + std::to_string(counter++));
  write_all(file, bytes);
  std::vector<std::string> argv = {"minisign", "-S", "-s", (dir_ / "key.sec").string(), "-m", file.string(),
                                   "-x", file.string() + ".sig", "-t", trusted_comment};
  if (legacy) argv.push_back("-l");
  EXPECT_EQ(run_program(argv), 0);
  return read_all(file.string() + ".sig");
}

FeedServer& FeedServer::instance() {
  // Lives for the whole test program; the server stops when its stdin closes.
  static FeedServer* server = new FeedServer();
  return *server;
}

// out_ and root_ are declared before server_, so their folders exist when their paths are passed
// to the script. The first line the server prints is its port, and atoi turns anything that isn't
// a number into 0, which is reported as a failure. The certificate is read only after that line
// has arrived.
FeedServer::FeedServer()
    : server_({"/usr/bin/python3", fixture_script("feed_server.py"), out_.path().string(), root_.path().string()}) {
  if (!server_.started()) {
    ADD_FAILURE() << "cannot start feed_server.py";
    return;
  }
  port_ = static_cast<std::uint16_t>(std::atoi(server_.first_line().c_str()));
  if (port_ == 0) {
    ADD_FAILURE() << "the feed server did not report its port";
    return;
  }
  auto added = tls::add_test_anchor_pem(read_all(out_ / "ca.pem"));
  EXPECT_TRUE(added.ok()) << added.error();
}

// Asking again for the same name gives the same folder with whatever it already holds.
std::filesystem::path FeedServer::folder(const std::string& name) const {
  std::filesystem::create_directories(root_ / name);
  return root_ / name;
}

std::string FeedServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

// The log covers the whole test program, so a test needs a prefix of its own. The prefix has no
// leading slash, and "a" also matches "/ab".
std::vector<std::string> FeedServer::requests(const std::string& prefix) const {
  std::vector<std::string> out;
  std::istringstream log(read_all(root_ / "requests.log"));
  for (std::string line; std::getline(log, line);)
    if (line.starts_with("/" + prefix)) out.push_back(line);
  return out;
}

std::string make_archive(const std::vector<std::string>& entries) {
  TempDir dir;
  std::vector<std::string> argv = {"/usr/bin/python3", fixture_script("make_archive.py"), (dir / "a.tar.gz").string()};
  // Each entry is its own argument and no shell is involved, so names need no quoting.
  argv.insert(argv.end(), entries.begin(), entries.end());
  EXPECT_EQ(run_program(argv), 0);
  return read_all(dir / "a.tar.gz");
}

Json updater_settings(const std::string& endpoint, const std::string& pubkey) {
  Json updater = Json::object();
  updater["endpoints"] = Json::array({endpoint});
  updater["pubkey"] = pubkey;
  updater["requireSignedVersion"] = true;
  Json settings = Json::object();
  settings["updater"] = std::move(updater);
  return settings;
}

}  // namespace velmar::test

// Previews against real bubblewrap, run as an unprivileged user: a server
// inside answers on the host's 127.0.0.1 through the relay, and reaches
// nothing of the host's network itself.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "sandbox/preview.hpp"
#include "sandbox/here.hpp"
#include "sandbox/http_get.hpp"
#include "sandbox/scene.hpp"
#include "sandbox/unprivileged.hpp"
#include "support/loopback_port.hpp"

namespace velmar::sandbox {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::as_sandbox_user;
using test::free_port;
using test::http_get;
using test::port_bindable;
using test::processes_holding;
using test::Scene;

fs::path relay_executable() { return fs::path(test::binary_dir()) / "velmar-sandbox-helper"; }

// Asks until the server answers or 30 seconds have passed (a slow start of
// Python on a busy machine); the answer or empty.
std::string http_get_when_ready(std::uint16_t port, const std::string& path, const Preview& preview) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up && !preview.ended()) {
    std::string answer = http_get(port, path);
    if (!answer.empty()) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

// The server first tries the host's other listener, writes what happened
// into the file it then serves, and serves the workspace on PORT. The token
// (its second argument) stays in the command lines of bubblewrap and the
// relay, whose end ends every process inside.
constexpr const char* kServer = R"(
import os, socket, sys
try:
    socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
    verdict = "ESCAPED"
except Exception as e:
    verdict = "blocked " + type(e).__name__
open("reach.txt", "w").write(verdict)
os.execvp("python3", ["python3", "-m", "http.server", "--bind", "127.0.0.1", os.environ["PORT"]])
)";

TEST(SandboxPreview, ServerAnswersThroughTheRelayAndReachesNothingOfTheHost) {
  SKIP_WITHOUT_SANDBOX();
  Scene scene;
  const std::string token = "velmar-preview-" + std::to_string(::getpid());
  const auto answer = as_sandbox_user([&] {
    json report;
    const std::uint16_t port = free_port();
    Program server{"python3", {"-c", kServer, std::to_string(scene.port()), token}};
    auto preview = Preview::start(scene.profile(), server, port, relay_executable(), *steady_wait_clock());
    if (!preview) return json{{"error", preview.error().text()}}.dump();
    report["page"] = http_get_when_ready(port, "/reach.txt", **preview);
    // While it runs, the port is the preview's: neither a second preview nor
    // another program can have it.
    auto second = Preview::start(scene.profile(), server, port, relay_executable(), *steady_wait_clock());
    report["second"] = second ? "started" : second.error().text();
    report["bindableWhileRunning"] = port_bindable(port);
    const auto outcome = (*preview)->stop();
    report["ending"] = outcome ? (outcome->ending == Ending::Cancelled ? "cancelled" : "other") : outcome.error().text();
    report["bindableAfterStop"] = port_bindable(port);
    report["left"] = processes_holding(token);
    report["afterStop"] = http_get(port, "/reach.txt");
    return report.dump();
  });
  ASSERT_TRUE(answer) << "the sandbox user's run did not answer";
  const json r = json::parse(*answer);
  ASSERT_FALSE(r.contains("error")) << r.dump();
  const std::string page = r["page"];
  EXPECT_EQ(page.rfind("HTTP/1.0 200", 0), 0u) << page;
  EXPECT_NE(page.find("\r\n\r\nblocked "), std::string::npos) << page;
  EXPECT_EQ(page.find("ESCAPED"), std::string::npos) << page;
  EXPECT_NE(r["second"].get<std::string>().find("Reserve preview port"), std::string::npos) << r.dump();
  EXPECT_FALSE(r["bindableWhileRunning"].get<bool>());
  EXPECT_EQ(r["ending"], "cancelled");
  EXPECT_TRUE(r["bindableAfterStop"].get<bool>());
  EXPECT_EQ(r["left"], 0);
  EXPECT_EQ(r["afterStop"], "");
  EXPECT_EQ(processes_holding(token), 0);
}

// Before the server listens, and after it has gone, a client on the host is
// turned away (closed), never left hanging; the preview itself goes on.
TEST(SandboxPreview, ClientsAreTurnedAwayWhileNothingListensInside) {
  SKIP_WITHOUT_SANDBOX();
  Scene scene;
  const auto answer = as_sandbox_user([&] {
    const std::uint16_t port = free_port();
    const fs::path go = fs::canonical(scene.workspace()) / "go";
    // Waits for the marker (bounded), then serves.
    Program server{"python3", {"-c", R"(
import os, time
for _ in range(3000):
    if os.path.exists("go"):
        break
    time.sleep(0.01)
os.execvp("python3", ["python3", "-m", "http.server", "--bind", "127.0.0.1", os.environ["PORT"]])
)"}};
    auto preview = Preview::start(scene.profile(), server, port, relay_executable(), *steady_wait_clock());
    if (!preview) return json{{"error", preview.error().text()}}.dump();
    json report;
    report["early"] = http_get(port, "/");
    std::ofstream(go) << "";
    report["later"] = http_get_when_ready(port, "/", **preview);
    report["ended"] = (*preview)->ended();
    [[maybe_unused]] auto outcome = (*preview)->stop();
    return report.dump();
  });
  ASSERT_TRUE(answer);
  const json r = json::parse(*answer);
  ASSERT_FALSE(r.contains("error")) << r.dump();
  EXPECT_EQ(r["early"], "");
  EXPECT_EQ(r["later"].get<std::string>().rfind("HTTP/1.0 200", 0), 0u) << r.dump();
  EXPECT_FALSE(r["ended"].get<bool>());
}

TEST(SandboxPreview, APortHeldByAnotherProgramIsRefused) {
  SKIP_WITHOUT_SANDBOX();
  Scene scene;
  const auto answer = as_sandbox_user([&] {
    // The scene's own listener on 127.0.0.1 holds its port.
    auto preview = Preview::start(scene.profile(), Program{"true", {}}, static_cast<std::uint16_t>(scene.port()),
                                  relay_executable(), *steady_wait_clock());
    return preview ? std::string("started") : preview.error().text();
  });
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find("Reserve preview port"), std::string::npos) << *answer;
}

}  // namespace
}  // namespace velmar::sandbox

// A running automation bridge without the window, for the outside-client
// tests: the bridge is on and ready (or, with --not-ready, on with a page
// that never declares itself ready), and a scripted page answers each request
// by its `mode` argument. Prints the socket path as the first line, then each
// event the page receives as one JSON line; ends when stdin closes.
//
//   velmar-automation-harness --dir DIR [--not-ready]
//
// Modes: approve (default: claim, ask for attention, answer with the call),
// refuse (the user declines), hold (claimed, never answered), scalar (42),
// image (an object with a PNG image).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "automation/fake_page.hpp"
#include "automation/mcp_state.hpp"

using namespace velmar;
using namespace velmar::automation;

namespace {

std::mutex out_mutex;

void print_line(const Json& value) {
  std::lock_guard lock(out_mutex);
  std::printf("%s\n", value.dump().c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bool not_ready = argc == 4 && std::strcmp(argv[3], "--not-ready") == 0;
  if ((argc != 3 && !not_ready) || std::strcmp(argv[1], "--dir") != 0) {
    std::fputs("usage: velmar-automation-harness --dir DIR [--not-ready]\n", stderr);
    return 2;
  }
  const std::filesystem::path dir = argv[2];
  auto page = std::make_shared<testing::FakePage>();
  McpState::Options options{dir / "desc" / "desktop.json", dir / "mcp" / "bridge.sock", {}, nullptr};
  auto state = std::make_shared<McpState>(page, options);
  page->set_responder([state](const Json& request) {
    const std::string id = request["id"];
    const std::uint64_t epoch = request["epoch"];
    const Json& args = request["arguments"];
    const std::string mode = args.contains("mode") && args["mode"].is_string() ? args["mode"].get<std::string>() : "approve";
    if (!state->claim(id, epoch).value()) return;
    if (mode == "hold") return;
    if (mode == "approve" || mode == "refuse") (void)state->request_attention(id, epoch);
    if (mode == "refuse") {
      (void)state->respond(id, epoch, nullptr, RpcError{"denied", "The user declined this request"});
    } else if (mode == "scalar") {
      (void)state->respond(id, epoch, Json(42), std::nullopt);
    } else if (mode == "image") {
      Json image{{"mimeType", "image/png"}, {"data", "iVBORw0KGgo="}};
      (void)state->respond(id, epoch, Json{{"caption", "a picture"}, {"image", image}}, std::nullopt);
    } else {
      (void)state->respond(id, epoch, Json{{"tool", request["tool"]}, {"arguments", args}}, std::nullopt);
    }
  });
  if (auto on = state->enable(true); !on) {
    std::fprintf(stderr, "%s\n", on.error().text().c_str());
    return 1;
  }
  if (!not_ready) (void)state->ready(true);
  print_line(Json{{"socket", options.socket_path.string()}});
  page->set_listener([](const testing::Event& e) { print_line(Json{{"event", e.name}, {"payload", e.payload}}); });
  char buf[256];
  while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
  }
  page->set_responder(nullptr);
  state->shutdown();
  return 0;
}

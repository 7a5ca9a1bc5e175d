// The company routes on 127.0.0.1 for the end-to-end tests, shared by every
// app they start. Usage: velmar-fake-company-cloud CONFIG.json CA-OUT.pem
// (CONFIG as FakeCompanyService::read takes it). Writes the test CA's
// certificate to CA-OUT.pem, prints {"port", "ca", "base"} on one line, and
// serves until SIGTERM or SIGINT.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cloud/fake_cloud.hpp"
#include "fake_company/fake_company_service.hpp"
#include "support/json_bounded.hpp"

int main(int argc, char** argv) {
  using namespace velmar;
  using namespace velmar::test;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CONFIG.json CA-OUT.pem\n", argv[0]);
    return 2;
  }
  std::stringstream text;
  text << std::ifstream(argv[1]).rdbuf();
  auto company = FakeCompanyService::read(parse_bounded<Json>(text.str()));
  if (!company) {
    std::fprintf(stderr, "%s: the configuration is not readable\n", argv[0]);
    return 2;
  }
  // Blocked before the server's thread starts, so only sigwait takes them.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  TestPki pki;
  if (!pki.ready()) return 1;
  std::ofstream(argv[2]) << pki.ca_pem();
  FakeCompanyService service(std::move(*company), "/api/", [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  });
  FakeCloud server(pki.server());
  server.answer_with([&service](const SeenRequest& request) { return service.answer(request); });
  std::cout << Json{{"port", server.port()}, {"ca", argv[2]}, {"base", server.url("/api/")}}.dump() << std::endl;
  int signal = 0;
  sigwait(&ending, &signal);
  return 0;
}

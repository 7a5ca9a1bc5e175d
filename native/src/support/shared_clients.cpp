#include "support/shared_clients.hpp"

namespace velmar {
namespace {

constexpr const char* kUserAgent = "Velmar/0.3.1";
// A transfer with no byte moving for this long is given up. For the upload
// clients, which have no overall limit so that a long upload is never cut
// off, this is what stops a dead connection from hanging for ever.
constexpr Millis kStall{60'000};

// Never destroyed: tasks on worker threads may still hold the client at exit.
const HttpClient* build_shared(Millis connect, std::optional<Millis> overall,
                               std::optional<Millis> stall = kStall) {
  auto client = tls::http_client_builder()
                    .user_agent(kUserAgent)
                    .connect_timeout(connect)
                    .overall_timeout(overall)
                    .stall_timeout(stall)
                    .build();
  return client ? new HttpClient(std::move(client).value()) : nullptr;
}

}  // namespace

namespace cloud {
const HttpClient* api_client() {
  static const HttpClient* const client = build_shared(Millis(10'000), Millis(30'000));
  return client;
}
}  // namespace cloud

namespace socials {
// No stall limit: every call sets its own overall limit, and a publishing
// call may wait up to 180 s in silence for the service to answer.
const HttpClient* api_client() {
  static const HttpClient* const client = build_shared(Millis(15'000), Millis(60'000), std::nullopt);
  return client;
}

const HttpClient* upload_client() {
  static const HttpClient* const client = build_shared(Millis(15'000), std::nullopt);
  return client;
}
}  // namespace socials

namespace skool {
// No stall limit, as for the posting service: a new post may wait up to
// 180 s in silence for its answer, and every call has an overall limit.
const HttpClient* api_client() {
  static const HttpClient* const client = build_shared(Millis(15'000), Millis(60'000), std::nullopt);
  return client;
}

const HttpClient* upload_client() {
  static const HttpClient* const client = build_shared(Millis(15'000), std::nullopt);
  return client;
}
}  // namespace skool

}  // namespace velmar

/*
 * Builds the updater's state from a JSON feed file, trusting the feed's certificate authority
 * first; without a usable file it returns null.
 */
#include "test_hooks/app/update_feed_for_tests.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/tls.hpp"

namespace velmar::test_hooks {

namespace {

std::string read_text(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

}  // namespace

std::shared_ptr<update::UpdateState> update_state_from_test_feed() {
  const char* file = std::getenv("VELMAR_TEST_UPDATE_FEED");
  if (!file || !*file) return nullptr;
  Json feed = Json::parse(read_text(file), nullptr, false);
  // Indexing a missing "executable" yields null, which fails the string test like a value of the
  // wrong type.
  if (!feed.is_object() || !feed.contains("settings") || !feed["executable"].is_string()) {
    std::fprintf(stderr, "Velmar: unreadable test update feed %s\n", file);
    return nullptr;
  }
  // "caPem" is optional and holds a path, not the certificate text. If the anchor is refused, that
  // is only reported and the state is still built.
  if (feed["caPem"].is_string()) {
    auto added = tls::add_test_anchor_pem(read_text(feed["caPem"].get<std::string>()));
    if (!added) std::fprintf(stderr, "Velmar: test update feed: %s\n", added.error().c_str());
  }
  return std::make_shared<update::UpdateState>(feed["settings"], feed["executable"].get<std::string>());
}

}  // namespace velmar::test_hooks

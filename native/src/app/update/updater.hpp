#pragma once
// The updater facility: looks up the release for this platform at the
// feed address, downloads its archive verifying the minisign signature
// against the release key, and swaps it in over the installation.
#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "app/update/feed.hpp"
#include "support/http_client.hpp"

namespace velmar::update {

struct Release {
  std::string version;    // as the feed writes it
  std::string url;        // archive address
  std::string signature;  // Base64 of the archive's signature file
};

class Updater {
 public:
  static Result<Updater, std::string> build(const Config& config);

  // A release newer than the running version, none, or the error text.
  boost::asio::awaitable<Result<std::optional<Release>, std::string>> check() const;

  // The archive's bytes once its signature holds and names the release's
  // version.
  boost::asio::awaitable<Result<std::string, std::string>> download(const Release& release) const;

 private:
  Updater(Config config, HttpClient client) : config_(std::move(config)), client_(std::move(client)) {}
  Config config_;
  HttpClient client_;
};

}  // namespace velmar::update

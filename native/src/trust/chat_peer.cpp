#include "trust/chat_peer.hpp"

#include <sodium.h>

#include <boost/asio/post.hpp>

namespace velmar::trust::peer {

namespace {

// Moving a string leaves its old bytes in the buffer it moved out of, up to
// its capacity, not its length.
void wipe(std::string& text) {
  sodium_memzero(text.data(), text.capacity());
  text.clear();
}

}  // namespace

ReceivedText::ReceivedText(std::string&& text) : text_(std::move(text)) { wipe(text); }

ReceivedText::ReceivedText(ReceivedText&& other) noexcept : text_(std::move(other.text_)) { wipe(other.text_); }

ReceivedText::~ReceivedText() { wipe(text_); }

void Shared::terminate(std::optional<ChatError> reason) {
  if (terminated_.exchange(true)) return;
  state_.publish(reason ? PeerState{PeerState::Phase::failed, reason} : PeerState{PeerState::Phase::closed, {}});
  // A poisoned ledger is left as it is: nobody can read it any more.
  ledger_.with([](std::optional<DeliveryLedger>& ledger) {
    ledger.reset();
    return true;
  });
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard hold(connection_mutex_);
    if (connection_) connection = connection_->lock();
  }
  if (!connection) return;
  boost::asio::post(runtime_, [connection = std::move(connection)] {
    // The peer has ended; how its connection's close went changes nothing.
    try {
      connection->close();
    } catch (...) {
    }
  });
}

bool Shared::set_connection(const std::shared_ptr<Connection>& connection) {
  std::lock_guard hold(connection_mutex_);
  if (connection_) return false;
  connection_ = connection;
  return true;
}

}  // namespace velmar::trust::peer

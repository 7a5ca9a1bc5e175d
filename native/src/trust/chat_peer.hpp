#pragma once
// What the chat session knows of one live peer: its shared state as far as
// ending it goes, and the handle whose last release ends it. The
// peer-to-peer layer that makes peers and moves messages is not here; it
// fills these in.
#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/guarded.hpp"
#include "trust/chat_error.hpp"
#include "trust/watch.hpp"

namespace velmar::trust::peer {

// A message text received from a peer, overwritten with zeros when it goes.
class ReceivedText {
 public:
  // The string taken from is wiped: a short text would stay in its buffer.
  explicit ReceivedText(std::string&& text);
  ~ReceivedText();
  ReceivedText(ReceivedText&& other) noexcept;
  ReceivedText(const ReceivedText&) = delete;
  ReceivedText& operator=(const ReceivedText&) = delete;
  ReceivedText& operator=(ReceivedText&&) = delete;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// One event of a peer not yet taken by the interface.
struct PeerEvent {
  std::optional<ReceivedText> received;
};

// The messages a peer still has to send and those it received.
struct DeliveryLedger {
  std::vector<ReceivedText> pending;
  std::vector<ReceivedText> received;
};

// The published state of a peer: running until it ends, then closed, or
// failed with the reason it was ended for.
struct PeerState {
  enum class Phase : std::uint8_t { running, closed, failed };
  Phase phase = Phase::running;
  std::optional<ChatError> failure;

  bool operator==(const PeerState&) const = default;
};

// The peer's connection as the peer layer gives it: closing runs in the
// background, and its outcome does not matter once the peer has ended.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void close() = 0;
};

class Shared {
 public:
  // `runtime` runs the connection's close, never the caller.
  explicit Shared(boost::asio::any_io_executor runtime) : runtime_(std::move(runtime)) {}

  // Once: publishes closed (no reason) or failed, drops the delivery
  // ledger, and starts closing a connection that still exists. Never waits.
  void terminate(std::optional<ChatError> reason);

  // The connection is referred to, not kept alive; false when one was set already.
  bool set_connection(const std::shared_ptr<Connection>& connection);

  const Watch<PeerState>& state() const { return state_; }
  Guarded<std::optional<DeliveryLedger>>& delivery_ledger() { return ledger_; }
  bool terminated() const { return terminated_.load(); }

 private:
  std::atomic<bool> terminated_{false};
  Watch<PeerState> state_{PeerState{}};
  Guarded<std::optional<DeliveryLedger>> ledger_{DeliveryLedger{}};
  std::mutex connection_mutex_;
  std::optional<std::weak_ptr<Connection>> connection_;
  boost::asio::any_io_executor runtime_;
};

// A shared handle to a peer; when its last copy goes, the peer is ended
// with no reason.
class PeerHandle {
 public:
  explicit PeerHandle(std::shared_ptr<Shared> peer) : owner_(std::make_shared<Owner>(std::move(peer))) {}
  Shared& operator*() const { return *owner_->peer; }
  Shared* operator->() const { return owner_->peer.get(); }

 private:
  struct Owner {
    explicit Owner(std::shared_ptr<Shared> p) : peer(std::move(p)) {}
    ~Owner() { peer->terminate(std::nullopt); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    std::shared_ptr<Shared> peer;
  };
  std::shared_ptr<Owner> owner_;
};

}  // namespace velmar::trust::peer

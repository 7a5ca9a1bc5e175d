#include "support/tls_sessions.hpp"

#include <ctime>
#include <deque>
#include <mutex>
#include <utility>

namespace velmar::tls {
namespace {

struct Kept {
  std::string key;
  SSL_SESSION* session;  // owned
};

// Connections of one context run on any thread, hence the lock.
class SessionCache {
 public:
  SessionCache() = default;
  SessionCache(const SessionCache&) = delete;
  SessionCache& operator=(const SessionCache&) = delete;
  ~SessionCache() {
    for (auto& kept : kept_) SSL_SESSION_free(kept.session);
  }

  // Takes `session`; a newer session for the key replaces the older one.
  void put(std::string key, SSL_SESSION* session) {
    std::lock_guard guard(lock_);
    drop_locked(key);
    if (kept_.size() >= kKeptSessions) {
      SSL_SESSION_free(kept_.front().session);
      kept_.pop_front();
    }
    kept_.push_back({std::move(key), session});
  }

  // A session for one connection, which the caller frees, or null. A TLS 1.3
  // ticket leaves the cache; a TLS 1.2 session stays and the connection gets
  // a copy (see file_session for why never the kept one).
  SSL_SESSION* take(const std::string& key) {
    std::lock_guard guard(lock_);
    auto it = find(key);
    if (it == kept_.end()) return nullptr;
    SSL_SESSION* session = it->session;
    if (!usable(session)) {
      SSL_SESSION_free(session);
      kept_.erase(it);
      return nullptr;
    }
    if (SSL_SESSION_get_protocol_version(session) != TLS1_3_VERSION) return SSL_SESSION_dup(session);
    kept_.erase(it);
    return session;
  }

  void drop(const std::string& key) {
    std::lock_guard guard(lock_);
    drop_locked(key);
  }

 private:
  static bool usable(const SSL_SESSION* session) {
    const long made = SSL_SESSION_get_time(session);
    return SSL_SESSION_is_resumable(session) == 1 && std::time(nullptr) - made < SSL_SESSION_get_timeout(session);
  }

  std::deque<Kept>::iterator find(const std::string& key) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->key == key) return it;
    }
    return kept_.end();
  }

  void drop_locked(const std::string& key) {
    if (auto it = find(key); it != kept_.end()) {
      SSL_SESSION_free(it->session);
      kept_.erase(it);
    }
  }

  std::mutex lock_;
  std::deque<Kept> kept_;  // oldest first
};

void free_cache(void*, void* cache, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<SessionCache*>(cache); }

int cache_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, free_cache);
  return index;
}

// The key of a connection being made, set on its SSL while it lasts.
int key_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

SessionCache* cache_of(SSL* ssl) {
  return static_cast<SessionCache*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), cache_index()));
}

// OpenSSL calls this when a full handshake ends with a session (TLS 1.2) or
// a ticket arrives (TLS 1.3). A copy is kept: OpenSSL marks a connection's
// session unresumable when the connection is freed without sending
// close_notify, which is how every exchange here ends, complete or not; the
// cache itself drops the session of a failed one.
int file_session(SSL* ssl, SSL_SESSION* session) {
  SessionCache* cache = cache_of(ssl);
  const auto* key = static_cast<const std::string*>(SSL_get_ex_data(ssl, key_index()));
  if (cache && key && SSL_SESSION_is_resumable(session) == 1) {
    if (SSL_SESSION* copy = SSL_SESSION_dup(session)) cache->put(*key, copy);
  }
  return 0;  // the session given stays OpenSSL's
}

}  // namespace

bool keep_sessions(SSL_CTX* ctx) {
  if (cache_index() < 0 || key_index() < 0) return false;
  auto* cache = new SessionCache();
  if (SSL_CTX_set_ex_data(ctx, cache_index(), cache) != 1) {
    delete cache;
    return false;
  }
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(ctx, file_session);
  return true;
}

SessionResumption::SessionResumption(SSL* ssl, std::string_view host, std::uint16_t port)
    : ssl_(ssl), key_(std::to_string(port) + " " + std::string(host)) {
  SessionCache* cache = cache_of(ssl_);
  if (!cache) return;
  SSL_set_ex_data(ssl_, key_index(), &key_);
  if (SSL_SESSION* session = cache->take(key_)) {
    // Takes a reference of its own. Should it refuse, the handshake is
    // simply a full one.
    SSL_set_session(ssl_, session);
    SSL_SESSION_free(session);
  }
}

SessionResumption::~SessionResumption() {
  SessionCache* cache = cache_of(ssl_);
  if (!cache) return;
  SSL_set_ex_data(ssl_, key_index(), nullptr);
  if (!completed_) cache->drop(key_);
}

}  // namespace velmar::tls

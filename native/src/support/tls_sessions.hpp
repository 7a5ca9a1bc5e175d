#pragma once
// Client-side TLS session resumption, so that a later connection to the same
// server skips the full handshake (key exchange, certificate chain check and
// the server's signature).
//
// Each TLS context made by the preset keeps its own small cache in memory,
// dropped with the context: a session is offered only to a connection made
// with the trust anchors that verified it, and only to the host and port it
// was made with. Nothing is ever written out.
#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmar::tls {

// Sessions one context keeps at most; past it the oldest is dropped.
inline constexpr std::size_t kKeptSessions = 32;

// Gives a new context its empty cache. False when OpenSSL refuses; a context
// without a cache never resumes.
bool keep_sessions(SSL_CTX* ctx);

// One connection's use of its context's cache, from before the handshake
// to the end of the exchange. It offers the session kept for the host and
// port and files the sessions the server sends. A TLS 1.3 ticket is offered
// once only, so that two connections cannot be linked by it.
//
// Unless `completed` is called, destroying it drops what is kept for the host
// and port: a failed handshake, a failed check or a broken exchange leaves
// nothing to resume. Must be destroyed before `ssl`.
class SessionResumption {
 public:
  SessionResumption(SSL* ssl, std::string_view host, std::uint16_t port);
  ~SessionResumption();
  SessionResumption(const SessionResumption&) = delete;
  SessionResumption& operator=(const SessionResumption&) = delete;

  void completed() { completed_ = true; }

 private:
  SSL* ssl_;
  std::string key_;
  bool completed_ = false;
};

}  // namespace velmar::tls

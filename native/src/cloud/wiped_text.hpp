#pragma once
// Bytes that may hold session material (request and reply bodies,
// authorization values), overwritten with zeros when released on every path:
// the used length and the whole reserved capacity.
#include <openssl/crypto.h>

#include <string>
#include <string_view>
#include <utility>

namespace velmar::cloud {

class WipedText {
 public:
  WipedText() = default;
  explicit WipedText(std::string bytes) : bytes_(std::move(bytes)) {}
  ~WipedText() { wipe(); }
  WipedText(WipedText&& other) noexcept : bytes_(std::move(other.bytes_)) { other.wipe(); }
  WipedText& operator=(WipedText&& other) noexcept {
    if (this != &other) {
      wipe();
      bytes_ = std::move(other.bytes_);
      other.wipe();
    }
    return *this;
  }
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;

  std::string_view view() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  // A plain copy for a transport that takes std::string; the request is
  // built afresh for every attempt, so the original stays here.
  std::string plain_copy() const { return bytes_; }

 private:
  // A moved-from short string keeps its characters in the inline buffer, so
  // the capacity is cleared even when the length is already zero.
  void wipe() {
    if (bytes_.capacity() > 0) OPENSSL_cleanse(bytes_.data(), bytes_.capacity());
    bytes_.clear();
  }

  std::string bytes_;
};

}  // namespace velmar::cloud

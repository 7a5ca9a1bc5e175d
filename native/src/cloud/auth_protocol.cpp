/*
 * Answers both configuration checks with the same fixed error, and turns sixteen random bytes into
 * the text of a request id.
 */
#include "cloud/auth_protocol.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <openssl/crypto.h>

#include <array>
#include <cerrno>

#include "cloud/auth_verifier.hpp"
#include "support/unique_fd.hpp"

namespace velmar::cloud {

Result<std::shared_ptr<const ReauthenticationClient>, NativeError> ReauthenticationClient::configured() {
  return fail(auth_verifier::unavailable());
}

Result<Ok, NativeError> ensure_auth_protocol_ready() { return fail(auth_verifier::unavailable()); }

namespace {

// Reads exactly bytes.size() bytes, repeating short reads.
bool read_random(std::array<unsigned char, 16>& bytes) {
  UniqueFd fd(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    // An interrupted read is retried; end of file (0) counts as failure, as the loop could
    // otherwise spin without filling the array.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Result<std::string, NativeError> random_request_id() {
  std::array<unsigned char, 16> bytes{};
  const bool read = read_random(bytes);
  if (!read) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return fail(auth_verifier::unavailable());
  }
  // Sets the version and variant bits and keeps the rest random: 0xFF becomes 0x4F in byte 6 and
  // 0xBF in byte 8.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Groups of 8-4-4-4-12 digits: 32 digits and 4 dashes fill the 36 characters reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return text;
}

}  // namespace velmar::cloud

/*
 * Turns a check's receipt into JSON and draws the random ids that name receipts and new
 * workspaces.
 */
#include "coding_checks/check_receipt.hpp"

#include <sys/random.h>

#include <cerrno>

namespace velmar::coding_checks {

Json receipt_to_json(const CheckReceipt& receipt) {
  Json out = Json::object();
  out["id"] = receipt.id;
  out["status"] = receipt.status;
  out["exitCode"] = receipt.exitCode ? Json(*receipt.exitCode) : Json(nullptr);
  out["output"] = receipt.output;
  out["durationMs"] = receipt.durationMs;
  out["command"] = command_to_json(receipt.command);
  return out;
}

Result<std::string, NativeError> nonce() {
  unsigned char bytes[16];
  for (std::size_t got = 0; got < sizeof bytes;) {
    // The call may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `got` until all 16 are filled.
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(NativeError::io_errno("Read random bytes", std::nullopt, errno));
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // High half first: byte 0x3f gives "3" and then "f".
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace velmar::coding_checks

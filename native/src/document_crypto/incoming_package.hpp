#pragma once
// The receiving stages of a shared file: a package that arrived for an
// authority this device holds is verified against the context its grant
// expects (signature by the writer's listed card, document, expiry), and
// opened later, once the current authority is still that one, by a device
// whose own card the grant lists.
#include <string>

#include "document_crypto/shared_snapshot.hpp"

namespace velmar::document_crypto {

// How far ahead a received package may expire: its thirty days and five
// minutes for the clocks of writer and reader to differ.
inline constexpr std::uint64_t kMaxReceivedLifeMs = 2'592'300'000;

class SealedIncoming {
 public:
  SealedIncoming(SealedIncoming&&) = default;
  SealedIncoming& operator=(SealedIncoming&&) = default;
  ~SealedIncoming();

  // Consumes the package; gives the snapshot this device opened.
  static Result<OpenedSnapshot, DocumentFailure> open(SealedIncoming incoming, const DocumentSecret& secret,
                                                      const CurrentAuthority& current);

  const Authority& authority() const { return authority_; }
  std::string_view package() const { return package_; }
  const Context& context() const { return context_; }

 private:
  SealedIncoming(Authority authority, std::string package, CancelFlag flag, Context context)
      : authority_(std::move(authority)), package_(std::move(package)), flag_(std::move(flag)), context_(context) {}
  // The current authority is still the one the package was received under.
  Result<Ok, DocumentFailure> recheck(const CurrentAuthority& current) const;

  Authority authority_;
  std::string package_;
  CancelFlag flag_;
  Context context_;
  friend Result<SealedIncoming, DocumentFailure> verify_package(std::string, const Authority&, CancelFlag,
                                                                std::uint64_t);
};

// Takes over the package bytes; they are wiped when it is refused.
Result<SealedIncoming, DocumentFailure> verify_package(std::string package, const Authority& authority, CancelFlag flag,
                                                       std::uint64_t now_ms);

}  // namespace velmar::document_crypto

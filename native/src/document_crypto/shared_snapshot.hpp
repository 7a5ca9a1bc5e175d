#pragma once
// The sending stages of a shared Markdown file: the snapshot the user picked,
// its review under an authority (with the fingerprint the native review sheet
// binds its approval to), the approved snapshot, and its sealing into an
// outgoing package. Each stage takes the one before it, so a failed stage
// releases (and wipes) the bytes it held; each re-checks the authority, the
// review window and the transfer's cancellation flag.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "document_crypto/authority.hpp"
#include "document_crypto/package.hpp"

namespace velmar::document_crypto {

// Set by whoever owns a transfer to stop it; only read here. None: nobody
// can stop it.
using CancelFlag = std::shared_ptr<const std::atomic<bool>>;
bool cancelled(const CancelFlag& flag);

inline constexpr std::uint64_t kReviewWindowMs = 120'000;
inline constexpr std::uint64_t kPackageLifeMs = 2'592'000'000;  // thirty days

class Review;

class SelectedSnapshot {
 public:
  // The picked file's name and bytes; both are wiped when refused.
  static Result<SelectedSnapshot, DocumentFailure> from_native_selection(std::string name, std::string content);
  // Only the grant's writer may share it.
  static Result<Review, DocumentFailure> review(SelectedSnapshot snapshot, const Authority& authority, CancelFlag flag,
                                                std::uint64_t now_ms);

  std::string_view name() const { return bytes_->name; }
  std::string_view content() const { return bytes_->content; }

 private:
  struct Bytes {
    std::string name, content;
    ~Bytes();
  };
  explicit SelectedSnapshot(std::unique_ptr<Bytes> bytes) : bytes_(std::move(bytes)) {}

  std::unique_ptr<Bytes> bytes_;
  friend class ApprovedSnapshot;
};

class ApprovedSnapshot;

class Review {
 public:
  static Digest fingerprint(const Review& review);
  // After the native review sheet reported approval of this fingerprint.
  static Result<ApprovedSnapshot, DocumentFailure> approve_from_native_sheet(Review review, const Authority& current,
                                                                             std::uint64_t now_ms);

  const SelectedSnapshot& snapshot() const { return snapshot_; }
  const Authority& authority() const { return authority_; }
  DocumentClock::instant deadline() const { return deadline_; }
  std::uint64_t expires_ms() const { return expires_ms_; }

 private:
  Review(SelectedSnapshot snapshot, Authority authority, Digest commitment, CancelFlag flag, std::uint64_t now_ms);
  // Before the review's wall-clock expiry and its monotonic deadline.
  Result<Ok, DocumentFailure> check_window(std::uint64_t now_ms) const;

  SelectedSnapshot snapshot_;
  Authority authority_;
  Digest commitment_{};
  CancelFlag flag_;
  DocumentClock::instant deadline_{};
  std::uint64_t expires_ms_ = 0;
  friend class SelectedSnapshot;
  friend class ApprovedSnapshot;
};

class Outgoing;

class ApprovedSnapshot {
 public:
  // `current` gives the authority now current; `transfer_id` is a new
  // version-4 UUID. Through the mailbox the package lives thirty days;
  // otherwise it ends with the approved authority.
  static Result<Outgoing, DocumentFailure> encrypt_package(ApprovedSnapshot approved, const DocumentSecret& secret,
                                                           const CurrentAuthority& current, const Uuid& transfer_id);
  static Result<Outgoing, DocumentFailure> encrypt(ApprovedSnapshot approved, const DocumentSecret& secret,
                                                   const CurrentAuthority& current, const Uuid& transfer_id);

  const Review& review() const { return review_; }

 private:
  explicit ApprovedSnapshot(Review review) : review_(std::move(review)) {}
  static Result<Outgoing, DocumentFailure> seal_for(ApprovedSnapshot approved, const DocumentSecret& secret,
                                                    const CurrentAuthority& current, const Uuid& transfer_id,
                                                    bool through_mailbox);
  // The current authority is still the approved one, and the window is open.
  Result<Ok, DocumentFailure> recheck(const CurrentAuthority& current) const;

  Review review_;
  friend class Review;
};

class Outgoing {
 public:
  Outgoing(Outgoing&&) = default;
  Outgoing& operator=(Outgoing&&) = default;
  ~Outgoing();

  const Authority& authority() const { return authority_; }
  std::string_view package() const { return package_; }
  const CancelFlag& flag() const { return flag_; }
  const Context& context() const { return context_; }
  const Digest& package_digest() const { return package_digest_; }

 private:
  Outgoing(Authority authority, std::string package, CancelFlag flag, Context context);

  Authority authority_;
  std::string package_;
  CancelFlag flag_;
  Context context_;
  Digest package_digest_{};
  friend class ApprovedSnapshot;
};

// The context a package of this grant carries, for one transfer.
Context context_for(const Grant& grant, const Digest& commitment, const Uuid& transfer_id, std::uint64_t expires_ms);

}  // namespace velmar::document_crypto

#pragma once
// A trust store's hold on its stored record: which record it is, the
// revision and digest last read or written, and a closed flag. The first
// mismatch or failure closes it for good; the store must then be opened
// again from storage.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "support/result.hpp"
#include "trust/chat_error.hpp"
#include "trust/trust_storage.hpp"
#include "trust/trust_types.hpp"

namespace velmar::trust {

class Binding {
 public:
  Binding(const Uuid& record_id, std::shared_ptr<ProtectedStore> store, std::uint64_t revision, LocalTrustScope scope,
          std::optional<Digest> last_digest)
      : record_id_(record_id), store_(std::move(store)), revision_(revision), scope_(scope),
        last_digest_(last_digest) {}

  // The stored record must still be the one last read or written.
  Result<Ok, ChatError> check();
  // Writes `ledger` as the next revision of the stored record.
  Result<Ok, ChatError> commit(const Ledger& ledger);
  void close() { closed_->store(true, std::memory_order_release); }
  bool closed() const { return closed_->load(std::memory_order_acquire); }
  Result<Ok, ChatError> check_memory() const;
  // A copy with a closed flag of its own, starting from this one's.
  Binding read_snapshot() const;

  std::uint64_t revision() const { return revision_; }
  const std::optional<Digest>& last_digest() const { return last_digest_; }

 private:
  Result<Ok, ChatError> closing(ChatError error) {
    close();
    return fail(error);
  }

  Uuid record_id_;
  std::shared_ptr<ProtectedStore> store_;
  std::uint64_t revision_;
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
  LocalTrustScope scope_;
  std::optional<Digest> last_digest_;
};

}  // namespace velmar::trust

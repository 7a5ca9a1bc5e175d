#pragma once
// The local device's trust ledger for company chat: the device pairs the
// user verified by comparison, each with its key, generation and expiry,
// optionally bound to the stored record. It answers whether a local identity
// may join chat now, with this key, in this company.
//
// Changes are made on a candidate copy and published; a publish that
// changes the pair table replaces the trust token, so answers taken before
// it can tell they are out of date. Tokens are compared by identity.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "support/result.hpp"
#include "trust/chat_error.hpp"
#include "trust/read_admission.hpp"
#include "trust/trust_binding.hpp"
#include "trust/trust_storage.hpp"
#include "trust/trust_types.hpp"

namespace velmar::trust {

struct StoreToken {};
using Token = std::shared_ptr<const StoreToken>;

// One device as enrollment and authorization name it.
struct DeviceRef {
  Uuid user{};
  Uuid device{};
  PublicKey public_key{};
};

class NativeTrustSuspension;

class TrustStore {
 public:
  TrustStore() = default;
  static Result<TrustStore, ChatError> open_native(std::shared_ptr<ProtectedStore> store, const LocalTrustScope& scope);

  Result<TrustScope, ChatError> validate_enrollment(Environment environment, const Uuid& company, const DeviceRef& device,
                                                    std::uint64_t generation, std::uint64_t expires_at) const;
  // Both devices get one generation more than either had, and `expires_at`
  // (Unix milliseconds, later than `now`).
  Result<Ok, ChatError> enroll_verified_pair(Environment environment, const Uuid& company, const DeviceRef& a,
                                             const DeviceRef& b, std::uint64_t expires_at, std::uint64_t now);
  Result<Ok, ChatError> authorize_local_identity(Environment environment, const Uuid& company, const DeviceRef& identity,
                                                 std::uint64_t now);

  // A working copy of the tables: no binding, tokens and admission of its own.
  TrustStore candidate() const;
  Result<Ok, ChatError> publish(TrustStore candidate);

  Result<NativeTrustSuspension, ChatError> suspend_native();

  // Copies for a read: tables, a binding snapshot, the same tokens and admission.
  Result<TrustStore, ChatError> read_snapshot() const;
  Result<Ok, ChatError> check_read_memory() const;
  // After a read's check ended without a result: closed until replaced.
  void close_after_failed_read();
  // Closes the binding, when there is one.
  void close_binding();

  const Ledger& ledger() const { return ledger_; }
  Ledger& ledger() { return ledger_; }
  const Token& trust_token() const { return trust_token_; }
  const Token& publish_token() const { return publish_token_; }
  const std::shared_ptr<Admission>& admission() const { return admission_; }
  // Reads are admitted, and their waits timed, by `admission` from now on.
  void adopt_admission(std::shared_ptr<Admission> admission) { admission_ = std::move(admission); }
  bool binding_closed() const { return binding_ && binding_->closed(); }

 private:
  friend class NativeTrustSuspension;

  static Token new_token() { return std::make_shared<const StoreToken>(); }
  Result<Ok, ChatError> check_open() const;

  std::optional<Binding> binding_;
  Token trust_token_ = new_token();
  Token publish_token_ = new_token();
  std::shared_ptr<Admission> admission_ = std::make_shared<Admission>();
  Ledger ledger_;
  bool closed_ = false;
  Uuid closed_id_{};
};

// The whole state of a store taken out while a comparison runs.
class NativeTrustSuspension {
 public:
  NativeTrustSuspension(const Uuid& id, TrustStore state) : id_(id), state_(std::move(state)) {}
  // Puts the state back into the store it came from; Closed (the state
  // dropped) unless that store is still suspended under this id.
  Result<Ok, ChatError> resume_into(TrustStore& store) &&;
  TrustStore& state() { return state_; }

 private:
  Uuid id_;
  TrustStore state_;
};

// The store as its owners share it: one mutex around it.
struct SharedTrustStore {
  std::mutex mutex;
  TrustStore store;
};

}  // namespace velmar::trust

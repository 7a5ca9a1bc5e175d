#pragma once
// Custody of the device's chat identity: one 150-byte record per key scope
// in protected storage, checked in full on every load, and created once:
// whichever writer stores a scope's record first, every caller gets that one.
//
// Record layout: tag, version 1, environment, company, user, device, public
// key, seed, then the SHA-256 of the 118 bytes before it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "support/result.hpp"
#include "trust/device_identity.hpp"
#include "trust/key_error.hpp"
#include "trust/key_scope.hpp"

namespace velmar::trust {

inline constexpr std::size_t kDeviceKeyRecordBytes = 150;

// The record's bytes, wiped when they go.
class DeviceKeyRecord {
 public:
  DeviceKeyRecord() = default;
  ~DeviceKeyRecord();
  DeviceKeyRecord(DeviceKeyRecord&& other) noexcept;
  DeviceKeyRecord& operator=(DeviceKeyRecord&& other) noexcept;
  DeviceKeyRecord(const DeviceKeyRecord&) = delete;
  DeviceKeyRecord& operator=(const DeviceKeyRecord&) = delete;

  std::array<std::uint8_t, kDeviceKeyRecordBytes>& bytes() { return bytes_; }
  const std::array<std::uint8_t, kDeviceKeyRecordBytes>& bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, kDeviceKeyRecordBytes> bytes_{};
};

// The record of `identity` in `scope`, checksum included.
DeviceKeyRecord device_key_record(const KeyScope& scope, const DeviceIdentity& identity);

// Where a production scope's record is filed: "chat-device-v1-production-"
// then the company and user ids in lower-case hyphenated form.
std::string device_key_account(const KeyScope& scope);

// Protected storage of device-key records, shared across threads. Both
// operations block.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The scope's record, or none when nothing is stored.
  virtual Result<std::optional<DeviceKeyRecord>, KeyError> read(const KeyScope& scope) = 0;
  // Stores the record unless the scope has one: true when added, false
  // when one was already there (and is left as it is).
  virtual Result<bool, KeyError> insert(const KeyScope& scope, const DeviceKeyRecord& record) = 0;
};

class DeviceKeys {
 public:
  explicit DeviceKeys(std::shared_ptr<KeyStore> store) : store_(std::move(store)) {}

  // The stored identity of the scope, verified, or none when nothing is stored.
  Result<std::optional<DeviceIdentity>, KeyError> load(const KeyScope& scope) const;
  // The stored identity, or a new one stored first. A stored record that
  // fails its checks is never replaced.
  Result<DeviceIdentity, KeyError> prepare(const KeyScope& scope) const;

 private:
  std::shared_ptr<KeyStore> store_;
};

}  // namespace velmar::trust

#pragma once
// A grant: the complete, self-checking description of one share of one
// document (company, document, creator, writing device, revisions, the
// recipient devices with the members they belong to, and the company's
// recovery recipient). Its commitment binds every field, with the recipients
// in a fixed order, so two devices listing them differently agree on it.
#include <cstdint>
#include <string>
#include <vector>

#include "document_crypto/document_failure.hpp"
#include "document_crypto/package.hpp"

namespace velmar::document_crypto {

struct Recipient {
  DocumentPublic card;  // an approved card of one recipient device
  Uuid user_id{};       // the member it belongs to: the card's user

  bool operator==(const Recipient&) const = default;
};

struct Grant {
  std::vector<Recipient> recipients;
  std::string recovery_recipient;
  Uuid company_id{}, document_id{}, creator_user_id{}, writer_user_id{}, writer_device_id{};
  std::uint64_t revision = 0;
  std::uint64_t membership_revision = 0;
  std::uint64_t package_revision = 0;
  std::uint8_t environment = 0;

  bool operator==(const Grant&) const = default;

  static Result<Ok, DocumentFailure> validate(const Grant& grant);
  static Result<Digest, DocumentFailure> commitment(const Grant& grant);
  static Grant clone(const Grant& grant) { return grant; }

  // The entry of `user_id` whose card has `device_id`; none when absent.
  const Recipient* entry(const Uuid& user_id, const Uuid& device_id) const;
  // Some recipient belongs to `user_id`.
  bool lists_user(const Uuid& user_id) const;
};

}  // namespace velmar::document_crypto

#pragma once
// The failure kinds of document grants, authorities and the stages of a
// shared snapshot. They carry no text: document sharing and the mailbox show
// their own messages.
namespace velmar::document_crypto {

enum class DocumentFailure {
  Refused,    // the request does not fit the grant, the members or the identities
  Expired,    // a time window or deadline has passed
  Cancelled,  // the transfer's cancellation flag is set
  Changed,    // the authority is no longer the current one
  TooLarge,   // a snapshot is over its size limit
  Invalid,    // a malformed grant, identifier or package, or any failure of the package crypto
};

}  // namespace velmar::document_crypto

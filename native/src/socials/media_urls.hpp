#pragma once
// The two addresses a presign answer hands back are checked before a byte
// of the file leaves: https only, no user or password, no other port, no
// fragment, and hosts the service documents (the upload under its storage
// domain, the public URL on its media host).
#include <cstdint>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::socials {

struct DocumentedHosts {
  std::string storage_suffix;  // begins with '.', so only proper subdomains match
  std::string media_host;
  std::uint16_t https_port = 443;  // the port an address may leave out
};

struct MediaUrl {
  std::string host;    // lower case; IPv6 without brackets
  std::string target;  // path and query, at least "/"

  // The address as it is sent: rebuilt from what was checked.
  std::string text(std::uint16_t port) const;
};

// What is wrong with an address a storage service handed back.
enum class AddressFault {
  Unparsable,  // not an absolute address of the subset storage services issue
  Unsafe,      // not https, a user or password, another port, or a fragment
};

// The address when it parses and is safe; its host is for the caller to judge.
Result<MediaUrl, AddressFault> parse_storage_address(std::string_view text, std::uint16_t https_port);

// `label` is "upload" or "public media".
Result<MediaUrl, NativeError> parse_documented_media_url(std::string_view text, std::string_view label,
                                                         std::uint16_t https_port);

// The upload address to send to, once both addresses pass.
Result<MediaUrl, NativeError> validate_presigned_media_urls(std::string_view upload, std::string_view public_url,
                                                            const DocumentedHosts& hosts);

}  // namespace velmar::socials

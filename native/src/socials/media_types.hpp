#pragma once
// The media the posting service accepts, named by extension, and the cheap
// fingerprint by which the page tells whether a file it uploaded before is
// still the same file: a digest of its first mebibyte, its size and its
// modification time.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fs/grant_registry.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/state_registry.hpp"

namespace velmar::socials {

// The grants a media path may lie under.
inline constexpr std::array kMediaRoles = {GrantRole::Workspace, GrantRole::Home, GrantRole::SingleFile,
                                           GrantRole::LocalResource};

inline constexpr std::uint64_t kMaxMediaBytes = 5'368'709'120;  // 5 GiB, accepted exactly
inline constexpr std::size_t kFingerprintSpan = 1'048'576;
inline constexpr std::size_t kFingerprintRead = 65'536;

// The file name's extension without its dot, ASCII lower-cased; empty when
// there is none or it is not UTF-8 (".png" alone has none).
std::string media_extension(const std::filesystem::path& path);

// The content type of the file's extension (ASCII case folded), or the refusal.
Result<std::string, NativeError> content_type_for(const std::filesystem::path& path);

struct MediaFingerprint {
  std::string fingerprint;  // sha256 hex of the first MiB ":" size ":" mtime ms
  std::uint64_t bytes = 0;
};

Json to_json(const MediaFingerprint& fingerprint);

// Reads from the start of `fd` and leaves it positioned there again.
Result<MediaFingerprint, NativeError> fingerprint_file(int fd, const std::filesystem::path& path);

// The command's body: the path trimmed and authorised, its type accepted,
// opened without following a link, and fingerprinted.
Result<Json, NativeError> fingerprint_media(const StateRegistry& states, std::string_view path);

}  // namespace velmar::socials

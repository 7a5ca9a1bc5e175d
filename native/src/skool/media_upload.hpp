#pragma once
// A post's attachment: a file record asked of the community service over
// the saved session, then the local file streamed to the storage address
// that record names with a plain PUT (no session, no cookies), checked
// before a byte leaves, with progress events every 4 MiB.
#include <boost/asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/handler_table.hpp"
#include "fs/granted_path.hpp"
#include "skool/api.hpp"
#include "skool/session.hpp"
#include "socials/media_urls.hpp"
#include "support/json.hpp"
#include "support/state_registry.hpp"
#include "support/unique_fd.hpp"

namespace velmar::skool {

inline constexpr std::uint64_t kMaxAttachmentBytes = 2'147'483'648;  // accepted exactly

// Where the service's storage addresses may point: proper subdomains of
// its object stores, its content network and its own site.
inline constexpr std::array<std::string_view, 3> kStorageSuffixes = {".amazonaws.com", ".cloudfront.net", ".skool.com"};

struct StorageHosts {
  std::vector<std::string> suffixes;  // each begins with '.'
  std::uint16_t https_port = 443;     // the port an address may leave out
};

StorageHosts production_storage_hosts();

// The attachment media type of the file's extension, or the refusal.
Result<std::string, NativeError> content_type_for(const std::filesystem::path& path);

// The granted entry opened read-only without following a final link; a
// regular file only.
Result<UniqueFd, NativeError> open_media_file(const GrantedPath& entry);

// The open file's size within the attachment limits.
Result<std::uint64_t, NativeError> media_size(int fd, const std::filesystem::path& path);

// The storage address to send to, once it is https with no user, password,
// other port or fragment, and its host falls under one of `hosts`.
Result<socials::MediaUrl, NativeError> validate_upload_url(std::string_view text, const StorageHosts& hosts);

// The process's upload side, registered beside SkoolState.
struct SkoolUploads {
  StorageHosts hosts;
  // The process's upload client, or null when it could not be built.
  std::function<const HttpClient*()> upload_client;
};

// What the blocking first steps hand on: the session and the open file.
struct PreparedAttachment {
  SkoolSession session;
  std::filesystem::path resolved;
  UniqueFd file;
  std::string content_type;
  std::uint64_t bytes = 0;
  std::string file_name;  // the last component, or "upload" when not UTF-8
};

// The session, then the path trimmed and authorised, its type, the open
// file and its size. Blocking: the keyring and the disk.
Result<PreparedAttachment, NativeError> prepare_attachment(SessionStore& sessions, const StateRegistry& states,
                                                           std::string_view path);

struct SkoolUploadParts {
  SkoolApi api;
  SkoolUploads uploads;
  // Sends one "skool-upload-progress" payload; its failure is ignored.
  std::function<void(Json)> progress;
  // Runs the blocking first steps off the calling thread.
  std::function<boost::asio::awaitable<Result<PreparedAttachment, NativeError>>(
      std::function<Result<PreparedAttachment, NativeError>()>)>
      run_blocking;
};

// {fileId, bytes}, or the first failing step's error.
boost::asio::awaitable<Result<Json, NativeError>> upload_attachment(const SkoolUploadParts& parts,
                                                                    std::shared_ptr<SessionStore> sessions,
                                                                    const StateRegistry& states, std::string path,
                                                                    std::string upload_id);

// skool_upload_media over the registered SkoolState and SkoolUploads;
// without them it answers that community posting is not available.
void register_skool_upload_handler(catalogue::HandlerTable& table);

}  // namespace velmar::skool

#pragma once
// Uploading a local file for a post: the grant and type checks and the
// fingerprint first, then a presigned address from the posting service,
// both returned addresses checked, and the file streamed to storage with a
// PUT (never held whole in memory), with progress events and cancellation
// by upload id. A file that changes meanwhile is reported, not trusted.
#include <boost/asio/awaitable.hpp>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "socials/api_call.hpp"
#include "socials/media_types.hpp"
#include "socials/media_urls.hpp"
#include "support/json.hpp"
#include "support/state_registry.hpp"
#include "support/unique_fd.hpp"

namespace velmar::socials {

// What the local checks hand on to the network steps.
struct PreparedMedia {
  std::filesystem::path resolved;
  UniqueFd file;      // positioned at its start; the body reads from it
  UniqueFd retained;  // a duplicate, inspected before and after the transfer
  std::string content_type;
  MediaFingerprint fingerprint;
  struct timespec mtime {};
  std::string file_name;  // the last component, or "upload" when not UTF-8
};

// The blocking local steps: grant, type, no-follow open, fingerprint, and
// the retained handle's size checked against it.
Result<PreparedMedia, NativeError> prepare_upload_file(const StateRegistry& states, std::string_view path,
                                                       const std::atomic<bool>& cancelled);

struct UploadParts {
  ApiCallParts api;
  DocumentedHosts hosts;
  // The process's upload client, or null when it could not be built.
  std::function<const HttpClient*()> upload_client;
  // Sends one "socials-upload-progress" payload; its failure is ignored.
  std::function<void(Json)> progress;
  // Runs the local steps off the calling thread.
  std::function<boost::asio::awaitable<Result<PreparedMedia, NativeError>>(
      std::function<Result<PreparedMedia, NativeError>()>)>
      run_blocking;
};

// {publicUrl, fingerprint, bytes}, or the first failing step's error.
boost::asio::awaitable<Result<Json, NativeError>> upload_media(const UploadParts& parts, const StateRegistry& states,
                                                               std::string path, std::string upload_id);

}  // namespace velmar::socials

/*
 * Uploads one media file in two requests: a presign call to the service's API, then a PUT of the
 * file to the storage URL it returned. The file is authorised, opened and fingerprinted first,
 * away from the coroutine, and the same open file is used through to the end. One cancel flag,
 * registered under the upload id, is shared by the preparation, both waits and the body stream.
 * The public URL is returned only once the file is seen to be unchanged after the PUT.
 */
#include "socials/media_upload.hpp"

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "fs/authorize.hpp"
#include "fs/revision.hpp"
#include "socials/storage_put.hpp"
#include "socials/upload_cancel.hpp"
#include "support/cancel_watch.hpp"
#include "support/coroutine_frames.hpp"
#include "support/json_dump.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar::socials {
namespace {

namespace asio = boost::asio;

NativeError changed_media(const std::filesystem::path& path) {
  return NativeError::revision_conflict(lossy_utf8(path.string()), std::nullopt);
}

// Nanoseconds count too, so a rewrite within the same second is noticed.
bool same_mtime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The tests run in this order because indexing a const JSON object needs the key to be present; a
// body that is not an object gets the same message.
Result<std::string, NativeError> presigned_text(const Json& body, const char* key, const char* missing) {
  if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return fail(NativeError::invalid(missing));
  return body[key].get<std::string>();
}

}  // namespace

// Does blocking file work, so upload_media runs it through run_blocking. Cancellation is looked at
// once, after the digest.
Result<PreparedMedia, NativeError> prepare_upload_file(const StateRegistry& states, std::string_view path,
                                                       const std::atomic<bool>& cancelled) {
  const std::filesystem::path given(std::string(trim_white_space(path)));
  auto granted = authorize_existing_for_roles(states, given, kMediaRoles);
  if (!granted) return fail(std::move(granted).error());
  PreparedMedia out;
  out.resolved = granted->path;
  auto type = content_type_for(out.resolved);
  if (!type) return fail(std::move(type).error());
  out.content_type = std::move(*type);
  auto file = open_regular_file_nofollow_at(granted->dir.get(), granted->name, out.resolved);
  if (!file) return fail(std::move(file).error());
  out.file = std::move(*file);
  auto fingerprint = fingerprint_file(out.file.get(), out.resolved);
  if (!fingerprint) return fail(std::move(fingerprint).error());
  out.fingerprint = std::move(*fingerprint);
  if (cancelled.load()) return fail(NativeError::cancelled());

  // The duplicate refers to the same open file, so a later fstat describes the file that was sent
  // even if its path has been renamed or replaced. The two also share one read offset.
  out.retained = UniqueFd(::fcntl(out.file.get(), F_DUPFD_CLOEXEC, 0));
  if (!out.retained) return fail(NativeError::io_errno("Retain media handle", out.resolved, errno));
  struct stat st {};
  if (::fstat(out.retained.get(), &st) != 0) return fail(NativeError::io_errno("Inspect media", out.resolved, errno));
  // The fingerprint's size came from an earlier fstat; a difference means the file changed while
  // it was being digested.
  if (static_cast<std::uint64_t>(st.st_size) != out.fingerprint.bytes) return fail(changed_media(out.resolved));
  out.mtime = st.st_mtim;
  const std::string name = out.resolved.filename().string();
  // The name travels in the presign JSON, which must be UTF-8, so other names are replaced.
  out.file_name = is_valid_utf8(name) ? name : "upload";
  return out;
}

// path and upload_id are taken by value to survive suspension, while parts and states are
// references and must outlive the whole coroutine.
asio::awaitable<Result<Json, NativeError>> upload_media(const UploadParts& parts, const StateRegistry& states,
                                                        std::string path, std::string upload_id) {
  if (!is_upload_id(upload_id)) co_return fail(upload_id_error());
  auto registered = register_upload_cancel(upload_id);
  if (!registered) co_return fail(std::move(registered).error());
  // Lives in the coroutine's frame, so the registration is held through the steps below, whichever
  // co_return ends them.
  const UploadCancelGuard guard = std::move(*registered);
  const CancelFlag flag = guard.flag();
  if (flag->load()) co_return fail(NativeError::cancelled());

  std::function<Result<PreparedMedia, NativeError>()> local = [&states, path, flag]() {
    return prepare_upload_file(states, path, *flag);
  };
  auto preparing = parts.run_blocking(std::move(local));
  auto prepared_or = co_await std::move(preparing);
  if (!prepared_or) co_return fail(std::move(prepared_or).error());
  PreparedMedia media = std::move(*prepared_or);
  const std::uint64_t bytes = media.fingerprint.bytes;

  nlohmann::json presign_body = {{"contentType", media.content_type}, {"filename", media.file_name}};
  auto presign_call = api_call(parts.api, HttpMethod::POST, "/media/presign", std::move(presign_body), std::nullopt);
  auto presign_wait = unless_cancelled(std::move(presign_call), flag);
  auto presigned = co_await std::move(presign_wait);
  // An empty outer result means the wait was cancelled; the inner one carries the call's own
  // failure. An HTTP error is neither, and is caught by the status test further down.
  if (!presigned) co_return fail(NativeError::cancelled());
  if (!*presigned) co_return fail(std::move(*presigned).error());
  if (flag->load()) co_return fail(NativeError::cancelled());
  const Json& answer = presigned->value();
  const Json& body = answer.at("body");
  if (answer.at("status").get<unsigned>() >= 400) {
    co_return fail(NativeError::io_message("Presign upload", path, body.dump()));
  }
  auto upload_text = presigned_text(body, "uploadUrl", "Zernio did not return an upload URL");
  if (!upload_text) co_return fail(std::move(upload_text).error());
  auto public_text = presigned_text(body, "publicUrl", "Zernio did not return a public media URL");
  if (!public_text) co_return fail(std::move(public_text).error());
  // Both URLs are checked before a byte of the file is sent.
  auto target = validate_presigned_media_urls(*upload_text, *public_text, parts.hosts);
  if (!target) co_return fail(std::move(target).error());

  // Shared because the request takes one reference and sent() is still read here after the request
  // has been moved away.
  auto stream = std::make_shared<FileBody>(media.file.get(), bytes, flag, upload_id, parts.progress);
  if (flag->load()) co_return fail(NativeError::cancelled());
  const HttpClient* client = parts.upload_client ? parts.upload_client() : nullptr;
  if (!client) co_return fail(NativeError::invalid("Could not start the Socials upload client"));

  HttpRequest put;
  put.method = "PUT";
  put.url = target->text(parts.hosts.https_port);
  put.headers = {{"content-type", media.content_type}};  // the client adds content-length from the stream
  put.body_source = stream;
  put.response_body_limit = 1'048'576;
  auto put_call = client->request(std::move(put));
  auto put_wait = unless_cancelled(std::move(put_call), flag);
  auto sent = co_await std::move(put_wait);
  // The flag is tested even when the PUT finished, so a cancel that arrives late still ends as
  // cancelled, although storage may already hold the file.
  if (!sent || flag->load()) co_return fail(NativeError::cancelled());
  if (!*sent) co_return fail(NativeError::io_message("Upload media", path, sent->error().message));
  const unsigned status = sent->value().status;
  // Stricter than the presign test: a redirect such as 302 also counts as a rejection here.
  if (status < 200 || status > 299) {
    co_return fail(NativeError::io_message("Upload media", path, "Storage rejected the upload with HTTP " + storage_status_words(status, "<unknown-status>")));
  }

  struct stat after {};
  if (::fstat(media.retained.get(), &after) != 0) co_return fail(NativeError::io_errno("Reinspect media", media.resolved, errno));
  // All three must hold. If 1000 bytes were sent and the size is still 1000 but the modification
  // time moved, the file was written to in place and what was sent may mix old and new content, so
  // the upload is reported as a conflict.
  const bool faithful = stream->sent() == bytes && static_cast<std::uint64_t>(after.st_size) == bytes &&
                        same_mtime(after.st_mtim, media.mtime);
  if (!faithful) co_return fail(changed_media(media.resolved));
  if (flag->load()) co_return fail(NativeError::cancelled());

  Json out = Json::object();
  out["publicUrl"] = *public_text;
  // This was computed before the upload; the check above is what lets it stand for the bytes sent.
  out["fingerprint"] = media.fingerprint.fingerprint;
  out["bytes"] = bytes;
  co_return out;
}

}  // namespace velmar::socials

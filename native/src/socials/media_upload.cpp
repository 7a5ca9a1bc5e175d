#include "socials/media_upload.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/status.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "fs/authorize.hpp"
#include "fs/revision.hpp"
#include "socials/upload_cancel.hpp"
#include "support/coroutine_frames.hpp"
#include "support/json_dump.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar::socials {
namespace {

namespace asio = boost::asio;

constexpr auto kCancelSlice = std::chrono::milliseconds(100);

NativeError changed_media(const std::filesystem::path& path) {
  return NativeError::revision_conflict(lossy_utf8(path.string()), std::nullopt);
}

bool same_mtime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Returns once the flag is set, looking every slice.
asio::awaitable<void> until_flagged(CancelFlag flag) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (!flag->load()) {
    timer.expires_after(kCancelSlice);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

template <class R>
asio::awaitable<std::optional<R>> optional_of(asio::awaitable<R> work) {
  co_return co_await std::move(work);
}

// The pending call, dropped (abandoned on the wire) once the flag is set;
// null then.
template <class R>
asio::awaitable<std::optional<R>> unless_cancelled(asio::awaitable<R> work, CancelFlag flag) {
  using namespace asio::experimental::awaitable_operators;
  if (flag->load()) co_return std::nullopt;
  auto call = optional_of(std::move(work));
  auto watch = until_flagged(flag);
  auto first = co_await (std::move(call) || std::move(watch));
  if (first.index() == 1) co_return std::nullopt;
  co_return std::move(std::get<0>(first));
}

// The file as the request body: at most `length` bytes from its current
// position, refused chunk by chunk once the upload is cancelled.
class FileBody final : public HttpBodySource {
 public:
  FileBody(int fd, std::uint64_t length, CancelFlag flag, std::string upload_id, std::function<void(Json)> progress)
      : fd_(fd), length_(length), flag_(std::move(flag)), id_(std::move(upload_id)), progress_(std::move(progress)) {}

  std::uint64_t length() const override { return length_; }

  Result<std::size_t, std::string> read(std::span<char> into) override {
    const std::uint64_t owed = length_ - std::min(length_, read_);
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(owed, into.size()));
    if (want == 0) return std::size_t{0};
    ssize_t got = -1;
    do {
      got = ::read(fd_, into.data(), want);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return fail(std::string(std::strerror(errno)));
    if (flag_->load()) return fail(std::string("upload cancelled"));
    read_ += static_cast<std::uint64_t>(got);
    const std::uint64_t now = sent_.fetch_add(static_cast<std::uint64_t>(got)) + static_cast<std::uint64_t>(got);
    if (got > 0 && (now == length_ || now - last_event_ >= kProgressStep)) {
      last_event_ = now;
      Json event = Json::object();
      event["uploadId"] = id_;
      event["bytesSent"] = now;
      event["bytesTotal"] = length_;
      if (progress_) progress_(std::move(event));
    }
    return static_cast<std::size_t>(got);
  }

  std::uint64_t sent() const { return sent_.load(); }

 private:
  int fd_;
  std::uint64_t length_;
  CancelFlag flag_;
  std::string id_;
  std::function<void(Json)> progress_;
  std::uint64_t read_ = 0;
  std::atomic<std::uint64_t> sent_{0};
  std::uint64_t last_event_ = 0;
};

std::string storage_status_words(unsigned status) {
  const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  std::string out = std::to_string(status);
  if (!reason.empty()) out += " " + std::string(reason);
  return out;
}

Result<std::string, NativeError> presigned_text(const Json& body, const char* key, const char* missing) {
  if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return fail(NativeError::invalid(missing));
  return body[key].get<std::string>();
}

}  // namespace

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

  out.retained = UniqueFd(::fcntl(out.file.get(), F_DUPFD_CLOEXEC, 0));
  if (!out.retained) return fail(NativeError::io_errno("Retain media handle", out.resolved, errno));
  struct stat st {};
  if (::fstat(out.retained.get(), &st) != 0) return fail(NativeError::io_errno("Inspect media", out.resolved, errno));
  if (static_cast<std::uint64_t>(st.st_size) != out.fingerprint.bytes) return fail(changed_media(out.resolved));
  out.mtime = st.st_mtim;
  const std::string name = out.resolved.filename().string();
  out.file_name = is_valid_utf8(name) ? name : "upload";
  return out;
}

asio::awaitable<Result<Json, NativeError>> upload_media(const UploadParts& parts, const StateRegistry& states,
                                                        std::string path, std::string upload_id) {
  if (!is_upload_id(upload_id)) co_return fail(upload_id_error());
  auto registered = register_upload_cancel(upload_id);
  if (!registered) co_return fail(std::move(registered).error());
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
  auto target = validate_presigned_media_urls(*upload_text, *public_text, parts.hosts);
  if (!target) co_return fail(std::move(target).error());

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
  if (!sent || flag->load()) co_return fail(NativeError::cancelled());
  if (!*sent) co_return fail(NativeError::io_message("Upload media", path, sent->error().message));
  const unsigned status = sent->value().status;
  if (status < 200 || status > 299) {
    co_return fail(NativeError::io_message("Upload media", path, "Storage rejected the upload with HTTP " + storage_status_words(status)));
  }

  struct stat after {};
  if (::fstat(media.retained.get(), &after) != 0) co_return fail(NativeError::io_errno("Reinspect media", media.resolved, errno));
  const bool faithful = stream->sent() == bytes && static_cast<std::uint64_t>(after.st_size) == bytes &&
                        same_mtime(after.st_mtim, media.mtime);
  if (!faithful) co_return fail(changed_media(media.resolved));
  if (flag->load()) co_return fail(NativeError::cancelled());

  Json out = Json::object();
  out["publicUrl"] = *public_text;
  out["fingerprint"] = media.fingerprint.fingerprint;
  out["bytes"] = bytes;
  co_return out;
}

}  // namespace velmar::socials

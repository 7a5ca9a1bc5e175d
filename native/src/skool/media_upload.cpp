#include "skool/media_upload.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "fs/authorize.hpp"
#include "support/white_space.hpp"
#include "socials/media_types.hpp"
#include "socials/storage_put.hpp"
#include "support/header_value.hpp"
#include "support/utf8.hpp"

namespace velmar::skool {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kAttachmentTypes = {{
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"pdf", "application/pdf"},
}};

constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The storage reply is never read; a bound keeps a talkative one harmless.
constexpr std::uint64_t kStorageReplyLimit = 1'048'576;

// A reply member when it is a JSON string.
std::optional<std::string> text_member(const Json& body, const char* key) {
  if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return std::nullopt;
  return body[key].get<std::string>();
}

std::optional<std::string> file_id(const Json& body) {
  if (!body.is_object() || !body.contains("file") || !body["file"].is_object() || !body["file"].contains("id"))
    return std::nullopt;
  return value_as_id(body["file"]["id"]);
}

}  // namespace

StorageHosts production_storage_hosts() {
  StorageHosts out;
  for (auto suffix : kStorageSuffixes) out.suffixes.emplace_back(suffix);
  return out;
}

Result<std::string, NativeError> content_type_for(const std::filesystem::path& path) {
  const std::string extension = socials::media_extension(path);
  for (const auto& [name, type] : kAttachmentTypes) {
    if (name == extension) return std::string(type);
  }
  return fail(NativeError::invalid("Skool attachments do not accept ." + extension + " files"));
}

Result<UniqueFd, NativeError> open_media_file(const GrantedPath& entry) {
  UniqueFd fd(::openat(entry.dir.get(), entry.name.c_str(), kOpenFlags));
  if (!fd) return fail(NativeError::io_errno("Open media", entry.path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(NativeError::io_errno("Inspect media", entry.path, errno));
  if (!S_ISREG(st.st_mode)) return fail(NativeError::invalid("Skool media must be a regular file"));
  return fd;
}

Result<std::uint64_t, NativeError> media_size(int fd, const std::filesystem::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(NativeError::io_errno("Read media", path, errno));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0) return fail(NativeError::invalid("That file is empty."));
  if (size > kMaxAttachmentBytes) return fail(NativeError::limit_reached("Skool attachments are limited to 2 GB"));
  return size;
}

Result<socials::MediaUrl, NativeError> validate_upload_url(std::string_view text, const StorageHosts& hosts) {
  auto parsed = socials::parse_storage_address(text, hosts.https_port);
  if (!parsed) {
    return fail(NativeError::invalid(parsed.error() == socials::AddressFault::Unparsable
                                         ? "Skool returned an invalid upload URL"
                                         : "Skool returned an unsafe upload URL"));
  }
  const std::string& host = parsed->host;
  for (const auto& suffix : hosts.suffixes) {
    if (!suffix.empty() && host.size() > suffix.size() && host.ends_with(suffix)) return std::move(*parsed);
  }
  return fail(NativeError::invalid("Skool returned an upload URL outside its storage hosts"));
}

Result<PreparedAttachment, NativeError> prepare_attachment(SessionStore& sessions, const StateRegistry& states,
                                                           std::string_view path) {
  PreparedAttachment out;
  auto session = sessions.load_session();
  if (!session) return fail(NativeError::invalid(std::string(kConnectFirst)));
  if (session->user_id.empty())
    return fail(NativeError::invalid("The saved Skool session is incomplete. Reconnect your Skool community."));
  out.session = std::move(*session);

  const std::filesystem::path given(std::string(trim_white_space(path)));
  auto granted = authorize_existing_for_roles(states, given, socials::kMediaRoles);
  if (!granted) return fail(std::move(granted).error());
  out.resolved = granted->path;
  // The type before the file is opened: a refused kind is never read.
  auto type = content_type_for(out.resolved);
  if (!type) return fail(std::move(type).error());
  out.content_type = std::move(*type);
  auto file = open_media_file(*granted);
  if (!file) return fail(std::move(file).error());
  out.file = std::move(*file);
  auto size = media_size(out.file.get(), out.resolved);
  if (!size) return fail(std::move(size).error());
  out.bytes = *size;
  const std::string name = out.resolved.filename().string();
  out.file_name = is_valid_utf8(name) ? name : "upload";
  return out;
}

boost::asio::awaitable<Result<Json, NativeError>> upload_attachment(const SkoolUploadParts& parts,
                                                                    std::shared_ptr<SessionStore> sessions,
                                                                    const StateRegistry& states, std::string path,
                                                                    std::string upload_id) {
  std::function<Result<PreparedAttachment, NativeError>()> local = [sessions, &states, path]() {
    return prepare_attachment(*sessions, states, path);
  };
  auto preparing = parts.run_blocking(std::move(local));
  auto prepared = co_await std::move(preparing);
  if (!prepared) co_return fail(std::move(prepared).error());
  PreparedAttachment media = std::move(*prepared);

  auto url = resolve_route(parts.api.base_url, "/files", HttpMethod::POST);
  if (!url) co_return fail(std::move(url).error());
  // An ordered object: its members go out in ascending key order.
  nlohmann::json record = {
      {"content_disposition", ""}, {"content_length", media.bytes}, {"content_type", media.content_type},
      {"file_name", media.file_name}, {"large_thumbnail", false},     {"owner_id", media.session.user_id},
      {"ref", ""},
  };
  auto call = api_call_with_session(parts.api, HttpMethod::POST, std::move(*url), std::move(record),
                                    std::move(media.session), "/files");
  auto reply = co_await std::move(call);
  if (!reply) co_return fail(std::move(reply).error());
  const Json& body = reply->body;
  if (reply->status >= 400) {
    auto rejection = describe_skool_rejection(reply->status, body);
    co_return fail(NativeError::io_message("Create Skool file record", path, rejection ? std::move(*rejection) : body.dump()));
  }
  auto write_url = text_member(body, "write_url");
  if (!write_url) co_return fail(NativeError::invalid("Skool did not return an upload URL"));
  auto target = validate_upload_url(*write_url, parts.uploads.hosts);
  if (!target) co_return fail(std::move(target).error());
  auto id = file_id(body);
  if (!id) co_return fail(NativeError::invalid("Skool did not return a file id"));
  const std::string acl = text_member(body, "acl").value_or("");
  const std::string type = text_member(body, "content_type").value_or(media.content_type);
  // Both come from the reply and travel as headers: a line break in either
  // would let the reply write headers of its own.
  if (!sendable_header_value(acl) || !sendable_header_value(type))
    co_return fail(NativeError::invalid("Skool returned an unsafe upload header"));

  const HttpClient* client = parts.uploads.upload_client ? parts.uploads.upload_client() : nullptr;
  if (!client) co_return fail(NativeError::invalid("Could not start the Skool upload client"));
  HttpRequest put;
  put.method = "PUT";
  put.url = target->text(parts.uploads.hosts.https_port);
  put.headers = {{"content-type", type}};  // the client adds content-length from the stream
  if (!acl.empty()) put.headers.push_back({"x-amz-acl", acl});
  put.body_source = std::make_shared<socials::FileBody>(media.file.get(), media.bytes, nullptr, upload_id, parts.progress);
  put.response_body_limit = kStorageReplyLimit;
  auto sending = client->request(std::move(put));
  auto sent = co_await std::move(sending);
  if (!sent) co_return fail(NativeError::io_message("Upload Skool media", path, describe_http_error(sent.error())));
  const unsigned status = sent->status;
  if (status < 200 || status > 299) {
    co_return fail(NativeError::io_message(
        "Upload Skool media", path,
        "Storage rejected the upload with HTTP " + socials::storage_status_words(status, "<unknown status code>")));
  }
  Json out = Json::object();
  out["fileId"] = std::move(*id);
  out["bytes"] = media.bytes;
  co_return out;
}

}  // namespace velmar::skool

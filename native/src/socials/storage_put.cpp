/*
 * Supplies an upload's body from an open file in pieces, counting bytes, reporting progress and
 * stopping on cancellation, and words a storage status for messages.
 */
#include "socials/storage_put.hpp"

#include <boost/beast/http/status.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmar::socials {

FileBody::FileBody(int fd, std::uint64_t length, CancelFlag flag, std::string upload_id,
                   std::function<void(Json)> progress)
    : fd_(fd), length_(length), flag_(std::move(flag)), id_(std::move(upload_id)), progress_(std::move(progress)) {}

Result<std::size_t, std::string> FileBody::read(std::span<char> into) {
  // The min keeps the subtraction from wrapping. A file that has grown is still read only up to
  // length_.
  const std::uint64_t owed = length_ - std::min(length_, read_);
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(owed, into.size()));
  if (want == 0) return std::size_t{0};
  ssize_t got = -1;
  do {
    got = ::read(fd_, into.data(), want);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail(std::string(std::strerror(errno)));
  // Tested after the read, so a cancellation that arrives during it discards that piece,
  // uncounted.
  if (flag_ && flag_->load()) return fail(std::string("upload cancelled"));
  read_ += static_cast<std::uint64_t>(got);
  const std::uint64_t now = sent_.fetch_add(static_cast<std::uint64_t>(got)) + static_cast<std::uint64_t>(got);
  // The final byte reports even when less than a step has passed. A read of 0, an early end of
  // file, reports nothing.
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

std::string storage_status_words(unsigned status, std::string_view unknown) {
  namespace http = boost::beast::http;
  const auto code = static_cast<http::status>(status);
  // 404 gives "404 Not Found"; a code Beast doesn't know, such as 799, gets the caller's `unknown`
  // words instead.
  const bool known = http::int_to_status(status) != http::status::unknown;
  return std::to_string(status) + " " + std::string(known ? std::string_view(http::obsolete_reason(code)) : unknown);
}

}  // namespace velmar::socials

#pragma once
// What every streamed upload to object storage shares: the open file as a
// PUT body read chunk by chunk (never whole), with an UploadProgress event
// once the body reaches its end or grows by 4 MiB, and the words for a
// storage status.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "socials/upload_cancel.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"

namespace velmar::socials {

inline constexpr std::uint64_t kProgressStep = 4'194'304;

// At most `length` bytes from the file's current position. A set `flag`
// (none: never) refuses the next chunk, which aborts the PUT.
class FileBody final : public HttpBodySource {
 public:
  FileBody(int fd, std::uint64_t length, CancelFlag flag, std::string upload_id, std::function<void(Json)> progress);

  std::uint64_t length() const override { return length_; }
  Result<std::size_t, std::string> read(std::span<char> into) override;
  // Bytes handed to the client so far.
  std::uint64_t sent() const { return sent_.load(); }

 private:
  int fd_;
  std::uint64_t length_;
  CancelFlag flag_;
  std::string id_;
  std::function<void(Json)> progress_;
  std::uint64_t read_ = 0;
  std::atomic<std::uint64_t> sent_{0};
  std::uint64_t last_event_ = 0;  // touched only by the one stream that owns it
};

// "403 Forbidden": the number, a blank and the standard reason phrase, or
// `unknown` for a code without one (each service words that its own way).
std::string storage_status_words(unsigned status, std::string_view unknown);

}  // namespace velmar::socials

#pragma once
// A streaming ZIP writer on a seekable file. Every entry is written in the
// large-file form (ZIP64 sizes in the local header, patched once the data is
// known), dated 1980-01-01 00:00, as a regular file of the writer's mode
// (0644 unless told otherwise), with no comments and no encryption. An entry
// can be dropped again while it is the last one written, which lets a caller
// retry a file that changed under it. Bytes reach the file in large
// writes: a failed one fails the call that made it and every call after,
// and finish() puts everything on the file before it succeeds.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.hpp"

namespace velmar::backup {

enum class ZipMethod : std::uint16_t { Stored = 0, Deflated = 8 };

class ZipWriter {
 public:
  // Writes at the start of `fd`, which stays owned by the caller; every
  // entry carries the permission bits of `mode` (a regular file).
  explicit ZipWriter(int fd, std::uint32_t mode = 0644) : fd_(fd), mode_(0100000 | (mode & 07777)) {}
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Errors are the writer's own texts (with the system's message).
  Result<Ok, std::string> begin_entry(std::string name, ZipMethod method);
  Result<Ok, std::string> write(std::string_view bytes);
  Result<Ok, std::string> end_entry();
  // A whole entry whose data was deflated beforehand (a raw deflate stream,
  // see deflate_raw), so that callers can compress on other threads.
  Result<Ok, std::string> add_deflated(std::string name, std::uint32_t crc, std::uint64_t size,
                                       std::string_view compressed);
  // Cuts the file back to where the open entry began.
  Result<Ok, std::string> abort_entry();
  // The central directory and end records.
  Result<Ok, std::string> finish();

  std::size_t entry_count() const { return entries_.size(); }

 private:
  struct Entry {
    std::string name;
    ZipMethod method;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;
    std::uint64_t offset = 0;
  };
  Result<Ok, std::string> emit(std::string_view bytes);
  // Queues `bytes` for the file, writing once enough has gathered.
  Result<Ok, std::string> queue(std::string_view bytes);
  // Everything queued onto the file.
  Result<Ok, std::string> flush();
  Result<Ok, std::string> write_out(std::string_view bytes);
  Result<Ok, std::string> deflate_chunk(std::string_view bytes, int flush);
  void end_stream();

  static std::string header_fields(const Entry& entry);
  Result<Ok, std::string> patch_header(const Entry& entry);

  int fd_;
  std::uint32_t mode_;
  std::uint64_t position_ = 0;
  std::vector<Entry> entries_;
  bool open_ = false;
  z_stream stream_{};
  bool stream_live_ = false;
  std::vector<unsigned char> out_;
  // The open entry's bytes while it is small enough to be written whole.
  bool holding_ = false;
  std::string held_;
  // Bytes not yet on the file; they end at position_ once nothing is held.
  std::string queued_;
  // The first write that failed: nothing after it can be trusted.
  std::string failed_;
};

// `bytes` as one raw deflate stream (level 6) and its CRC-32.
struct DeflatedBytes {
  std::string data;
  std::uint32_t crc = 0;
};
Result<DeflatedBytes, std::string> deflate_raw(std::string_view bytes);
// One piece of a longer input, for pieces deflated side by side: every
// piece but the last ends on a byte boundary without ending the stream, so
// the pieces joined in order are one raw deflate stream of the whole.
Result<DeflatedBytes, std::string> deflate_raw_piece(std::string_view bytes, bool last);
// The pieces of one input in order, each with the length of its input, as
// one stream with the CRC-32 of the whole.
DeflatedBytes join_deflated_pieces(std::vector<std::pair<DeflatedBytes, std::size_t>> pieces);

}  // namespace velmar::backup

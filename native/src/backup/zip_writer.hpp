#pragma once
// A streaming ZIP writer on a seekable file. Every entry is written in the
// large-file form (ZIP64 sizes in the local header, patched once the data is
// known), dated 1980-01-01 00:00, mode 0644 for a regular file, with no
// comments and no encryption. An entry can be dropped again while it is the
// last one written, which lets a caller retry a file that changed under it.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace velmar::backup {

enum class ZipMethod : std::uint16_t { Stored = 0, Deflated = 8 };

class ZipWriter {
 public:
  // Writes at the start of `fd`, which stays owned by the caller.
  explicit ZipWriter(int fd) : fd_(fd) {}
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Errors are the writer's own texts (with the system's message).
  Result<Ok, std::string> begin_entry(std::string name, ZipMethod method);
  Result<Ok, std::string> write(std::string_view bytes);
  Result<Ok, std::string> end_entry();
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
  Result<Ok, std::string> deflate_chunk(std::string_view bytes, int flush);
  void end_stream();

  int fd_;
  std::uint64_t position_ = 0;
  std::vector<Entry> entries_;
  bool open_ = false;
  z_stream stream_{};
  bool stream_live_ = false;
  std::vector<unsigned char> out_;
};

}  // namespace velmar::backup

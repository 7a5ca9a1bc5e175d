#pragma once
// A ZIP reader for archives from anyone. It trusts nothing it reads: every
// offset and size is checked against the file before use, the central
// directory must end exactly where the end records begin, each entry's local
// header must agree with its central record, entries' data may not overlap
// (so one compressed stream cannot be counted many times), and an entry is
// inflated under a byte limit with its size and CRC-32 checked at the end.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::backup {

struct ZipRecord {
  std::string name;  // the bytes as stored
  std::uint16_t made_by = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t external = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint64_t local_offset = 0;

  bool encrypted() const { return (flags & 0x0041) != 0; }  // traditional or strong encryption
  bool utf8_name() const { return (flags & 0x0800) != 0; }
  // The Unix mode from the external attributes; none unless made on Unix.
  bool has_unix_mode() const { return (made_by >> 8) == 3 && (external >> 16) != 0; }
  std::uint32_t unix_mode() const { return external >> 16; }
};

enum class ZipFault {
  Malformed,     // not a ZIP file, or its structure is inconsistent
  TooManyEntries,
  Missing,       // no entry of that name
  TooLarge,      // the entry inflates beyond the caller's limit
  Corrupt,       // data, size or CRC-32 disagree with the records
  System,        // a read of the file failed
};
struct ZipError {
  ZipFault fault;
  std::string message;
};

class ZipReader {
 public:
  // Reads the end records and the central directory of the file at `fd`
  // (left at any position). More than `max_entries` entries is refused
  // before any record is parsed.
  static Result<ZipReader, ZipError> open(UniqueFd fd, std::uint64_t max_entries);

  const std::vector<ZipRecord>& records() const { return records_; }

  // Checks entry `index`'s local header against its central record and that
  // its data lies between its header and the next entry (or the central
  // directory). Reads go through this check too.
  Result<Ok, ZipError> check_entry(std::size_t index) const;

  // The index of the entry named exactly `name`.
  Result<std::size_t, ZipError> find(const std::string& name) const;

  // The entry's bytes, at most `limit` of them (TooLarge beyond, whatever
  // size the records declare); Corrupt when the data does not inflate to
  // the declared size and CRC-32. Only Stored and Deflated entries. No more
  // of the entry is held than the declared size, so a caller may count it
  // by that size.
  Result<std::string, ZipError> read(std::size_t index, std::uint64_t limit) const;

 private:
  ZipReader(UniqueFd fd, std::vector<ZipRecord> records, std::vector<std::uint64_t> boundaries);
  Result<std::uint64_t, ZipError> data_start(std::size_t index) const;
  // The same from `local`, the bytes read at the entry's offset (its header
  // and name at least).
  Result<std::uint64_t, ZipError> data_start_in(std::size_t index, std::string_view local) const;
  // Where the bytes after entry `index`'s offset belong to another entry.
  std::uint64_t next_boundary(std::size_t index) const;

  UniqueFd fd_;
  std::vector<ZipRecord> records_;
  // Every entry's local offset, sorted, then the central directory's offset.
  std::vector<std::uint64_t> boundaries_;
  // The first entry of each name.
  std::unordered_map<std::string, std::size_t> by_name_;
};

}  // namespace velmar::backup

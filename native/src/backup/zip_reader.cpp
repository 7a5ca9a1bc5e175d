#include "backup/zip_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmar::backup {

namespace {

constexpr std::uint32_t kAllOnes32 = 0xFFFFFFFFu;
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kCentralRecordBytes = 46;
// A central directory is at most this large (100,000 records of a few
// hundred bytes fit well below it).
constexpr std::uint64_t kMaxDirectory = 256ull << 20;

ZipError malformed(std::string message) { return {ZipFault::Malformed, std::move(message)}; }
ZipError corrupt(std::string message) { return {ZipFault::Corrupt, std::move(message)}; }
ZipError size_disagrees() { return corrupt("entry size disagrees with the central directory"); }

std::uint64_t read_le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
const unsigned char* byte_at(const std::string& s, std::size_t offset) {
  return reinterpret_cast<const unsigned char*>(s.data()) + offset;
}

// Exactly `size` bytes at `offset`; a short file is Malformed.
Result<std::string, ZipError> read_bytes_at(int fd, std::uint64_t offset, std::uint64_t size) {
  std::string out(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(ZipError{ZipFault::System, std::string("read archive: ") + std::strerror(errno)});
    if (n == 0) return fail(malformed("archive is truncated"));
    done += static_cast<std::size_t>(n);
  }
  return out;
}

struct EndRecords {
  std::uint64_t count = 0;
  std::uint64_t dir_offset = 0;
  std::uint64_t dir_size = 0;
  std::uint64_t dir_end = 0;  // where the end records begin
};

// The end of central directory record whose comment reaches exactly the end
// of the file, and the ZIP64 end record when the short one defers to it.
Result<EndRecords, ZipError> read_end_records(int fd, std::uint64_t file_size) {
  if (file_size < kEndRecordBytes) return fail(malformed("not a ZIP archive"));
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEndRecordBytes + 65535);
  const std::uint64_t tail_start = file_size - tail_size;
  VELMAR_TRY(std::string tail, read_bytes_at(fd, tail_start, tail_size));
  std::size_t end = std::string::npos;
  for (std::size_t i = tail.size() - kEndRecordBytes + 1; i-- > 0;) {
    if (read_le(byte_at(tail, i), 4) == 0x06054b50 && i + kEndRecordBytes + read_le(byte_at(tail, i + 20), 2) == tail.size()) {
      end = i;
      break;
    }
  }
  if (end == std::string::npos) return fail(malformed("no end of central directory"));
  const unsigned char* e = byte_at(tail, end);
  if (read_le(e + 4, 2) != 0 || read_le(e + 6, 2) != 0 || read_le(e + 8, 2) != read_le(e + 10, 2))
    return fail(malformed("multi-volume archives are not supported"));
  EndRecords out{read_le(e + 10, 2), read_le(e + 16, 4), read_le(e + 12, 4), tail_start + end};
  if (out.count == 0xFFFF || out.dir_size == kAllOnes32 || out.dir_offset == kAllOnes32) {
    if (tail_start + end < 20) return fail(malformed("no ZIP64 end locator"));
    VELMAR_TRY(std::string locator, read_bytes_at(fd, tail_start + end - 20, 20));
    if (read_le(byte_at(locator, 0), 4) != 0x07064b50 || read_le(byte_at(locator, 4), 4) != 0 || read_le(byte_at(locator, 16), 4) != 1)
      return fail(malformed("no ZIP64 end locator"));
    const std::uint64_t record = read_le(byte_at(locator, 8), 8);
    if (record > tail_start + end - 20 || tail_start + end - 20 - record < 56)
      return fail(malformed("ZIP64 end record out of range"));
    VELMAR_TRY(std::string z, read_bytes_at(fd, record, 56));
    if (read_le(byte_at(z, 0), 4) != 0x06064b50 || read_le(byte_at(z, 16), 4) != 0 || read_le(byte_at(z, 20), 4) != 0 ||
        read_le(byte_at(z, 24), 8) != read_le(byte_at(z, 32), 8))
      return fail(malformed("bad ZIP64 end record"));
    out = {read_le(byte_at(z, 32), 8), read_le(byte_at(z, 48), 8), read_le(byte_at(z, 40), 8), record};
  }
  // The central directory runs up to the end records, with nothing between.
  if (out.dir_offset > out.dir_end || out.dir_end - out.dir_offset != out.dir_size)
    return fail(malformed("central directory out of place"));
  return out;
}

// The ZIP64 field replaces exactly the short fields that hold all ones.
Result<Ok, ZipError> apply_zip64(const std::string& dir, std::size_t extra, std::size_t extra_len, ZipRecord& record,
                                 bool disk_deferred) {
  const bool need_size = record.size == kAllOnes32, need_compressed = record.compressed == kAllOnes32,
             need_offset = record.local_offset == kAllOnes32;
  if (!need_size && !need_compressed && !need_offset && !disk_deferred) return Ok{};
  std::size_t e = extra;
  const std::size_t stop = extra + extra_len;
  while (stop - e >= 4) {
    const std::uint64_t id = read_le(byte_at(dir, e), 2), len = read_le(byte_at(dir, e + 2), 2);
    if (len > stop - e - 4) break;
    if (id == 1) {
      std::size_t f = e + 4;
      const std::size_t field_end = f + len;
      auto take = [&](std::uint64_t& into) {
        if (field_end - f < 8) return false;
        into = read_le(byte_at(dir, f), 8);
        f += 8;
        return true;
      };
      if ((need_size && !take(record.size)) || (need_compressed && !take(record.compressed)) ||
          (need_offset && !take(record.local_offset)))
        return fail(malformed("ZIP64 field too short"));
      return Ok{};
    }
    e += 4 + len;
  }
  return fail(malformed("missing ZIP64 field"));
}

}  // namespace

Result<ZipReader, ZipError> ZipReader::open(UniqueFd fd, std::uint64_t max_entries) {
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0)
    return fail(ZipError{ZipFault::System, std::string("inspect archive: ") + std::strerror(errno)});
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  VELMAR_TRY(EndRecords end, read_end_records(fd.get(), file_size));
  if (end.count > max_entries) return fail(ZipError{ZipFault::TooManyEntries, "too many entries"});
  if (end.dir_size > kMaxDirectory) return fail(malformed("central directory too large"));
  if (end.dir_size / kCentralRecordBytes < end.count) return fail(malformed("central directory too small for its entries"));
  VELMAR_TRY(std::string dir, read_bytes_at(fd.get(), end.dir_offset, end.dir_size));
  std::vector<ZipRecord> records;
  records.reserve(end.count);
  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < end.count; ++i) {
    if (dir.size() - pos < kCentralRecordBytes || read_le(byte_at(dir, pos), 4) != 0x02014b50)
      return fail(malformed("bad central directory record"));
    const unsigned char* h = byte_at(dir, pos);
    const std::size_t name_len = read_le(h + 28, 2), extra_len = read_le(h + 30, 2), comment_len = read_le(h + 32, 2);
    if (dir.size() - pos - kCentralRecordBytes < name_len + extra_len + comment_len)
      return fail(malformed("bad central directory record"));
    ZipRecord r;
    r.made_by = static_cast<std::uint16_t>(read_le(h + 4, 2));
    r.flags = static_cast<std::uint16_t>(read_le(h + 8, 2));
    r.method = static_cast<std::uint16_t>(read_le(h + 10, 2));
    r.crc = static_cast<std::uint32_t>(read_le(h + 16, 4));
    r.compressed = read_le(h + 20, 4);
    r.size = read_le(h + 24, 4);
    r.external = static_cast<std::uint32_t>(read_le(h + 38, 4));
    r.local_offset = read_le(h + 42, 4);
    const bool disk_deferred = read_le(h + 34, 2) == 0xFFFF;
    if (read_le(h + 34, 2) != 0 && !disk_deferred) return fail(malformed("multi-volume archives are not supported"));
    r.name = dir.substr(pos + kCentralRecordBytes, name_len);
    VELMAR_TRY_VOID(apply_zip64(dir, pos + kCentralRecordBytes + name_len, extra_len, r, disk_deferred));
    if (r.local_offset >= end.dir_offset) return fail(malformed("entry lies outside the archive's data"));
    records.push_back(std::move(r));
    pos += kCentralRecordBytes + name_len + extra_len + comment_len;
  }
  if (pos != dir.size()) return fail(malformed("central directory size disagrees with its records"));
  std::vector<std::uint64_t> boundaries;
  boundaries.reserve(records.size() + 1);
  for (const ZipRecord& r : records) boundaries.push_back(r.local_offset);
  std::sort(boundaries.begin(), boundaries.end());
  if (std::adjacent_find(boundaries.begin(), boundaries.end()) != boundaries.end())
    return fail(malformed("two entries share one local header"));
  boundaries.push_back(end.dir_offset);
  return ZipReader(std::move(fd), std::move(records), std::move(boundaries));
}

std::uint64_t ZipReader::next_boundary(std::size_t index) const {
  return *std::upper_bound(boundaries_.begin(), boundaries_.end(), records_.at(index).local_offset);
}

Result<std::uint64_t, ZipError> ZipReader::data_start(std::size_t index) const {
  const ZipRecord& r = records_.at(index);
  // The header and the name it must repeat, in one read.
  VELMAR_TRY(std::string local, read_bytes_at(fd_.get(), r.local_offset, kLocalHeaderBytes + r.name.size()));
  return data_start_in(index, local);
}

Result<std::uint64_t, ZipError> ZipReader::data_start_in(std::size_t index, std::string_view local) const {
  const ZipRecord& r = records_.at(index);
  const unsigned char* h = reinterpret_cast<const unsigned char*>(local.data());
  if (read_le(h, 4) != 0x04034b50) return fail(malformed("bad local header"));
  const std::size_t name_len = read_le(h + 26, 2), extra_len = read_le(h + 28, 2);
  if (read_le(h + 8, 2) != r.method || (read_le(h + 6, 2) & 0x0041) != (r.flags & 0x0041))
    return fail(malformed("local header disagrees with the central directory"));
  if (name_len != r.name.size() || local.substr(kLocalHeaderBytes, name_len) != r.name)
    return fail(malformed("local header disagrees with the central directory"));
  const std::uint64_t start = r.local_offset + kLocalHeaderBytes + name_len + extra_len;
  // The data must end before the next header begins: entries that share
  // bytes would let one small stream be inflated many times.
  const std::uint64_t next = next_boundary(index);
  if (start > next || next - start < r.compressed) return fail(malformed("entries overlap"));
  return start;
}

Result<Ok, ZipError> ZipReader::check_entry(std::size_t index) const {
  VELMAR_TRY(std::uint64_t start, data_start(index));
  (void)start;
  return Ok{};
}

ZipReader::ZipReader(UniqueFd fd, std::vector<ZipRecord> records, std::vector<std::uint64_t> boundaries)
    : fd_(std::move(fd)), records_(std::move(records)), boundaries_(std::move(boundaries)) {
  by_name_.reserve(records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) by_name_.emplace(records_[i].name, i);
}

Result<std::size_t, ZipError> ZipReader::find(const std::string& name) const {
  auto found = by_name_.find(name);
  if (found == by_name_.end()) return fail(ZipError{ZipFault::Missing, "file not found"});
  return found->second;
}

// The most bytes an entry may span to be read whole at once.
constexpr std::uint64_t kOneRead = 65536;
// What inflates past an entry's declared size goes through this much.
constexpr std::size_t kPastPiece = 65536;

Result<std::string, ZipError> ZipReader::read(std::size_t index, std::uint64_t limit) const {
  const ZipRecord& r = records_.at(index);
  if (r.encrypted()) return fail(corrupt("encrypted entries are not supported"));
  if (r.method != 0 && r.method != 8) return fail(corrupt("compression method not supported"));
  // A small entry, header to the next one, in one read: a library of notes
  // is thousands of entries, and a second read for each cost more than
  // inflating it.
  std::string whole;
  const std::uint64_t span = next_boundary(index) - r.local_offset;
  if (span >= kLocalHeaderBytes + r.name.size() && span <= kOneRead) {
    VELMAR_TRY(whole, read_bytes_at(fd_.get(), r.local_offset, span));
  }
  VELMAR_TRY(std::uint64_t start, whole.empty() ? data_start(index) : data_start_in(index, whole));
  std::string out;
  std::uint32_t crc = 0;
  constexpr std::size_t kChunk = 1 << 20;
  std::uint64_t remaining = r.compressed;
  std::uint64_t offset = start;
  auto exceeds = [&]() -> ZipError { return {ZipFault::TooLarge, "entry exceeds the limit"}; };
  if (r.method == 0) {
    if (r.compressed > limit) return fail(exceeds());
    // Stored bytes are the entry: more or fewer than declared are refused
    // before they are held.
    if (r.compressed != r.size) return fail(size_disagrees());
    if (!whole.empty()) {
      out = whole.substr(start - r.local_offset, r.compressed);
    } else {
      VELMAR_TRY(out, read_bytes_at(fd_.get(), start, r.compressed));
    }
  } else {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return fail(corrupt("cannot start inflate"));
    std::string in;
    if (!whole.empty()) {
      remaining = 0;
      stream.next_in = reinterpret_cast<Bytef*>(whole.data() + (start - r.local_offset));
      stream.avail_in = static_cast<uInt>(r.compressed);
    }
    int rc = Z_OK;
    // Inflated straight into `out`, made one byte larger than the declared
    // size or the limit. Past it the entry is refused whatever follows, so
    // the rest goes through a small piece, counted only to tell which
    // refusal: no more is held than the records declare.
    std::uint64_t produced = 0;
    out.resize(std::min<std::uint64_t>(r.size, limit) + 1);
    std::string past;
    while (rc != Z_STREAM_END) {
      if (stream.avail_in == 0 && remaining > 0) {
        auto chunk = read_bytes_at(fd_.get(), offset, std::min<std::uint64_t>(remaining, kChunk));
        if (!chunk) {
          inflateEnd(&stream);
          return fail(chunk.error());
        }
        in = std::move(*chunk);
        offset += in.size();
        remaining -= in.size();
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = static_cast<uInt>(in.size());
      }
      if (produced < out.size()) {
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = static_cast<uInt>(std::min<std::uint64_t>(out.size() - produced, 1u << 30));
      } else {
        if (past.empty()) past.resize(kPastPiece);
        stream.next_out = reinterpret_cast<Bytef*>(past.data());
        stream.avail_out = static_cast<uInt>(past.size());
      }
      const uInt before = stream.avail_out;
      rc = inflate(&stream, Z_NO_FLUSH);
      produced += before - stream.avail_out;
      if (produced > limit) {
        inflateEnd(&stream);
        return fail(exceeds());
      }
      // With all input taken, inflate may still hold output that did not
      // fit: only a call that makes no progress at all ends the stream
      // early, so that a stream past the limit is still found to be so.
      if (rc == Z_BUF_ERROR && stream.avail_in == 0 && remaining == 0) break;
      if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && stream.avail_in == 0)) {
        inflateEnd(&stream);
        return fail(corrupt("invalid deflate data"));
      }
    }
    const bool trailing = stream.avail_in != 0 || remaining != 0;
    inflateEnd(&stream);
    if (rc != Z_STREAM_END) return fail(corrupt("deflate data ends early"));
    if (trailing) return fail(corrupt("data after the deflate stream"));
    // Within the limit, as checked after every step, so past the size.
    if (produced >= out.size()) return fail(size_disagrees());
    out.resize(static_cast<std::size_t>(produced));
  }
  if (out.size() > limit) return fail(exceeds());
  for (std::size_t done = 0; done < out.size();) {
    const std::size_t n = std::min<std::size_t>(out.size() - done, 1u << 30);
    crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(out.data() + done), static_cast<uInt>(n)));
    done += n;
  }
  if (out.size() != r.size) return fail(size_disagrees());
  if (crc != r.crc) return fail(corrupt("CRC-32 mismatch"));
  return out;
}

}  // namespace velmar::backup

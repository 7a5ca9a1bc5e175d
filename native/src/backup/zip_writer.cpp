/*
 * Builds a ZIP archive as one forward stream: local headers and data first, then the central
 * directory and end records from finish(). An entry comes either through begin_entry, write and
 * end_entry, or already compressed through add_deflated; one entry may be open at a time. Its
 * bytes pass from emit to held_ while the entry is small, then to queued_, then to the file.
 * position_ counts bytes accepted, not bytes written, so entry offsets are right while data still
 * waits in memory. The free functions deflate on the calling thread and produce what add_deflated
 * takes.
 */
#include "backup/zip_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "fs/write_kit.hpp"

namespace velmar::backup {

namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
// Declared for small entries too, as each one carries a ZIP64 field whatever its size.
constexpr std::uint16_t kNeeded = 45;          // ZIP64
// The high byte 3 is what ZipRecord::has_unix_mode() tests before it takes a mode from the
// external attributes.
constexpr std::uint16_t kMadeBy = (3 << 8) | 45;  // Unix
// Day 1 in bits 0-4, month 1 in bits 5-8 (1 << 5 = 0x20) and year 0 counted from 1980. Being
// fixed, it keeps the clock out of the archive's bytes.
constexpr std::uint16_t kDosDate = 0x0021;     // 1980-01-01
constexpr std::size_t kLocalFixed = 30;
// The CRC's place in a local header: 4 (signature) + 2 (version) + 2 (flags) + 2 (method) + 2
// (time) + 2 (date) = 14.
constexpr std::size_t kCrcAt = 14;
// Entries whose header and data stay below this are written in one piece.
constexpr std::size_t kHoldLimit = 1u << 20;
// Entries go to the file in writes of about this much, not one each.
constexpr std::size_t kQueueLimit = 256u << 10;

// Little-endian whatever the host's byte order: 0x0021 becomes the bytes 21 00.
void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Used for the local header and the central record alike, so the two agree. Bit 11 is the 0x0800
// that ZipRecord::utf8_name() reads.
std::uint16_t flags_for(std::string_view name) {
  for (unsigned char c : name)
    if (c >= 0x80) return 1u << 11;  // the name is UTF-8
  return 0;
}

std::string system_text(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// Returns 0 or the errno value. A short write continues from where it stopped, and EINTR repeats
// the call.
int pwrite_all(int fd, const std::string& bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

// Releases only the deflate state. Bytes still in queued_ are not written here, so an archive is
// complete only once finish() has succeeded.
ZipWriter::~ZipWriter() { end_stream(); }

void ZipWriter::end_stream() {
  if (stream_live_) deflateEnd(&stream_);
  stream_live_ = false;
}

// Advances position_ before anything else, so it includes bytes that are only held or queued.
Result<Ok, std::string> ZipWriter::emit(std::string_view bytes) {
  position_ += bytes.size();
  if (holding_) {
    held_ += bytes;
    if (held_.size() < kHoldLimit) return Ok{};
    // A large entry goes out as it comes; its header is patched in place.
    holding_ = false;
    // held_ already ends with the new bytes, so the view now covers the whole entry so far, header
    // first. It points into held_, which may be cleared only after queue() has copied or written
    // it.
    bytes = held_;
  }
  auto queued = queue(bytes);
  held_.clear();
  return queued;
}

Result<Ok, std::string> ZipWriter::queue(std::string_view bytes) {
  // The first write error sticks: later bytes would land at offsets that no longer match
  // position_.
  if (!failed_.empty()) return fail(failed_);
  if (queued_.size() + bytes.size() < kQueueLimit) {
    queued_ += bytes;
    return Ok{};
  }
  // A large piece with nothing before it goes out from where it lies.
  if (!queued_.empty()) {
    queued_ += bytes;
    bytes = queued_;
  }
  return write_out(bytes);
}

Result<Ok, std::string> ZipWriter::flush() {
  if (!failed_.empty()) return fail(failed_);
  return write_out(queued_);
}

Result<Ok, std::string> ZipWriter::write_out(std::string_view bytes) {
  const int err = write_all(fd_, bytes);
  // Cleared only after the write, because bytes may be a view of queued_ itself. On an error the
  // bytes are dropped too, and failed_ then refuses further output.
  queued_.clear();
  if (err) failed_ = system_text("write archive", err);
  if (!failed_.empty()) return fail(failed_);
  return Ok{};
}

Result<Ok, std::string> ZipWriter::begin_entry(std::string name, ZipMethod method) {
  if (open_) return fail(std::string("an entry is already open"));
  if (name.empty() || name.size() > 0xFFFF) return fail(std::string("entry name length out of range"));
  // The offset is taken before the header is emitted, so it names the header's first byte.
  Entry entry{std::move(name), method, 0, 0, 0, position_};
  std::string header;
  put32(header, 0x04034b50);
  put16(header, kNeeded);
  put16(header, flags_for(entry.name));
  put16(header, static_cast<std::uint16_t>(method));
  put16(header, 0);  // time 00:00:00
  put16(header, kDosDate);
  put32(header, 0);       // crc, patched
  // All ones sends a reader to the ZIP64 field for the real value. The header's length is thus
  // settled before the sizes are known, and patching never moves data.
  put32(header, kMax32);  // sizes live in the ZIP64 field
  put32(header, kMax32);
  put16(header, static_cast<std::uint16_t>(entry.name.size()));
  // Extra field length: 2 (id) + 2 (length) + 8 (size) + 8 (compressed size) = 20.
  put16(header, 20);
  header += entry.name;
  put16(header, 0x0001);
  put16(header, 16);
  put64(header, 0);  // patched
  put64(header, 0);
  if (method == ZipMethod::Deflated) {
    // One deflate state for every entry: setting one up costs a quarter of
    // a megabyte of allocations, more than a note takes to deflate.
    if (stream_live_ && deflateReset(&stream_) != Z_OK) end_stream();
    if (!stream_live_) {
      stream_ = z_stream{};
      // Negative window bits give raw deflate with no zlib header or trailer, as ZIP requires;
      // ZipReader::read inflates with the same -15.
      if (deflateInit2(&stream_, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail(std::string("cannot start deflate"));
      stream_live_ = true;
    }
    out_.resize(65536);
  }
  entries_.push_back(std::move(entry));
  open_ = true;
  // A small entry is held until it ends and then written once, header
  // complete.
  holding_ = true;
  // At most 30 + 65535 + 20 bytes, below kHoldLimit, so this only appends to held_.
  if (auto r = emit(header); !r) return r;
  return Ok{};
}

Result<Ok, std::string> ZipWriter::deflate_chunk(std::string_view bytes, int flush) {
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream_.avail_in = static_cast<uInt>(bytes.size());
  for (;;) {
    stream_.next_out = out_.data();
    stream_.avail_out = static_cast<uInt>(out_.size());
    const int rc = deflate(&stream_, flush);
    // Z_BUF_ERROR is let through: it means only that no progress was possible, as when the
    // previous call filled out_ exactly and nothing was left over.
    if (rc == Z_STREAM_ERROR) return fail(std::string("deflate failed"));
    const std::size_t produced = out_.size() - stream_.avail_out;
    if (produced) {
      if (auto r = emit(std::string_view(reinterpret_cast<const char*>(out_.data()), produced)); !r) return r;
      entries_.back().compressed += produced;
    }
    // When finishing, only Z_STREAM_END proves the final block is out. Otherwise all input must be
    // taken and out_ left partly empty; a full out_ may mean more output is waiting.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (stream_.avail_in == 0 && stream_.avail_out != 0)) return Ok{};
  }
}

Result<Ok, std::string> ZipWriter::write(std::string_view bytes) {
  if (!open_) return fail(std::string("no entry is open"));
  Entry& entry = entries_.back();
  // zlib's counts are 32-bit: feed large buffers in slices.
  while (!bytes.empty()) {
    const std::string_view slice = bytes.substr(0, 1u << 30);
    bytes.remove_prefix(slice.size());
    // The CRC and size cover the bytes before compression, for both methods.
    entry.crc = static_cast<std::uint32_t>(
        crc32(entry.crc, reinterpret_cast<const Bytef*>(slice.data()), static_cast<uInt>(slice.size())));
    entry.size += slice.size();
    if (entry.method == ZipMethod::Stored) {
      if (auto r = emit(slice); !r) return r;
      entry.compressed += slice.size();
    } else if (auto r = deflate_chunk(slice, Z_NO_FLUSH); !r) {
      return r;
    }
  }
  return Ok{};
}

Result<Ok, std::string> ZipWriter::end_entry() {
  if (!open_) return fail(std::string("no entry is open"));
  Entry& entry = entries_.back();
  if (entry.method == ZipMethod::Deflated) {
    // This must come before the test of holding_: the last output can push the entry past
    // kHoldLimit, and its header is then no longer in held_.
    if (auto r = deflate_chunk({}, Z_FINISH); !r) return r;
  }
  open_ = false;
  if (holding_) {
    holding_ = false;
    const std::string fields = header_fields(entry);
    held_.replace(kCrcAt, 4, fields, 0, 4);
    // Skips the ZIP64 field's id and length. With a 5-byte name the two sizes start at 30 + 5 + 4
    // = 39 and the data at 55.
    held_.replace(kLocalFixed + entry.name.size() + 4, 16, fields, 4, 16);
    auto queued = queue(held_);
    held_.clear();
    return queued;
  }
  // The header being patched must be on the file first.
  if (auto r = flush(); !r) return r;
  return patch_header(entry);
}

// Twenty bytes in the order both patching paths slice them: the CRC at 0-3, then size and
// compressed size at 4-19, as the local ZIP64 field orders them.
std::string ZipWriter::header_fields(const Entry& entry) {
  std::string fields;
  put32(fields, entry.crc);
  put64(fields, entry.size);
  put64(fields, entry.compressed);
  return fields;
}

Result<Ok, std::string> ZipWriter::patch_header(const Entry& entry) {
  const std::string fields = header_fields(entry);
  // pwrite leaves the file position alone, so the next queued write still lands at the end.
  // entry.offset is used as an absolute file offset, so the archive must begin at offset 0 of fd_.
  int err = pwrite_all(fd_, fields.substr(0, 4), entry.offset + kCrcAt);
  if (!err) err = pwrite_all(fd_, fields.substr(4), entry.offset + kLocalFixed + entry.name.size() + 4);
  if (err) failed_ = system_text("patch entry header", err);
  if (!failed_.empty()) return fail(failed_);
  return Ok{};
}

// crc and size describe the uncompressed content; compressed must be one complete raw deflate
// stream, as from deflate_raw. Neither is checked against the other here.
Result<Ok, std::string> ZipWriter::add_deflated(std::string name, std::uint32_t crc, std::uint64_t size,
                                                std::string_view compressed) {
  if (open_) return fail(std::string("an entry is already open"));
  if (name.empty() || name.size() > 0xFFFF) return fail(std::string("entry name length out of range"));
  // Everything is known: the header goes out whole, with the data, in one
  // write.
  Entry entry{std::move(name), ZipMethod::Deflated, crc, size, compressed.size(), position_};
  std::string bytes;
  bytes.reserve(kLocalFixed + entry.name.size() + 20 + compressed.size());
  put32(bytes, 0x04034b50);
  put16(bytes, kNeeded);
  put16(bytes, flags_for(entry.name));
  put16(bytes, static_cast<std::uint16_t>(ZipMethod::Deflated));
  put16(bytes, 0);
  put16(bytes, kDosDate);
  put32(bytes, crc);
  put32(bytes, kMax32);
  put32(bytes, kMax32);
  put16(bytes, static_cast<std::uint16_t>(entry.name.size()));
  put16(bytes, 20);
  bytes += entry.name;
  put16(bytes, 0x0001);
  put16(bytes, 16);
  put64(bytes, size);
  put64(bytes, compressed.size());
  bytes += compressed;
  if (auto r = emit(bytes); !r) return r;
  entries_.push_back(std::move(entry));
  return Ok{};
}

namespace {

// One deflate state per thread, reset between calls: setting one up costs
// a quarter of a megabyte of allocations, more than a note takes to deflate.
struct ThreadDeflater {
  z_stream stream{};
  bool ready = false;
  ~ThreadDeflater() {
    if (ready) deflateEnd(&stream);
  }
  // Returns a stream ready for new input, or null if zlib cannot set one up. The reset also
  // forgets earlier input, so no output refers back to data from a previous call.
  z_stream* get() {
    if (ready) {
      if (deflateReset(&stream) == Z_OK) return &stream;
      deflateEnd(&stream);
      ready = false;
    }
    stream = z_stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
    ready = true;
    return &stream;
  }
};

}  // namespace

Result<DeflatedBytes, std::string> deflate_raw(std::string_view bytes) { return deflate_raw_piece(bytes, true); }

// With last false the output ends on a byte boundary without a final block, so another piece can
// follow it directly. Only the piece that ends the stream may pass true.
Result<DeflatedBytes, std::string> deflate_raw_piece(std::string_view bytes, bool last) {
  thread_local ThreadDeflater deflater;
  z_stream* stream = deflater.get();
  if (!stream) return fail(std::string("cannot start deflate"));
  DeflatedBytes out;
  out.data.resize(deflateBound(stream, static_cast<uLong>(std::min<std::size_t>(bytes.size(), 1u << 30))) + 64);
  std::size_t produced = 0;
  std::string_view rest = bytes;
  int rc = Z_OK;
  // The body runs once even for empty input, so an empty last piece still yields a properly ended
  // stream.
  do {
    const std::string_view slice = rest.substr(0, 1u << 30);
    rest.remove_prefix(slice.size());
    out.crc = static_cast<std::uint32_t>(
        crc32(out.crc, reinterpret_cast<const Bytef*>(slice.data()), static_cast<uInt>(slice.size())));
    stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(slice.data()));
    stream->avail_in = static_cast<uInt>(slice.size());
    // Only the final slice flushes or finishes. An input of 2.5 GiB goes in as 1, 1 and 0.5 GiB,
    // the first two with Z_NO_FLUSH.
    const int flush = !rest.empty() ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    do {
      // The first buffer is the bound for the whole input, so it grows only
      // past 1 GiB: a small document never pays for more than its own size.
      if (out.data.size() == produced) out.data.resize(out.data.size() * 2 + 65536);
      stream->next_out = reinterpret_cast<Bytef*>(out.data.data() + produced);
      stream->avail_out = static_cast<uInt>(std::min<std::size_t>(out.data.size() - produced, 1u << 30));
      const uInt before = stream->avail_out;
      rc = deflate(stream, flush);
      produced += before - stream->avail_out;
      if (rc == Z_STREAM_ERROR) return fail(std::string("deflate failed"));
    } while (flush == Z_FINISH   ? rc != Z_STREAM_END
             : flush == Z_NO_FLUSH ? stream->avail_in != 0
                                   : stream->avail_in != 0 || stream->avail_out == 0);
  } while (!rest.empty());
  out.data.resize(produced);
  return out;
}

// Pieces must be in input order, with only the final one made with last set. Each paired length is
// the piece's uncompressed byte count, which crc32_combine needs; piece.data.size() would give a
// wrong CRC.
DeflatedBytes join_deflated_pieces(std::vector<std::pair<DeflatedBytes, std::size_t>> pieces) {
  DeflatedBytes out;
  std::size_t size = 0;
  for (const auto& [piece, length] : pieces) size += piece.data.size();
  out.data.reserve(size);
  for (auto& [piece, length] : pieces) {
    out.crc = static_cast<std::uint32_t>(crc32_combine(out.crc, piece.crc, static_cast<z_off_t>(length)));
    out.data += piece.data;
  }
  return out;
}

// Removes the open entry as if it had never begun. The deflate state may be left mid-stream;
// begin_entry resets it before its next use.
Result<Ok, std::string> ZipWriter::abort_entry() {
  if (!open_) return fail(std::string("no entry is open"));
  const std::uint64_t offset = entries_.back().offset;
  // Nothing of a held entry reached the file.
  const bool written = !holding_;
  holding_ = false;
  held_.clear();
  if (written) {
    // queued_ may hold the end of earlier entries as well as part of this one, so it is written
    // out first and the file then cut at this entry's start.
    if (auto r = flush(); !r) return r;
    if (::ftruncate(fd_, static_cast<off_t>(offset)) != 0) return fail(system_text("truncate archive", errno));
    // ftruncate does not move the file position; without the seek the next write would leave a gap
    // of zeros.
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return fail(system_text("seek archive", errno));
  }
  position_ = offset;
  entries_.pop_back();
  open_ = false;
  return Ok{};
}

Result<Ok, std::string> ZipWriter::finish() {
  if (open_) return fail(std::string("an entry is still open"));
  const std::uint64_t directory_offset = position_;
  std::string directory;
  for (const Entry& entry : entries_) {
    put32(directory, 0x02014b50);
    put16(directory, kMadeBy);
    put16(directory, kNeeded);
    put16(directory, flags_for(entry.name));
    put16(directory, static_cast<std::uint16_t>(entry.method));
    put16(directory, 0);
    put16(directory, kDosDate);
    put32(directory, entry.crc);
    put32(directory, kMax32);
    put32(directory, kMax32);
    put16(directory, static_cast<std::uint16_t>(entry.name.size()));
    // 4 bytes of id and length plus three 8-byte values. It is 8 more than in the local header,
    // since the entry's offset is deferred here as well.
    put16(directory, 28);
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    // The upper half of the external attributes holds the Unix mode, which ZipRecord::unix_mode()
    // shifts back down.
    put32(directory, mode_ << 16);
    put32(directory, kMax32);
    directory += entry.name;
    put16(directory, 0x0001);
    put16(directory, 24);
    put64(directory, entry.size);
    put64(directory, entry.compressed);
    put64(directory, entry.offset);
    // Passes the directory on in pieces of about 1 MiB; position_ keeps the running total, so its
    // size comes out right below.
    if (directory.size() >= (1u << 20)) {
      if (auto r = emit(directory); !r) return r;
      directory.clear();
    }
  }
  if (auto r = emit(directory); !r) return r;
  const std::uint64_t directory_size = position_ - directory_offset;
  const std::uint64_t count = entries_.size();
  std::string end;
  // The limits themselves count as too large, since all ones is the marker that defers to ZIP64:
  // 65534 entries fit the short record, 65535 do not.
  const bool large = count >= 0xFFFF || directory_offset >= kMax32 || directory_size >= kMax32;
  if (large) {
    const std::uint64_t record = position_;
    put32(end, 0x06064b50);
    // Counts the record's bytes after this field: 56 in all, less the 4-byte signature and these
    // 8.
    put64(end, 44);
    put16(end, kMadeBy);
    put16(end, kNeeded);
    put32(end, 0);
    put32(end, 0);
    put64(end, count);
    put64(end, count);
    put64(end, directory_size);
    put64(end, directory_offset);
    put32(end, 0x07064b50);
    put32(end, 0);
    // The locator gives the ZIP64 record's absolute offset, taken before end was emitted. The
    // locator's 20 bytes must stand directly before the short end record, where readers look for
    // them.
    put64(end, record);
    put32(end, 1);
  }
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, large ? 0xFFFF : static_cast<std::uint16_t>(count));
  put16(end, large ? 0xFFFF : static_cast<std::uint16_t>(count));
  put32(end, large ? kMax32 : static_cast<std::uint32_t>(directory_size));
  put32(end, large ? kMax32 : static_cast<std::uint32_t>(directory_offset));
  put16(end, 0);
  if (auto r = emit(end); !r) return r;
  return flush();
}

}  // namespace velmar::backup

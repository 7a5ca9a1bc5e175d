/*
 * Decides whether a file is worth deflating by trial-compressing short samples read through its
 * own descriptor. backup_compression moves the offset of `fd`, passes each sample to
 * deflated_length and settles on Stored at the first one that barely shrinks. metadata_changed
 * stands apart and compares two stat results of a file.
 */
#include "backup/compression.hpp"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <vector>

namespace velmar::backup {

namespace {

NativeError sample_error(const char* operation, int err) { return NativeError::io_errno(operation, std::nullopt, err); }

// Raw deflate at level 6 of `bytes`; its compressed length.
Result<std::size_t, NativeError> deflated_length(const unsigned char* bytes, std::size_t size) {
  z_stream stream{};
  // Negative window bits leave out the zlib header and trailer, so the length counts compressed
  // data alone.
  if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return fail(NativeError::io_message("Compress backup sample", std::nullopt, "cannot start deflate"));
  // deflateBound is the worst-case output size, so a single Z_FINISH call has room to reach
  // Z_STREAM_END.
  std::vector<unsigned char> out(deflateBound(&stream, size));
  stream.next_in = const_cast<unsigned char*>(bytes);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  const std::size_t length = out.size() - stream.avail_out;
  deflateEnd(&stream);
  if (rc != Z_STREAM_END)
    return fail(NativeError::io_message("Finish backup compression sample", std::nullopt, "deflate did not finish"));
  return length;
}

}  // namespace

Result<ZipMethod, NativeError> backup_compression(int fd, std::uint64_t size) {
  if (size < kAlwaysDeflateBelow) return ZipMethod::Deflated;
  ZipMethod method = ZipMethod::Deflated;
  std::vector<unsigned char> sample(kSampleBytes);
  // `size` is at least kAlwaysDeflateBelow here, so the subtraction cannot wrap; for 131072 bytes
  // the offsets are 0, 65536 and 114688.
  for (std::uint64_t offset : {std::uint64_t{0}, size / 2, size - kSampleBytes}) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
      return fail(sample_error("Seek backup compression sample", errno));
    ssize_t n;
    do n = ::read(fd, sample.data(), sample.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) return fail(sample_error("Read backup compression sample", errno));
    // The file may have shrunk since `size` was taken; without this skip, 0 >= 0 below would
    // choose Stored.
    if (n == 0) continue;
    VELMAR_TRY(std::size_t length, deflated_length(sample.data(), static_cast<std::size_t>(n)));
    // For a full sample of 16384 bytes, 15565 compressed bytes or more mean Stored, while 15564
    // still count as compressible.
    if (length * 100 >= static_cast<std::size_t>(n) * kStoredRatioPercent) {
      method = ZipMethod::Stored;
      break;
    }
  }
  if (::lseek(fd, 0, SEEK_SET) < 0) return fail(sample_error("Rewind backup source", errno));
  return method;
}

bool metadata_changed(const struct stat& before, const struct stat& after) {
  if (before.st_size != after.st_size) return true;
  return before.st_mtim.tv_sec != after.st_mtim.tv_sec || before.st_mtim.tv_nsec != after.st_mtim.tv_nsec;
}

}  // namespace velmar::backup

#include "backup/zip_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmar::backup {

namespace {

std::uint64_t le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

Result<std::string, std::string> read_at(int fd, std::uint64_t offset, std::uint64_t size) {
  std::string out(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string("read archive: ") + std::strerror(errno));
    if (n == 0) return fail(std::string("archive is truncated"));
    done += static_cast<std::size_t>(n);
  }
  return out;
}

const unsigned char* bytes_of(const std::string& s, std::size_t at) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

}  // namespace

Result<std::vector<DirectoryEntry>, std::string> read_zip_directory(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail(std::string("inspect archive: ") + std::strerror(errno));
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  if (file_size < 22) return fail(std::string("not a ZIP archive"));
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, 22 + 65535);
  VELMAR_TRY(std::string tail, read_at(fd, file_size - tail_size, tail_size));
  std::size_t end = std::string::npos;
  for (std::size_t i = tail.size() - 22 + 1; i-- > 0;) {
    if (le(bytes_of(tail, i), 4) == 0x06054b50) {
      end = i;
      break;
    }
  }
  if (end == std::string::npos) return fail(std::string("no end of central directory"));
  std::uint64_t count = le(bytes_of(tail, end + 10), 2);
  std::uint64_t dir_size = le(bytes_of(tail, end + 12), 4);
  std::uint64_t dir_offset = le(bytes_of(tail, end + 16), 4);
  if (count == 0xFFFF || dir_size == 0xFFFFFFFF || dir_offset == 0xFFFFFFFF) {
    if (end < 20 || le(bytes_of(tail, end - 20), 4) != 0x07064b50) return fail(std::string("no ZIP64 locator"));
    const std::uint64_t record = le(bytes_of(tail, end - 20 + 8), 8);
    VELMAR_TRY(std::string z, read_at(fd, record, 56));
    if (le(bytes_of(z, 0), 4) != 0x06064b50) return fail(std::string("bad ZIP64 end record"));
    count = le(bytes_of(z, 32), 8);
    dir_size = le(bytes_of(z, 40), 8);
    dir_offset = le(bytes_of(z, 48), 8);
  }
  if (dir_size > kMaxDirectoryBytes || dir_offset > file_size || dir_size > file_size - dir_offset)
    return fail(std::string("central directory out of range"));
  VELMAR_TRY(std::string dir, read_at(fd, dir_offset, dir_size));
  std::vector<DirectoryEntry> entries;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (dir.size() - at < 46 || le(bytes_of(dir, at), 4) != 0x02014b50)
      return fail(std::string("bad central directory record"));
    const unsigned char* h = bytes_of(dir, at);
    const std::size_t name_len = le(h + 28, 2), extra_len = le(h + 30, 2), comment_len = le(h + 32, 2);
    if (dir.size() - at - 46 < name_len + extra_len + comment_len)
      return fail(std::string("bad central directory record"));
    DirectoryEntry entry{dir.substr(at + 46, name_len), static_cast<std::uint32_t>(le(h + 16, 4)), le(h + 24, 4)};
    if (entry.size == 0xFFFFFFFF) {
      // The ZIP64 field lists the uncompressed size first.
      std::size_t e = at + 46 + name_len;
      const std::size_t stop = e + extra_len;
      bool found = false;
      while (e + 4 <= stop) {
        const std::uint64_t id = le(bytes_of(dir, e), 2), len = le(bytes_of(dir, e + 2), 2);
        if (id == 1 && len >= 8 && e + 4 + 8 <= stop) {
          entry.size = le(bytes_of(dir, e + 4), 8);
          found = true;
          break;
        }
        e += 4 + len;
      }
      if (!found) return fail(std::string("missing ZIP64 size"));
    }
    entries.push_back(std::move(entry));
    at += 46 + name_len + extra_len + comment_len;
  }
  return entries;
}

}  // namespace velmar::backup

/*
 * Lists a ZIP's entries with name, CRC and size, in the order ZipReader records them.
 */
#include "backup/zip_directory.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "backup/zip_reader.hpp"

namespace velmar::backup {

Result<std::vector<DirectoryEntry>, std::string> read_zip_directory(int fd) {
  // The reader takes over a descriptor, so it gets a duplicate and the caller's stays open.
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy) return fail(std::string("inspect archive: ") + std::strerror(errno));
  auto reader = ZipReader::open(std::move(copy), ~0ull);
  if (!reader) return fail(std::move(reader.error().message));
  std::vector<DirectoryEntry> entries;
  entries.reserve(reader->records().size());
  for (const ZipRecord& record : reader->records()) entries.push_back({record.name, record.crc, record.size});
  return entries;
}

}  // namespace velmar::backup

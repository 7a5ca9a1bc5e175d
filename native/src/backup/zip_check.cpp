#include "backup/zip_check.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <memory>

#include "backup/zip_directory.hpp"

namespace velmar::backup {

namespace {

CheckError unreadable(std::string message) { return {CheckFault::Unreadable, std::move(message)}; }

std::string reader_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unreadable archive";
}

}  // namespace

Result<Ok, CheckError> check_archive(int fd, const std::vector<ExpectedEntry>& expected) {
  // Names and sizes from the central directory as written, byte for byte.
  auto directory = read_zip_directory(fd);
  if (!directory) return fail(unreadable(directory.error()));
  if (directory->size() != expected.size())
    return fail(CheckError{CheckFault::Count, "the archive holds another number of entries"});
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if ((*directory)[i].name != expected[i].name || (*directory)[i].size != expected[i].size)
      return fail(unreadable("entry " + expected[i].name + " is missing, renamed or resized"));
  }
  // Then every entry through an independent reader, which compares each
  // local header with the central directory and checks the CRC-32 of the
  // data it inflates.
  if (::lseek(fd, 0, SEEK_SET) < 0) return fail(unreadable("cannot rewind archive"));
  std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  if (!reader) return fail(unreadable("cannot start the ZIP reader"));
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_fd(reader.get(), fd, 65536) != ARCHIVE_OK) return fail(unreadable(reader_text(reader.get())));
  std::vector<char> buffer(65536);
  std::size_t index = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // A warning only says that a UTF-8 name has no form in the locale.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return fail(unreadable(reader_text(reader.get())));
    if (index >= expected.size()) return fail(CheckError{CheckFault::Count, "more entries than written"});
    std::uint64_t total = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(reader.get(), buffer.data(), buffer.size());
      if (n < 0) return fail(unreadable(reader_text(reader.get())));
      if (n == 0) break;
      total += static_cast<std::uint64_t>(n);
    }
    if (total != expected[index].size) return fail(unreadable("entry " + expected[index].name + " has the wrong size"));
    ++index;
  }
  if (index != expected.size()) return fail(CheckError{CheckFault::Count, "fewer entries than written"});
  return Ok{};
}

}  // namespace velmar::backup

#include "backup/zip_check.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <memory>

namespace velmar::backup {

namespace {

CheckError unreadable(std::string message) { return {CheckFault::Unreadable, std::move(message)}; }

std::string reader_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unreadable archive";
}

}  // namespace

Result<Ok, CheckError> check_archive(int fd, const std::vector<ExpectedEntry>& expected) {
  if (::lseek(fd, 0, SEEK_SET) < 0) return fail(unreadable("cannot rewind archive"));
  std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  if (!reader) return fail(unreadable("cannot start the ZIP reader"));
  // The seekable reader starts from the central directory and compares each
  // local header with it.
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_fd(reader.get(), fd, 65536) != ARCHIVE_OK) return fail(unreadable(reader_text(reader.get())));
  std::vector<char> buffer(65536);
  std::size_t index = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK) return fail(unreadable(reader_text(reader.get())));
    if (index >= expected.size()) return fail(CheckError{CheckFault::Count, "more entries than written"});
    const ExpectedEntry& want = expected[index++];
    const char* name = archive_entry_pathname(entry);
    if (!name || want.name != name) return fail(unreadable("entry " + want.name + " is missing or renamed"));
    // Reading the data checks the CRC-32 stored for it.
    std::uint64_t total = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(reader.get(), buffer.data(), buffer.size());
      if (n < 0) return fail(unreadable(reader_text(reader.get())));
      if (n == 0) break;
      total += static_cast<std::uint64_t>(n);
    }
    if (total != want.size) return fail(unreadable("entry " + want.name + " has the wrong size"));
  }
  if (index != expected.size()) return fail(CheckError{CheckFault::Count, "fewer entries than written"});
  return Ok{};
}

}  // namespace velmar::backup

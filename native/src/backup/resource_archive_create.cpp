/*
 * Packs chosen members of a Resources folder into one ZIP in its Archive subfolder and returns a
 * receipt of what went in. create_archive streams the sources in order into a temporary file,
 * syncs it, has check_archive read it back and only then publishes it under a free name. Any error
 * before that point returns early, with no archive name taken. sanitize_name derives the base of
 * that name from the caller's text, and the JSON helpers write receipts out and read archived
 * files back in.
 */
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "backup/resource_archive.hpp"
#include "backup/zip_check.hpp"
#include "backup/zip_writer.hpp"
#include "fs/fs_step.hpp"
#include "fs/granted_path.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"
#include "support/utf8.hpp"

namespace velmar::backup {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBuffer = 262144;
constexpr std::size_t kMaxNameCharacters = 80;

// Media and archives are already compressed.
ZipMethod method_for(const fs::path& path) {
  static constexpr const char* kStored[] = {"gz",  "png", "jpg", "jpeg", "gif", "webp", "heic",
                                            "mp4", "mov", "m4a", "mp3",  "zip", "pdf"};
  const std::string ext = path.extension().native();
  // extension() keeps the dot, so "photo.PNG" gives ".PNG" and is compared from its second
  // character. No extension, or a lone dot as in "notes.", leaves nothing to compare.
  if (ext.size() < 2) return ZipMethod::Deflated;
  for (const char* word : kStored)
    if (strcasecmp(ext.c_str() + 1, word) == 0) return ZipMethod::Stored;
  return ZipMethod::Deflated;
}

// Alphabetic goes beyond ASCII letters, and the three number types add characters such as "½".
// Dots and slashes are not kept, so a sanitized name can be neither hidden nor a path.
bool kept_character(UChar32 c) {
  if (c == ' ' || c == '-' || c == '_' || c == '(' || c == ')' || c == ',') return true;
  const auto type = u_charType(c);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
         type == U_OTHER_NUMBER;
}

NativeError archive_io(const char* operation, const fs::path& path, const std::string& message) {
  return NativeError::io_message(operation, display_path(path), message);
}

}  // namespace

// "Q1/report: final" becomes the pieces "Q1", "report" and "final", joined as "Q1 report final".
// Input with no kept character, such as "../", yields "Archive".
std::string sanitize_name(std::string_view name) {
  // Characters kept, everything else a separator; pieces joined by one space.
  std::vector<std::string> pieces(1);
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(name.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    // Moves i past one whole character; ill-formed UTF-8 makes c negative and so acts as a
    // separator.
    U8_NEXT(name.data(), i, length, c);
    if (c >= 0 && c != ' ' && kept_character(c)) {
      pieces.back().append(name.data() + start, static_cast<std::size_t>(i - start));
    } else if (!pieces.back().empty()) {
      // Opened only after a non-empty piece, so a run of separators yields a single space.
      pieces.emplace_back();
    }
  }
  std::string joined;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  // The first 80 characters, then no trailing space.
  std::int32_t at = 0, count = 0;
  const auto joined_length = static_cast<std::int32_t>(joined.size());
  // Counts code points while `at` tracks bytes, so the cut never splits a UTF-8 sequence.
  while (at < joined_length && count < static_cast<std::int32_t>(kMaxNameCharacters)) {
    U8_FWD_1(joined.data(), at, joined_length);
    ++count;
  }
  joined.resize(static_cast<std::size_t>(at));
  while (!joined.empty() && joined.back() == ' ') joined.pop_back();
  return joined.empty() ? "Archive" : joined;
}

Json to_json(const ArchivedFile& f) {
  Json out = Json::object();
  out["path"] = f.path;
  out["entry"] = f.entry;
  out["bytes"] = f.bytes;
  out["token"] = f.token;
  return out;
}

// Reads the four keys that to_json writes. The object test comes first and contains precedes each
// lookup, so a missing key is an error rather than a bad access; negative or fractional bytes are
// refused too.
Result<ArchivedFile, std::string> archived_file_from_json(const Json& v) {
  const auto text = [&](const char* key) { return v.contains(key) && v[key].is_string(); };
  if (!v.is_object() || !text("path") || !text("entry") || !text("token") || !v.contains("bytes") ||
      !v["bytes"].is_number_unsigned())
    return fail(std::string("expected struct ArchivedFile"));
  return ArchivedFile{v["path"].get<std::string>(), v["entry"].get<std::string>(), v["bytes"].get<std::uint64_t>(),
                      v["token"].get<std::string>()};
}

Json to_json(const ArchiveReceipt& r) {
  Json files = Json::array();
  for (const ArchivedFile& f : r.files) files.push_back(to_json(f));
  Json out = Json::object();
  out["archivePath"] = r.archive_path;
  out["archiveBytes"] = r.archive_bytes;
  out["files"] = std::move(files);
  return out;
}

Json to_json(const RemovalReceipt& r) {
  Json out = Json::object();
  out["removed"] = r.removed;
  out["kept"] = r.kept;
  return out;
}

Result<ArchiveReceipt, NativeError> create_archive(const ResourceFolder& folder, std::vector<Member> sources,
                                                   std::string_view name) {
  if (sources.empty()) return fail(NativeError::invalid("Choose at least one file to archive"));
  // Tested on the list as given, so repeated sources count towards the limit although the loop
  // drops them later.
  if (sources.size() > kMaxArchiveSources) return fail(NativeError::limit_reached("an archive holds at most 500 files"));
  VELMAR_TRY(auto found, archive_directory(folder, true));
  // archive_directory returns none only when told not to create, so this merely guards the
  // dereference below.
  if (!found) return fail(NativeError::invalid("The Resources folder's Archive entry is not a folder"));
  const ArchiveFolder archive = std::move(*found);
  // Created inside the Archive folder itself, so the finished file is already in the directory
  // where it gets its name.
  VELMAR_TRY(TempFileGuard temp, TempFileGuard::create(archive.fd.get(), archive.path, "archive"));
  VELMAR_TRY(int temp_fd, temp.file());
  ZipWriter zip(temp_fd);
  std::vector<char> buffer(kCopyBuffer);
  std::set<fs::path> seen;
  ArchiveReceipt receipt;
  std::vector<ExpectedEntry> written;
  for (Member& source : sources) {
    // Paths compare by component, so "a//b.txt" repeats "a/b.txt". The first occurrence wins and
    // the order of the rest is unchanged.
    if (!seen.insert(source.path).second) continue;
    // The kind is checked on the descriptor read from: the name may have
    // been swapped since it was resolved.
    struct stat before{};
    VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(source.dir.get(), source.name,
                                                            source.path.native(), before));
    // Taken before the first byte is read; the same value goes into the receipt and is compared
    // again after the last read.
    const std::string token = entry_token_for_metadata(before);
    if (auto r = zip.begin_entry(source.entry, method_for(source.path)); !r)
      return fail(archive_io("Add file to archive", source.path, r.error()));
    std::uint64_t copied = 0;
    for (;;) {
      ssize_t n = 0;
      if (int err = fs_step("Read archive source", [&] {
            return sys_errno([&] { return n = ::read(file.get(), buffer.data(), buffer.size()); });
          }))
        return fail(NativeError::io_errno("Read archive source", source.path, err));
      if (n == 0) break;
      copied += static_cast<std::uint64_t>(n);
      if (auto r = zip.write(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !r)
        return fail(archive_io("Write archive", archive.path, r.error()));
    }
    if (auto r = zip.end_entry(); !r) return fail(archive_io("Write archive", archive.path, r.error()));
    struct stat after{};
    if (::fstat(file.get(), &after) != 0)
      return fail(NativeError::io_errno("Inspect archive source", source.path, errno));
    // The count catches a source that grew or shrank: 1000 bytes at the start but 1200 copied is
    // refused. The token catches changes that show in the metadata even when the count agrees.
    if (copied != static_cast<std::uint64_t>(before.st_size) || entry_token_for_metadata(after) != token)
      return fail(NativeError::invalid(display_path(source.path) +
                                       ": changed while it was being archived; nothing was archived"));
    // check_archive compares by position, so this list must grow in the same order as the ZIP
    // entries.
    written.push_back({source.entry, copied});
    // Receipt paths are read back as paths (removal, deletion): a backslash,
    // an ordinary character of a Linux name, stays as it is.
    receipt.files.push_back({lossy_utf8(source.path.native()), source.entry, copied, token});
  }
  // The ZIP has to be complete before the sync, or the sync would not cover its end.
  if (auto r = zip.finish(); !r) return fail(archive_io("Finish archive", archive.path, r.error()));
  VELMAR_TRY_VOID(sync_temporary(temp, "Sync archive"));
  // Read back before it gets a name: the sources may be removed on the
  // strength of this archive.
  auto reread = open_entry_at(EntryAt{temp.dir_fd(), temp.name(), temp.path()}, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (!reread) return fail(NativeError::io_errno("Inspect archive", temp.path(), reread.error()));
  if (auto checked = check_archive(reread->get(), written); !checked)
    return fail(archive_io("Validate archive", temp.path(), checked.error().message));
  struct stat st{};
  if (::fstat(reread->get(), &st) != 0) return fail(NativeError::io_errno("Inspect archive", temp.path(), errno));
  // The size comes from the descriptor that was just checked, not from a fresh lookup by name.
  receipt.archive_bytes = static_cast<std::uint64_t>(st.st_size);
  reread->reset();

  const std::string base = sanitize_name(name);
  // For the base "Photos" this tries "Photos.zip", then "Photos (1).zip" and so on. NoReplace
  // protects an existing archive; only AlreadyExists moves on to the next number, and any other
  // error ends the command.
  for (int number = 0; number <= kMaxArchiveNumber; ++number) {
    const std::string file = number == 0 ? base + ".zip" : base + " (" + std::to_string(number) + ").zip";
    const fs::path target = archive.path / file;
    auto published = publish_temporary(temp, EntryAt{archive.fd.get(), file, target}, Publish::NoReplace);
    if (!published) {
      if (published.error().code == NativeError::Code::AlreadyExists) continue;
      return fail(published.error());
    }
    receipt.archive_path = lossy_utf8(target.native());
    // The earlier sync covered the file's contents; this one makes its new directory entry
    // durable.
    VELMAR_TRY_VOID(sync_directory_fd(archive.fd.get(), archive.path));
    return receipt;
  }
  return fail(NativeError::invalid("Could not choose a free archive name"));
}

}  // namespace velmar::backup

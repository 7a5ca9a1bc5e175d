// The export's read-back of its own archive: a file that holds exactly what
// was written answers its revision; each way the file can differ from what
// the export wrote, or from what its manifest says, is refused with its own
// error.
#include "transfer/written_archive.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "backup/zip_writer.hpp"
#include "fs/revision.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"
#include "transfer/inspection.hpp"

namespace velmar::test {

namespace {

namespace fs = std::filesystem;
using transfer::TransferDocument;

// The case that changes data on the file flips bytes 4 to 7 of this note's deflated form, so the
// text has to deflate to at least eight bytes.
const std::string kNoteOne = "# First\n\nThe first note, long enough to be worth deflating: first first first.\n";
const std::string kNoteTwo = "# Second\n\nAnother note.\n";
const std::string kWrittenManifest = "{\"format\": \"the manifest as written\"}\n";
const std::string kWrittenState = "{\"schemaVersion\": 2, \"data\": {}}";

// Everything in the record derives from the text, so calling this again with the same text gives
// the same record. The constructor, the expected documents and the required names rely on that to
// agree without sharing an object. Shortening the revision to six characters affects only the
// source-side paths; the archive path carries it whole.
TransferDocument record_of(const std::string& text) {
  const std::string revision = revision_for_bytes(text);
  return {"/library/" + revision.substr(0, 6) + ".md", "root", revision.substr(0, 6) + ".md",
          "documents/" + revision + ".md", text.size(), revision};
}

// What an export would put on the file, and what it would expect to read back.
struct WrittenFile {
  // Cases edit this by position: erasing at begin() + 1 drops the second note, and inserting at
  // begin() puts a stray entry ahead of the rest.
  std::vector<std::pair<std::string, std::string>> entries;  // name, bytes, in order
  // Together with the state and documents below, this is the expected side of the comparison.
  // Changing it leaves the bytes on the file as they were, which is how a case creates a mismatch.
  std::string manifest = kWrittenManifest;
  std::string state = kWrittenState;
  std::vector<TransferDocument> documents{record_of(kNoteOne), record_of(kNoteTwo)};
  std::set<std::string> required{transfer::kManifestEntry, transfer::kAppStateEntry,
                                 record_of(kNoteOne).archive_path, record_of(kNoteTwo).archive_path};
  // Handed back by the callback that otherwise supplies the required names, so a case can place
  // this refusal against other faults and see which is answered.
  std::optional<NativeError> refused;  // why the manifest was refused where it was made
  // Receives the open descriptor and a copy of the finished file's bytes, the copy serving to find
  // where to write.
  std::function<void(int fd, std::string& file)> after;  // what happens to the file once it is written
  WrittenFile() {
    entries = {{record_of(kNoteOne).archive_path, kNoteOne},
               {record_of(kNoteTwo).archive_path, kNoteTwo},
               {transfer::kAppStateEntry, kWrittenState},
               {transfer::kManifestEntry, kWrittenManifest}};
  }
};

struct ReadBackCase {
  const char* name;
  std::function<void(WrittenFile&)> change;
  const char* code;  // empty when the read-back succeeds
  const char* text;
};

// `bytes` in place, wherever they stand in the file.
void overwrite_in_place(int fd, const std::string& file, const std::string& bytes, const std::string& with) {
  // Takes the first match, so the bytes sought should be distinctive. The replacement needs the
  // same length, or it would leave old bytes behind or run over what follows.
  const std::size_t at = file.find(bytes);
  ASSERT_NE(at, std::string::npos);
  // pwrite takes its own position and leaves the descriptor's offset where it was.
  ASSERT_EQ(::pwrite(fd, with.data(), with.size(), static_cast<off_t>(at)), static_cast<ssize_t>(with.size()));
}

// Each case starts from a fresh, consistent WrittenFile and breaks it. Those with two faults pin
// the order of checks: colliding names come before a refused manifest, and a refused manifest
// before document contents.
const ReadBackCase kReadBackCases[] = {
    {"as written", [](WrittenFile&) {}, "", ""},
    {"a document's bytes differ from its record",
     [](WrittenFile& w) { w.documents[1].sha256 = revision_for_bytes("other"); }, "invalid_argument",
     "Transfer Markdown content does not match its manifest"},
    {"a document's size differs from its record", [](WrittenFile& w) { w.documents[0].bytes += 1; }, "invalid_argument",
     "Transfer Markdown content does not match its manifest"},
    {"a document's data changed on the file",
     [](WrittenFile& w) {
       w.after = [](int fd, std::string& file) {
         // Deflating the same note again reproduces the stored bytes, which makes them findable in
         // the file. The archive's structure stays intact, so it still opens and the failure comes
         // when the entry is read.
         const auto deflated = backup::deflate_raw(kNoteOne);
         ASSERT_TRUE(deflated.ok());
         std::string flipped = deflated->data.substr(4, 4);
         // XOR with a nonzero value changes every byte, so the overwrite can't leave the data as
         // it was.
         for (char& c : flipped) c = static_cast<char>(c ^ 0x5a);
         overwrite_in_place(fd, file, deflated->data.substr(4, 4), flipped);
       };
     },
     "io_error", "Read transfer archive entry"},
    {"the manifest on the file is not what was written",
     [](WrittenFile& w) { w.manifest = "{\"format\": \"another manifest\"}\n"; }, "invalid_argument",
     "Transfer manifest does not match what was written"},
    {"the app state on the file is not what was written", [](WrittenFile& w) { w.state = kWrittenState + " "; },
     "invalid_argument", "Transfer app state does not match what was written"},
    {"an entry the manifest does not name",
     [](WrittenFile& w) { w.entries.insert(w.entries.begin(), {"documents/extra.md", "extra"}); }, "invalid_argument",
     "Transfer archive contains missing or unexpected entries"},
    {"an entry the manifest names is missing", [](WrittenFile& w) { w.entries.erase(w.entries.begin() + 1); },
     "invalid_argument", "Transfer archive contains missing or unexpected entries"},
    {"two entries differing only in case",
     [](WrittenFile& w) { w.entries.insert(w.entries.begin(), {"Manifest.json", "x"}); }, "invalid_argument",
     "Transfer archive contains duplicate or colliding entries"},
    {"the manifest refused where it was made",
     [](WrittenFile& w) { w.refused = NativeError::invalid("Transfer manifest has too many roots"); },
     "invalid_argument", "Transfer manifest has too many roots"},
    {"a colliding entry and a refused manifest: the archive's own records answer first",
     [](WrittenFile& w) {
       // The name differs from the manifest's only in case, so it is also an entry the manifest
       // does not name; the collision is what gets reported.
       w.entries.insert(w.entries.begin(), {"Manifest.json", "x"});
       w.refused = NativeError::invalid("Transfer manifest has too many roots");
     },
     "invalid_argument", "Transfer archive contains duplicate or colliding entries"},
    {"a changed document and a refused manifest: the manifest answers first",
     [](WrittenFile& w) {
       w.documents[0].bytes += 1;
       w.refused = NativeError::invalid("Transfer manifest has too many roots");
     },
     "invalid_argument", "Transfer manifest has too many roots"},
    {"the file cut short",
     [](WrittenFile& w) { w.after = [](int fd, std::string& file) { ASSERT_EQ(::ftruncate(fd, file.size() - 10), 0); }; },
     "io_error", "Open transfer archive"},
};

// A failed ASSERT in the loop body ends the whole test and skips the later cases, while a failed
// EXPECT lets them run. The trace names the case in either event.
TEST(WrittenArchive, IsReadBackAsWrittenOrRefused) {
  for (const ReadBackCase& c : kReadBackCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = dir / "archive.tmp";
    WrittenFile w;
    c.change(w);
    // Opened for reading as well as writing because the check reads back through the same
    // descriptor the writer used.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
      backup::ZipWriter zip(fd, 0600);
      for (const auto& [name, bytes] : w.entries) {
        // The manifest and state are stored from the constants, never from w.manifest or w.state.
        const std::string& stored = name == transfer::kManifestEntry ? kWrittenManifest
                                    : name == transfer::kAppStateEntry ? kWrittenState
                                                                       : bytes;
        const auto deflated = backup::deflate_raw(stored);
        ASSERT_TRUE(deflated.ok());
        // The size passed is that of the text before deflating; the compressed length travels with
        // the data.
        ASSERT_TRUE(zip.add_deflated(name, deflated->crc, stored.size(), deflated->data).ok());
      }
      ASSERT_TRUE(zip.finish().ok());
    }
    std::string file = read_file(path);
    // Runs after finish(), so it alters a complete archive. Cutting 10 bytes, for example, leaves
    // the closing ZIP record, at least 22 bytes long, incomplete.
    if (w.after) w.after(fd, file);
    // Sampled after the hook, so only movement caused by the check itself can fail the comparison
    // below.
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    auto revision = transfer::check_written_archive(
        fd, path, transfer::WrittenArchive{w.manifest, w.state, w.documents, [&w]() -> Result<std::set<std::string>, NativeError> {
          if (w.refused) return fail(*w.refused);
          return w.required;
        }});
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), offset);  // the writer's offset is left alone
    ::close(fd);
    if (std::string(c.code).empty()) {
      ASSERT_TRUE(revision.ok()) << revision.error().text();
      // The expected revision is computed from the whole file, read separately through its path,
      // not from anything the check returned.
      EXPECT_EQ(*revision, revision_for_bytes(read_file(path)));
      continue;
    }
    ASSERT_FALSE(revision.ok());
    const Json error = revision.error().to_json();
    EXPECT_EQ(error["code"], c.code);
    // Errors that carry an operation are matched on it, the others on their message. The match is
    // by substring, so surrounding detail may vary.
    const std::string shown = error.contains("operation") ? error["operation"].get<std::string>() : error["message"].get<std::string>();
    EXPECT_NE(shown.find(c.text), std::string::npos) << error.dump();
  }
}

}  // namespace

}  // namespace velmar::test

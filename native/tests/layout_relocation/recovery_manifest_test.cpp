// The exact description of a library tree that proves a recovery copy and a
// rollback: what it holds and in which order, what it refuses, how bound and
// provenance attributes take part, and putting modification times back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>

#include "fs/extended_attributes.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/recovery_manifest.hpp"
#include "support/file_bytes.hpp"
#include "fs/settled_change.hpp"
#include "support/temp_dir.hpp"
#include "support/unique_fd.hpp"

namespace velmar::layout_relocation {
namespace {

namespace fs = std::filesystem;
using velmar::test::write_file;

// The digest of no bytes stands for two things below: an entry without extended attributes, and a
// manifest without entries.
const std::string kEmptyDigest = revision_for_bytes("");
// As a plain char pointer it cannot be added to a string literal, so the tests wrap it in
// std::string unless the other operand already is one.
constexpr const char* kPrefix = "Cannot organize the Project layout: ";

// Every test gets its own temporary folder with an empty library at `root`. Anything that must lie
// outside the captured tree is made directly under `tmp`, beside `root`.
class RecoveryManifestTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so `tmp` must stay ahead of `root`,
  // which is built from it. `flush_fd` comes last and is therefore destroyed before the temporary
  // folder.
  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::MemoryWithUserXattrs};
  fs::path root = tmp / "Velmar";

  // What a rollback's flush is made on: the tree's folder, opened first.
  UniqueFd flush_fd;

  // The folder has to exist before the open, because O_DIRECTORY without O_CREAT fails on a
  // missing path. A failed assertion here keeps the test body from running with a bad descriptor.
  void SetUp() override {
    fs::create_directory(root);
    flush_fd = UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(flush_fd);
  }

  // False (and the test skipped by the caller) where the volume keeps none.
  static bool set_attribute(const fs::path& p, const std::string& name, const std::string& value) {
    // Flags of 0 create the attribute or replace the value it has. The explicit size passes the
    // value whole, whatever bytes it holds, and a link would be addressed itself rather than its
    // target.
    return ::lsetxattr(p.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
  }
  // Leaves the access time alone. The assertion returns only from this helper: the test is marked
  // as failed, but its caller carries on.
  static void set_time(const fs::path& p, time_t seconds, long nanoseconds) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  // Describes a link itself, not its target. It uses EXPECT because ASSERT needs a function that
  // returns void; after a failure the caller gets a zeroed status.
  static struct stat status(const fs::path& p) {
    struct stat st{};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
  }
  static std::vector<std::string> paths_of(const std::vector<RecoveryManifestEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.relative_path);
    return out;
  }
  // Binds nothing and separates nothing, so every attribute, provenance included, counts in the
  // digest of its entry.
  std::vector<RecoveryManifestEntry> capture() { return capture_recovery_manifest(root).value(); }
  // Takes provenance out of the entries and into `provenance_manifest_revision`, so two trees that
  // differ only in provenance have equal entries.
  RecoveryManifest capture_separated(const fs::path& folder, const std::vector<BoundAttribute>& bound = {}) {
    return capture_recovery_manifest_partitioning_xattr(folder, bound, true).value();
  }
  // Turns both outcomes into one string, "captured" or the error text, so that a test can compare
  // either with a single EXPECT_EQ.
  std::string capture_error(const std::vector<BoundAttribute>& bound = {}, bool separate = false) {
    auto r = capture_recovery_manifest_partitioning_xattr(root, bound, separate);
    return r ? std::string("captured") : r.error().text();
  }
};

// The root is always listed under the empty relative path. A folder has no content revision at
// all, an empty string, while its missing attributes still give the digest of no bytes.
TEST_F(RecoveryManifestTest, AnEmptyRootIsOneFolderEntryWithTheEmptyDigests) {
  const auto entries = capture();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].relative_path, "");
  EXPECT_TRUE(entries[0].directory);
  EXPECT_EQ(entries[0].size, 0u);
  EXPECT_EQ(entries[0].revision, "");
  EXPECT_EQ(entries[0].attributes_revision, kEmptyDigest);
  EXPECT_EQ(manifest_revision({}), kEmptyDigest);
}

TEST_F(RecoveryManifestTest, EntriesSortComponentWiseAndCarryTheirFileFacts) {
  fs::create_directory(root / "a");
  write_file(root / "a/b", "bee");
  write_file(root / "a.txt", "text");
  ::chmod((root / "a.txt").c_str(), 0640);
  // Set after the write, which would otherwise move the time again.
  set_time(root / "a.txt", 1'600'000'000, 123'456'789);
  const auto entries = capture();
  // Paths compare one component at a time: "a" is a prefix of "a.txt", so everything inside "a"
  // comes first. A plain byte sort would put "a.txt" before "a/b", because '.' (0x2E) is less than
  // '/' (0x2F).
  EXPECT_EQ(paths_of(entries), (std::vector<std::string>{"", "a", "a/b", "a.txt"}));
  const auto& file = entries[3];
  EXPECT_FALSE(file.directory);
  EXPECT_EQ(file.size, 4u);
  EXPECT_EQ(file.revision, revision_for_bytes("text"));
  // The mode keeps the file type bits along with the permissions, here octal 0100640.
  EXPECT_EQ(file.mode, S_IFREG | 0640u);
  EXPECT_EQ(file.uid, ::geteuid());
  EXPECT_EQ(file.modified_seconds, 1'600'000'000);
  EXPECT_EQ(file.modified_nanoseconds, 123'456'789u);
  EXPECT_EQ(file.attributes_revision, kEmptyDigest);
  EXPECT_EQ(entries[1].attributes_revision, kEmptyDigest);
}

// Journals keep this revision, so its byte layout must never drift.
TEST_F(RecoveryManifestTest, TheRevisionFeedsEveryFieldLittleEndianWithoutSeparators) {
  // Built by hand instead of captured, so that each fed byte is known and nothing depends on the
  // disk, the user or the clock.
  RecoveryManifestEntry e;
  e.relative_path = "a";
  e.size = 3;
  e.revision = std::string(64, 'f');
  e.mode = 0x81a4;
  e.uid = 1000;
  e.gid = 1001;
  e.modified_seconds = 0x0102030405;
  e.modified_nanoseconds = 7;
  e.attributes_revision = kEmptyDigest;
  // Emits the lowest byte first: le(0x81a4, 4) gives a4 81 00 00, and le(0x0102030405, 8) gives 05
  // 04 03 02 01 00 00 00. The second value needs five bytes, so seconds cut to 32 bits would
  // change the digest.
  auto le = [](std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
  };
  // The leading eight bytes hold 1, the length of the path "a"; they are not a count of entries,
  // since an empty list feeds nothing. Size, seconds and nanoseconds take eight bytes each, while
  // mode, uid and gid take four. Changing an order or a width here would make revisions already
  // kept stop matching.
  const std::string fed = le(1, 8) + "a" + std::string(1, '\1') + le(3, 8) + e.revision + le(0x81a4, 4) +
                          le(1000, 4) + le(1001, 4) + le(0x0102030405, 8) + le(7, 8) + kEmptyDigest;
  EXPECT_EQ(manifest_revision({e}), revision_for_bytes(fed));
}

TEST_F(RecoveryManifestTest, RefusesWhatCannotBeCopiedAndRestoredExactly) {
  // Kept beside the libraries, so the link target and the hard link's twin are not part of the
  // tree being captured.
  const fs::path outside = tmp / "outside";
  fs::create_directory(outside);
  write_file(outside / "x.md", "x");
  // `what` is both the trace label and the end of the library folder's name. `make` creates the
  // refused entry and returns its path, which later replaces the {} in `message`.
  struct Case {
    const char* what;
    std::function<fs::path(const fs::path&)> make;  // the offending path
    std::string message;
  };
  // The twin of the hard link is never met while walking the library, so only the file's link
  // count can reveal it.
  const std::vector<Case> cases = {
      {"link inside", [&](const fs::path& r) { fs::create_symlink(outside, r / "link"); return r / "link"; },
       "symbolic links are not allowed in the Velmar library ({})"},
      {"hard link whose twin is outside",
       [&](const fs::path& r) { fs::create_hard_link(outside / "x.md", r / "x.md"); return r / "x.md"; },
       "hard-linked files are not allowed in the Velmar library ({})"},
      {"named pipe", [&](const fs::path& r) { ::mkfifo((r / "pipe").c_str(), 0600); return r / "pipe"; },
       "only regular files and directories can be recovered safely ({})"},
  };
  // Each case has a library of its own, so an earlier offender cannot cause a later refusal. The
  // entry sits one folder down, which proves that the check reaches below the top level; the pipe,
  // for example, is at "lib-named pipe/deep/pipe".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path library = tmp / (std::string("lib-") + c.what);
    fs::create_directories(library / "deep");
    const fs::path offending = c.make(library / "deep");
    auto r = capture_recovery_manifest(library);
    ASSERT_FALSE(r);
    std::string expected = c.message;
    expected.replace(expected.find("{}"), 2, offending.string());
    EXPECT_EQ(r.error().code, NativeError::Code::InvalidArgument);
    EXPECT_EQ(r.error().message, kPrefix + expected);
  }
  // The link leads to a real directory, so a capture that followed it would succeed. The refusal
  // shows that the root itself is inspected without following.
  fs::create_directory_symlink(root, tmp / "root-link");
  auto linked = capture_recovery_manifest(tmp / "root-link");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message, std::string(kPrefix) + "the recovery source must be one real directory");
  auto missing = capture_recovery_manifest(tmp / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().operation, "Inspect recovery source");
}

TEST_F(RecoveryManifestTest, BoundRootAttributesMustMatchAndStayOutOfTheRootRevision) {
  // Taken before the attribute is set, as the reference. Setting an attribute does not move the
  // modification time, so the attribute digest is all that can differ afterwards.
  const auto plain = capture();
  if (!set_attribute(root, "user.velmar.sentinel", "held")) GTEST_SKIP() << "no user extended attributes here";
  const BoundAttribute held{"user.velmar.sentinel", "held"};
  EXPECT_EQ(capture_recovery_manifest_partitioning_xattr(root, {held}, false).value().entries, plain);
  EXPECT_NE(capture(), plain) << "an unbound attribute is part of the root's revision";

  struct Case {
    BoundAttribute bound;
    std::string message;
  };
  // The first binding names an attribute the root has with another value, the second one it does
  // not have. Both refusals come back as IoError under the recovery operation, without the usual
  // prefix.
  for (const auto& c : std::vector<Case>{
           {{"user.velmar.sentinel", "other"}, "a canonical root attribute does not match its transaction binding"},
           {{"user.velmar.absent", "x"}, "a transaction-bound canonical root attribute is missing"}}) {
    SCOPED_TRACE(c.message);
    auto r = capture_recovery_manifest_partitioning_xattr(root, {c.bound}, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, NativeError::Code::IoError);
    EXPECT_EQ(r.error().operation, "Recover Project-layout transaction");
    EXPECT_EQ(r.error().message, c.message);
  }
  // Only the root is bound: the same attribute on a folder below counts.
  fs::create_directory(root / "sub");
  ASSERT_TRUE(set_attribute(root / "sub", "user.velmar.sentinel", "held"));
  // Entry 1 is "sub". The binding removes the attribute from the root's digest but not from this
  // one, although name and value are the same.
  const auto below = capture_recovery_manifest_partitioning_xattr(root, {held}, false).value().entries;
  EXPECT_NE(below[1].attributes_revision, kEmptyDigest);
}

// Of several faults among the root's attributes, the one whose name comes
// first is the one named, a missing one only after every other: a
// rollback's or a recovery's refusal says the same whichever order the
// bindings were given in.
TEST_F(RecoveryManifestTest, OfSeveralRootAttributeFaultsTheFirstByNameIsNamed) {
  if (!set_attribute(root, "user.com.velmar.held", "held")) GTEST_SKIP() << "no user extended attributes here";
  ASSERT_TRUE(set_attribute(root, "user.zz.held", "held"));
  // One byte over the limit, which matters only in the cases that separate provenance. In name
  // order this attribute falls between the two held ones, and the last two cases rely on that.
  ASSERT_TRUE(set_attribute(root, kProvenanceAttribute, std::string(kProvenanceLimit + 1, 'p')));
  const std::string mismatch = "a canonical root attribute does not match its transaction binding";
  const std::string large = std::string(kPrefix) + "a recovery-copy provenance attribute is unexpectedly large";
  struct Case {
    const char* name;
    std::vector<BoundAttribute> bound;
    bool separate;
    std::string message;
  };
  // In the first case "user.aa.absent" is first both by name and in the list, yet the mismatch is
  // reported, because a missing binding is named last. Its `separate` is false, so the oversized
  // provenance raises no fault there.
  const Case cases[] = {
      {"a missing binding given before a mismatched one",
       {{"user.aa.absent", "x"}, {"user.zz.held", "other"}},
       false,
       mismatch},
      {"a mismatch named before the provenance", {{"user.com.velmar.held", "other"}}, true, mismatch},
      {"a provenance named before a mismatch", {{"user.zz.held", "other"}}, true, large},
  };
  for (const Case& c : cases) {
    auto r = capture_recovery_manifest_partitioning_xattr(root, c.bound, c.separate);
    ASSERT_FALSE(r) << c.name;
    // The mismatch error carries an operation besides its message, so its bare message is
    // compared; the provenance refusal is compared through its full text.
    EXPECT_EQ(c.message == mismatch ? r.error().message : r.error().text(), c.message) << c.name;
  }
}

TEST_F(RecoveryManifestTest, AttributesHashInNameOrderWhateverOrderTheyWereSet) {
  write_file(root / "one", "");
  write_file(root / "two", "");
  if (!set_attribute(root / "one", "user.b", "2")) GTEST_SKIP() << "no user extended attributes here";
  // "one" received b and then a, "two" gets a and then b, so a digest taken in the order of
  // setting could differ between them.
  set_attribute(root / "one", "user.a", "1");
  set_attribute(root / "two", "user.a", "1");
  set_attribute(root / "two", "user.b", "2");
  const auto entries = capture();
  EXPECT_EQ(entries[1].attributes_revision, entries[2].attributes_revision);
  // Without this, the equality above would also hold if both attribute sets had been read as
  // empty.
  EXPECT_NE(entries[1].attributes_revision, kEmptyDigest);
  // The single-file revision document publication uses is the same one.
  EXPECT_EQ(velmar::extended_attributes_revision(root / "one").value(), entries[1].attributes_revision);
}

TEST_F(RecoveryManifestTest, SeparatedProvenanceLeavesTheEntriesAndIsBoundByItsOwnDigest) {
  const fs::path twin = tmp / "twin";
  // Both trees get the same fixed times because entries carry modification times and the trees are
  // made at different moments. The times are set after the writes, since creating an entry moves
  // the time of its folder.
  for (const auto& lib : {root, twin}) {
    fs::create_directories(lib / "notes");
    write_file(lib / "notes/a.md", "# a\n");
    set_time(lib / "notes/a.md", 1'600'000'000, 0);
    set_time(lib / "notes", 1'600'000'000, 0);
    set_time(lib, 1'600'000'000, 0);
  }
  if (!set_attribute(root / "notes/a.md", kProvenanceAttribute, "from here"))
    GTEST_SKIP() << "no user extended attributes here";
  set_attribute(twin / "notes/a.md", kProvenanceAttribute, "from there");

  const auto ours = capture_separated(root), theirs = capture_separated(twin);
  EXPECT_EQ(ours.entries, theirs.entries);
  EXPECT_NE(ours.provenance_manifest_revision, theirs.provenance_manifest_revision);
  // Captured without separation, the two provenance values count in the attribute digests of the
  // files, so the same trees no longer compare equal.
  EXPECT_NE(capture_recovery_manifest(root).value(), capture_recovery_manifest(twin).value());

  // A value's absence is bound too.
  ::lremovexattr((twin / "notes/a.md").c_str(), kProvenanceAttribute);
  // Removing the attribute leaves the entries as they were but changes the provenance digest, so a
  // copy that lost its provenance can be told from one that kept it.
  const auto none = capture_separated(twin);
  EXPECT_EQ(none.entries, ours.entries);
  EXPECT_NE(none.provenance_manifest_revision, ours.provenance_manifest_revision);
  EXPECT_NE(none.provenance_manifest_revision, capture_separated(root).provenance_manifest_revision);
}

// A capture given what earlier ones found reads only what may have changed:
// a settled entry with the same status keeps what was found (here a planted
// revision, which only a capture that did not read the file can answer),
// while each change that moves an entry's status is read afresh. Every entry
// it did read matches a capture made without the findings.
TEST_F(RecoveryManifestTest, ACaptureReadsAgainOnlyWhatMayHaveChanged) {
  // This attribute only probes for support and is removed again before the first capture.
  if (!set_attribute(root, "user.velmar.check", "x")) GTEST_SKIP() << "no user extended attributes here";
  ::lremovexattr(root.c_str(), "user.velmar.check");
  fs::create_directories(root / "notes");
  for (const char* name : {"kept.md", "rewritten.md", "tagged.md", "moved.md", "fresh.md"})
    write_file(root / "notes" / name, "# note\n");
  velmar::test::once_settled(status(root / "notes/moved.md"));
  RevisionCache found;
  ASSERT_TRUE(capture_recovery_manifest_partitioning_xattr(root, {}, true, &found).ok());
  // Planted for every file: a file read again answers its true revision.
  for (const char* name : {"kept.md", "rewritten.md", "tagged.md", "moved.md"}) {
    const fs::path p = root / "notes" / name;
    // "planted" cannot be the digest of any file, so finding it in a later capture proves that the
    // finding was used and the file was not read. The finding is tied to the path and to the
    // status at this moment.
    found.remember_read(p.native(), status(p), {"planted", kEmptyDigest, true, std::nullopt}, velmar::test::once_settled(status(p)));
  }
  // Written a moment before its finding: its change time has not settled.
  write_file(root / "notes/fresh.md", "# note\n");
  found.remember_read((root / "notes/fresh.md").native(), status(root / "notes/fresh.md"),
                      {"planted", kEmptyDigest, true, std::nullopt}, status(root / "notes/fresh.md").st_ctim);
  {
    // The new text is also seven bytes long and the old modification time is put back, so neither
    // size nor time gives the rewrite away. The change time does, because utimensat cannot set it
    // back.
    const struct stat before = status(root / "notes/rewritten.md");
    write_file(root / "notes/rewritten.md", "# NOTE\n");
    set_time(root / "notes/rewritten.md", before.st_mtim.tv_sec, before.st_mtim.tv_nsec);
  }
  // An attribute changes neither content, size nor modification time, so reuse must also depend on
  // the change time.
  set_attribute(root / "notes/tagged.md", "user.velmar.tag", "red");
  // The file ends under its old name with its old content, and its planted finding must still not
  // be used.
  fs::rename(root / "notes/moved.md", root / "notes/moved again.md");
  fs::rename(root / "notes/moved again.md", root / "notes/moved.md");

  auto again = capture_recovery_manifest_partitioning_xattr(root, {}, true, &found);
  ASSERT_TRUE(again.ok()) << again.error().text();
  // Made without the findings, so it reads everything and serves as the truth for the comparison
  // below.
  const auto fresh = capture_separated(root);
  // Has to be an assertion: the loop pairs the two lists by index and would run past the shorter
  // one if they differed in length.
  ASSERT_EQ(paths_of(again->entries), paths_of(fresh.entries));
  for (std::size_t i = 0; i < fresh.entries.size(); ++i) {
    const auto& e = again->entries[i];
    if (e.relative_path == "notes/kept.md") {
      EXPECT_EQ(e.revision, "planted");
      EXPECT_EQ(e.attributes_revision, kEmptyDigest);
      continue;
    }
    EXPECT_EQ(e, fresh.entries[i]) << e.relative_path;
  }
  // In sorted order the list is the root, "notes", then fresh.md, kept.md, moved.md, rewritten.md
  // and tagged.md, which puts the rewritten file at index 5.
  EXPECT_EQ(fresh.entries[5].relative_path, "notes/rewritten.md");
  EXPECT_EQ(fresh.entries[5].revision, revision_for_bytes("# NOTE\n"));
}

TEST_F(RecoveryManifestTest, RefusesProvenanceThatIsBoundOrTooLarge) {
  if (!set_attribute(root, kProvenanceAttribute, std::string(257, 'p')))
    GTEST_SKIP() << "no user extended attributes here";
  EXPECT_EQ(capture_error({}, true), std::string(kPrefix) + "a recovery-copy provenance attribute is unexpectedly large");
  // The attribute is still 257 bytes long and does not equal "x" either, yet the conflict between
  // binding and separating is what gets reported.
  EXPECT_EQ(capture_error({{kProvenanceAttribute, "x"}}, true),
            std::string(kPrefix) + "an extended attribute cannot be both canonical and separately bound");
  // The limit is inclusive: 256 bytes are captured where 257 were refused.
  ASSERT_TRUE(set_attribute(root, kProvenanceAttribute, std::string(256, 'p')));
  EXPECT_EQ(capture_error({}, true), "captured");
  // Not separated, the root's provenance can be bound to a journal's value.
  EXPECT_EQ(capture_recovery_manifest_with_root_provenance_and_xattr(root, std::string(256, 'p'), std::nullopt).value(),
            capture_separated(root).entries);
  auto other = capture_recovery_manifest_with_root_provenance_and_xattr(root, std::string("q"), std::nullopt);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message, "a canonical root attribute does not match its transaction binding");
}

TEST_F(RecoveryManifestTest, RestoringTimesPutsATouchedTreeBackDeepestFirst) {
  fs::create_directories(root / "a/b");
  write_file(root / "a/b/note.md", "# note\n");
  const auto before = capture();
  const std::string revision = manifest_revision(before);
  write_file(root / "a/new.md", "");  // moves a's time
  fs::remove(root / "a/new.md");
  // Two kinds of damage are now present: a folder time moved by adding and removing a file, and a
  // file time set outright.
  set_time(root / "a/b/note.md", 1'000, 0);
  // Proves that the tree really differs, so the match after the restore is not trivial.
  EXPECT_NE(manifest_revision(capture()), revision);
  ASSERT_TRUE(restore_recovery_manifest_metadata(root, before));
  EXPECT_EQ(manifest_revision(capture()), revision);
  EXPECT_TRUE(verify_exact_rollback(root, before, flush_fd.get()));
  // An empty manifest has nothing to put back, and that counts as success.
  EXPECT_TRUE(restore_recovery_manifest_metadata(root, {}));
}

TEST_F(RecoveryManifestTest, ATimeBeforeTheEpochIsCapturedButNotRestored) {
  write_file(root / "old.md", "");
  // One day before the epoch. The capture keeps the negative seconds as they are, and the restore
  // refuses the whole request with an error instead of rounding the time to zero.
  set_time(root / "old.md", -86'400, 0);
  const auto entries = capture();
  EXPECT_EQ(entries[1].modified_seconds, -86'400);
  auto r = restore_recovery_manifest_metadata(root, entries);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string(kPrefix) + "a pre-migration modification time cannot be restored exactly");
}

TEST_F(RecoveryManifestTest, RestoringNeverFollowsALinkSwappedInForAnEntry) {
  fs::create_directory(root / "notes");
  write_file(root / "notes/a.md", "# a\n");
  auto entries = capture();
  // Index 2 is "notes/a.md", after the root and "notes". The value differs from the 2'000 given to
  // the outside file, so a restore that followed the link would show up as 1'000 there.
  entries[2].modified_seconds = 1'000;  // so a restore would set it
  const fs::path outside = tmp / "outside.md";
  write_file(outside, "outside");
  set_time(outside, 2'000, 0);
  fs::remove(root / "notes/a.md");
  fs::create_symlink(outside, root / "notes/a.md");
  auto r = restore_recovery_manifest_metadata(root, entries);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().operation, "Open pre-migration metadata entry");
  struct stat st{};
  // Read after the refusal: the outside file must still have its own time, because the restore
  // stopped when opening the entry.
  ASSERT_EQ(::stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 2'000);
}

// A named pipe someone puts where a file was must not hold the rollback
// (and the root's lock with it) until a writer comes: the times are set
// without waiting, and the check then names the pipe.
TEST_F(RecoveryManifestTest, APipeMadeWhereAFileWasNeverHoldsTheRollback) {
  write_file(root / "a.md", "# a\n");
  const auto before = capture();
  fs::remove(root / "a.md");
  ASSERT_EQ(::mkfifo((root / "a.md").c_str(), 0600), 0);
  // Runs on another thread so that a blocked open shows up as a timeout instead of hanging the
  // test here.
  auto checked = std::async(std::launch::async, [&] { return verify_exact_rollback(root, before, flush_fd.get()); });
  // A blocking open of a pipe for reading waits for a writer. Leaving the test without providing
  // one would hang anyway, because the destructor of a future from std::async waits for its task.
  if (checked.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Lets the blocked open go, so the test ends with its failure.
    UniqueFd writer(::open((root / "a.md").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    FAIL() << "the rollback check waited on the pipe";
  }
  auto r = checked.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string(kPrefix) + "only regular files and directories can be recovered safely (" +
                                   (root / "a.md").string() + ")");
}

// The system calls would stop at the NUL and describe a shorter path.
TEST_F(RecoveryManifestTest, APathHoldingANulByteIsRefused) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL and what follows it; a plain literal would end at the NUL and
  // append nothing. The part before it is the real library, so a shortened path would be captured
  // successfully instead of failing.
  auto r = capture_recovery_manifest(root.string() + "\0/elsewhere"s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string(kPrefix) + "a filesystem path contains a NUL byte");
}

TEST_F(RecoveryManifestTest, AnOrganizeRollbackIgnoresProvenanceWhereAnExactOneDoesNot) {
  write_file(root / "a.md", "# a\n");
  // Taken before the stamp, which does not move the modification time, so the stamp is the only
  // difference the two checks see.
  const auto before = capture_separated(root).entries;
  if (!set_attribute(root / "a.md", kProvenanceAttribute, "stamped")) GTEST_SKIP() << "no user extended attributes here";
  EXPECT_TRUE(verify_organize_rollback(root, before, std::nullopt, flush_fd.get()));
  // The exact check leaves out provenance on the root alone, and this stamp is on a file below it,
  // so it counts as a change.
  auto exact = verify_exact_rollback(root, before, flush_fd.get());
  ASSERT_FALSE(exact);
  EXPECT_EQ(exact.error().message, std::string(kPrefix) +
                                       "the rollback did not reproduce the exact pre-migration library manifest apart "
                                       "from its separately bound kernel-managed root provenance");
  // The sentinel is bound while it is on the root, and missed once gone.
  const BoundAttribute sentinel{"user.velmar.sentinel", "held"};
  ASSERT_TRUE(set_attribute(root, sentinel.name, sentinel.value));
  EXPECT_TRUE(verify_organize_rollback(root, before, sentinel, flush_fd.get()));
  // The same tree passed with the sentinel bound. Unbound, the sentinel is an ordinary attribute
  // in the root's digest, which `before` does not have.
  auto unbound = verify_organize_rollback(root, before, std::nullopt, flush_fd.get());
  ASSERT_FALSE(unbound);
  EXPECT_EQ(unbound.error().message, std::string(kPrefix) +
                                         "the rollback did not reproduce the pre-migration library content and "
                                         "metadata apart from kernel-managed provenance");
}

}  // namespace
}  // namespace velmar::layout_relocation

/*
 * Checks how two snapshots become watch events and how events become JSON envelopes. The snapshots
 * are written by hand as maps from path to entry, with no file system involved. compare_snapshots
 * finds the events and describe() flattens them to short texts, so one list comparison covers both
 * content and order. The envelope tests start from events and check the JSON text and the
 * splitting of long passes.
 */
#include "watcher/change_events.hpp"

#include <gtest/gtest.h>

namespace velmar::watcher {
namespace {

// The number becomes the identity: the same number in both snapshots means the same file, whatever
// its path. Size and time default to 1, so `file(4, 2, 2)` is file 4 rewritten in place and
// `file(2, 1, 2)` is file 2 with only its time moved.
EntrySnapshot file(int inode, std::uint64_t size = 1, unsigned mtime = 1) {
  return EntrySnapshot{mtime, 1, "unix:1:" + std::to_string(inode), size, false};
}
// Times and size are fixed, so two folders made here differ by identity alone.
EntrySnapshot folder(int inode) { return EntrySnapshot{5, 1, "unix:1:" + std::to_string(inode), 0, true}; }

// Events as short texts: "rename /a /b", "remove folder /a", ...
std::vector<std::string> describe(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> out;
  for (const auto& e : compare_snapshots(before, after)) {
    std::string text;
    // There is no default, so a compiler that warns about unhandled enumerators points here when a
    // kind is added.
    switch (e.kind) {
      case NativeWatchEvent::Kind::CreateFile: text = "create file"; break;
      case NativeWatchEvent::Kind::CreateFolder: text = "create folder"; break;
      case NativeWatchEvent::Kind::RemoveFile: text = "remove file"; break;
      case NativeWatchEvent::Kind::RemoveFolder: text = "remove folder"; break;
      case NativeWatchEvent::Kind::ModifyData: text = "data"; break;
      case NativeWatchEvent::Kind::ModifyRename: text = "rename"; break;
    }
    // Paths stay in the event's order; for a rename that is the old path, then the new one.
    for (const auto& p : e.paths) text += " " + p;
    out.push_back(text);
  }
  return out;
}

struct DiffCase {
  const char* name;
  Snapshot before;
  Snapshot after;
  // Order counts. Removals come before creations, as FileReplacedByFolder shows: both events name
  // /r/a, and the other way round the last word would be that nothing is there. Removals run from
  // the deepest path up, creations from the top down.
  std::vector<std::string> events;
};

class CompareSnapshots : public ::testing::TestWithParam<DiffCase> {};

TEST_P(CompareSnapshots, SendsTheDifferencesInOrder) {
  EXPECT_EQ(describe(GetParam().before, GetParam().after), GetParam().events);
}

// A rename is an identity that left one path and turned up at a new one. When the names are
// swapped both paths still exist, so each counts as changed data; when two old paths share an
// identity there is no telling which one moved, so the result is removals and a creation. Contents
// that merely moved along with their folder get no event of their own. A file written during the
// move is reported under its new path, but one that disappeared is reported under its old path,
// /r/d/x.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareSnapshots,
    ::testing::Values(
        DiffCase{"Unchanged", {{"/r", folder(1)}, {"/r/a", file(2)}}, {{"/r", folder(1)}, {"/r/a", file(2)}}, {}},
        DiffCase{"FileRenamedAndChanged", {{"/r/a", file(2)}}, {{"/r/b", file(2, 9, 9)}}, {"rename /r/a /r/b", "data /r/b"}},
        DiffCase{"FileWrittenAsItsFolderMoved", {{"/r/d", folder(3)}, {"/r/d/x", file(4)}, {"/r/d/y", file(6)}},
                 {{"/r/e", folder(3)}, {"/r/e/x", file(4, 2, 2)}, {"/r/e/y", file(6)}}, {"rename /r/d /r/e", "data /r/e/x"}},
        DiffCase{"FolderRenameImpliesItsContents",
                 {{"/r/d", folder(3)}, {"/r/d/x", file(4)}, {"/r/d/s", folder(5)}, {"/r/d/s/y", file(6)}},
                 {{"/r/e", folder(3)}, {"/r/e/x", file(4)}, {"/r/e/s", folder(5)}, {"/r/e/s/y", file(6)}},
                 {"rename /r/d /r/e"}},
        // A file rewritten (a new identity) in a folder that moved in the same pass: the page, which made the move,
        // must not take the removal for a deletion at the new place.
        DiffCase{"FolderMovedWithAFileRewrittenInIt", {{"/r/d", folder(3)}, {"/r/d/x", file(4)}, {"/r/d/y", file(6)}},
                 {{"/r/p", folder(8)}, {"/r/p/d", folder(3)}, {"/r/p/d/x", file(9)}, {"/r/p/d/y", file(6)}},
                 {"rename /r/d /r/p/d", "remove file /r/d/x", "create folder /r/p", "create file /r/p/d/x"}},
        DiffCase{"SwappedNamesAreChanges", {{"/r/a", file(2)}, {"/r/b", file(3)}}, {{"/r/a", file(3)}, {"/r/b", file(2)}},
                 {"data /r/a", "data /r/b"}},
        DiffCase{"NewIdentitiesAreNotRenames", {{"/r/a", file(2)}, {"/r/b", file(3)}},
                 {{"/r/c", file(4)}, {"/r/d", file(5)}},
                 {"remove file /r/a", "remove file /r/b", "create file /r/c", "create file /r/d"}},
        DiffCase{"AmbiguousIdentityIsNoRename", {{"/r/a", file(2)}, {"/r/b", file(2)}}, {{"/r/c", file(2)}},
                 {"remove file /r/a", "remove file /r/b", "create file /r/c"}},
        DiffCase{"DeletedFolderDeepestFirst", {{"/r/d", folder(3)}, {"/r/d/s", folder(5)}, {"/r/d/s/y", file(6)}}, {},
                 {"remove file /r/d/s/y", "remove folder /r/d/s", "remove folder /r/d"}},
        DiffCase{"CreatedFolderShallowestFirst", {}, {{"/r/d/s/y", file(6)}, {"/r/d", folder(3)}, {"/r/d/s", folder(5)}},
                 {"create folder /r/d", "create folder /r/d/s", "create file /r/d/s/y"}},
        DiffCase{"FileReplacedByFolder", {{"/r/a", file(2)}}, {{"/r/a", folder(7)}}, {"remove file /r/a", "create folder /r/a"}},
        DiffCase{"FolderTimesNeverCount", {{"/r/d", folder(3)}}, {{"/r/d", EntrySnapshot{9, 9, "unix:1:3", 0, true}}}, {}},
        DiffCase{"TouchedFile", {{"/r/a", file(2)}}, {{"/r/a", file(2, 1, 2)}}, {"data /r/a"}},
        DiffCase{"ChangesInComponentOrder", {{"/r/a/x", file(1)}, {"/r/a-b", file(2)}},
                 {{"/r/a/x", file(1, 2)}, {"/r/a-b", file(2, 2)}}, {"data /r/a/x", "data /r/a-b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventEnvelope, WritesThePayloadInFieldOrder) {
  // The second path ends in the byte 0xFF, which isn't valid UTF-8. JSON text has to be, so the
  // envelope carries U+FFFD there, the bytes EF BF BD.
  EXPECT_EQ(batch_envelopes("w1", {NativeWatchEvent{NativeWatchEvent::Kind::ModifyRename, {"/a", "/b"}},
                                   create_event("/a\xff", true)})
                .at(0)
                .dump(),
            std::string(R"({"watchId":"w1","events":[{"type":{"modify":{"kind":"rename","mode":"both"}},"paths":["/a","/b"],)") +
                R"("attrs":{}},{"type":{"create":{"kind":"folder"}},"paths":["/a)" + "\xEF\xBF\xBD" + R"("],"attrs":{}}]})");
  // `error` takes the place of `events` under the same watchId, so a receiver can tell the two
  // kinds apart by the key.
  EXPECT_EQ(error_envelope("w1", "boom").dump(), R"({"watchId":"w1","error":{"code":"io_error","message":"boom"}})");
}

// A pass's events go out in order, a bounded number to an envelope, and an
// empty pass sends nothing.
TEST(EventEnvelope, BatchesAPassInOrder) {
  // The edges of the split: nothing, one event, exactly one full envelope, and two full ones with
  // a single event left over.
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, kEventsPerBatch, 2 * kEventsPerBatch + 1}) {
    std::vector<NativeWatchEvent> events;
    for (std::size_t i = 0; i < count; ++i) events.push_back(remove_event("/r/" + std::to_string(i), false));
    const auto envelopes = batch_envelopes("w", events);
    // Division rounded up: no events give 0 envelopes, a full batch gives 1, and two batches plus
    // one event give 3.
    EXPECT_EQ(envelopes.size(), (count + kEventsPerBatch - 1) / kEventsPerBatch) << count;
    std::size_t next = 0;
    for (const auto& envelope : envelopes) {
      EXPECT_LE(envelope["events"].size(), kEventsPerBatch);
      // `next` runs on across envelopes, so an event that is lost, repeated or out of place shifts
      // the numbers and fails.
      for (const auto& event : envelope["events"]) EXPECT_EQ(event["paths"][0], "/r/" + std::to_string(next++));
    }
    // Catches events missing at the very end, which the loop above can't notice.
    EXPECT_EQ(next, count);
  }
}

}  // namespace
}  // namespace velmar::watcher

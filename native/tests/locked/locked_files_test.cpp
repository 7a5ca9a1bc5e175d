// The locked-files commands end to end over real files: reading and saving
// under the unlock session, and the two conversions with their checks. The
// reference `age` tool opens what we write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <utility>

#include "catalogue/catalogue.hpp"
#include "fs/file_fixture.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "age/age_cli.hpp"
#include "age/age_file.hpp"
#include "locked/freed_memory_watch.hpp"
#include "locked/locked_codec.hpp"
#include "locked/locked_commands.hpp"
#include "locked/locked_messages.hpp"
#include "locked/locked_world.hpp"
#include "locked/owner_check.hpp"

namespace velmar::locked {
namespace {

namespace fs = std::filesystem;
namespace msg = messages;
using namespace std::chrono_literals;

// Answers with whatever verdict the test last put in the field, so one running context can be
// taken through refusal, absence and approval in turn.
class ScriptedOwnerCheck final : public OwnerCheck {
 public:
  OwnerVerdict verdict = OwnerVerdict::Refused;
  // An owned copy: the argument is only a view, and the tests read the reason after the command
  // has finished.
  std::string last_reason;
  OwnerVerdict evaluate(std::string_view reason) override {
    last_reason = reason;
    return verdict;
  }
};

// Wires the core of LockedCoreWorld and real files in a granted folder to the command handlers, so
// tests go through the commands by name and then look at the disk, the core and the sent events.
// gtest builds a new fixture for each test, so no file, PIN or event carries over.
class LockedFiles : public test::LockedCoreWorld {
 protected:
  void SetUp() override {
    auto registry = world.load();
    // A fatal failure here makes gtest skip the test body, so no test runs without its grant.
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, world.granted()).ok());
    ctx.states().manage(registry);
    ctx.states().manage(core);
    // Registered as the OwnerCheck interface, while the fixture keeps its own shared pointer so a
    // test can change the verdict between calls.
    ctx.states().manage<OwnerCheck>(owner);
    register_locked_files_handlers(handlers);
    // The canonical form has symlinks resolved. Tests compare paths in answers with strings built
    // from root, and a link in the temporary folder's path could make the two differ.
    root = fs::canonical(world.granted());
  }

  // Gives back the answer unjudged, success or error. ok() and refused() build on it, and tests
  // use it directly when they need more of the error than its code and message.
  catalogue::Answer call(const std::string& name, Json payload = Json::object()) {
    return test::dispatch_and_wait(handlers, ctx, name, std::move(payload));
  }
  // For commands that must succeed. A failure is recorded but does not stop the test: the caller
  // gets a null Json and carries on, so later failures in the same test may only follow from this
  // one.
  Json ok(const std::string& name, Json payload = Json::object()) {
    auto a = call(name, std::move(payload));
    EXPECT_TRUE(a.ok()) << name << ": " << (a.ok() ? "" : a.error().dump());
    return a.ok() ? *a : Json();
  }
  // The error's code and message.
  std::pair<std::string, std::string> refused(const std::string& name, Json payload) {
    auto a = call(name, std::move(payload));
    EXPECT_FALSE(a.ok()) << name;
    // A success has no error to read, so the unexpected case returns two empty strings after it
    // has been recorded.
    if (a.ok()) return {};
    return {a.error().value("code", ""), a.error().value("message", "")};
  }
  // Setup stores the PIN 1234 and also leaves the session open, so no separate unlock is needed.
  // The returned text is the key itself, which tests hand to the age tool to open stored files
  // without going through our own reading code.
  std::string set_up_and_unlock() {
    Json key = ok("locked_files_setup", {{"pin", "1234"}});
    return key.is_string() ? key.get<std::string>() : "";
  }
  // Worked out from the bytes on disk, so it checks the revision a command answers with instead of
  // echoing it.
  std::string revision_of(const fs::path& p) { return revision_for_bytes(test::read_file(p)); }

  test::FileWorld world;
  fs::path root;
  std::shared_ptr<ScriptedOwnerCheck> owner = std::make_shared<ScriptedOwnerCheck>();
  catalogue::HandlerTable handlers;
  // Declared last and so destroyed first, while the handler table, the owner check and the file
  // world still exist.
  test::RunningContext ctx;
};

TEST_F(LockedFiles, SavedTextIsNeverOnDiskInTheClearAndAgeOpensIt) {
  const std::string key = set_up_and_unlock();
  const fs::path file = root / "diary.mdlock";
  Json first = ok("locked_file_create_exclusive", {{"path", file.string()}, {"contents", "# Dear diary\n"}});
  const std::string stored = test::read_file(file);
  EXPECT_EQ(stored.find("Dear diary"), std::string::npos);
  // The armored form of an age file, which is text.
  EXPECT_TRUE(stored.starts_with("-----BEGIN AGE ENCRYPTED FILE-----"));
  EXPECT_EQ(first["revision"], revision_of(file));

  test::AgeCli age;
  EXPECT_EQ(age.decrypt_with(stored, key), "# Dear diary\n");

  // The same text again under a chained precondition: a new revision.
  Json second = ok("locked_file_write", {{"path", file.string()},
                                         {"contents", "# Dear diary\n"},
                                         {"precondition", {{"kind", "match"}, {"revision", first["revision"]}}}});
  // Each encryption uses fresh random values, so equal text gives different stored bytes. The
  // revision follows those bytes, not the text: a caller must chain from the latest answer even
  // when it saved nothing new.
  EXPECT_NE(second["revision"], first["revision"]);
  Json read = ok("locked_file_read", {{"path", file.string()}});
  EXPECT_EQ(read["text"], "# Dear diary\n");
  EXPECT_EQ(read["revision"], second["revision"]);

  // The file now holds the second save, so the first revision no longer matches.
  auto stale = refused("locked_file_write", {{"path", file.string()},
                                             {"contents", "x"},
                                             {"precondition", {{"kind", "match"}, {"revision", first["revision"]}}}});
  EXPECT_EQ(stale.first, "revision_conflict");
  EXPECT_EQ(refused("locked_file_create_exclusive", {{"path", file.string()}, {"contents", "x"}}).first,
            "revision_conflict");
}

TEST_F(LockedFiles, ReadingNeedsTheSessionAndALockedPath) {
  set_up_and_unlock();
  const fs::path file = root / "a.mdlock";
  ok("locked_file_create_exclusive", {{"path", file.string()}, {"contents", "secret"}});
  test::write_file(root / "plain.md", "plain");
  EXPECT_EQ(refused("locked_file_read", {{"path", (root / "plain.md").string()}}).second, msg::kNotLockedFile);
  ok("locked_files_lock_now");
  EXPECT_EQ(refused("locked_file_read", {{"path", file.string()}}),
            (std::pair<std::string, std::string>{"locked", msg::kLocked}));
  // The session is locked by now, yet the answer is still about the path: the kind of file is
  // judged before the session.
  EXPECT_EQ(refused("locked_file_read", {{"path", (root / "plain.md").string()}}).second, msg::kNotLockedFile);
  // This name has the right ending and the session is locked, but a path outside the granted
  // folder answers not_found, not locked.
  EXPECT_EQ(refused("locked_file_read", {{"path", (world.outside() / "x.mdlock").string()}}).first, "not_found");
}

// Text typed before a lock the page did not start (another window, the
// screen, idleness found by the save itself) still reaches the disk,
// encrypted; a new file and every read still need the session.
TEST_F(LockedFiles, AnEditTypedBeforeALockIsStillSaved) {
  const std::string key = set_up_and_unlock();
  const fs::path file = root / "journal.mdlock";
  Json created = ok("locked_file_create_exclusive", {{"path", file.string()}, {"contents", "day one"}});
  // The revision is a parameter because each successful save makes the previous one stale.
  const auto edit = [&](const std::string& text, const Json& revision) {
    return call("locked_file_write", {{"path", file.string()},
                                      {"contents", text},
                                      {"precondition", {{"kind", "match"}, {"revision", revision}}}});
  };

  ok("locked_files_lock_now");
  auto saved = edit("day one, typed on", created["revision"]);
  ASSERT_TRUE(saved.ok()) << saved.error().dump();
  EXPECT_EQ(test::read_file(file).find("typed on"), std::string::npos);
  test::AgeCli age;
  EXPECT_EQ(age.decrypt_with(test::read_file(file), key), "day one, typed on");
  // The save went through without opening the session, so the read that follows is still refused.
  EXPECT_FALSE(core->unlocked());
  EXPECT_EQ(refused("locked_file_read", {{"path", file.string()}}).first, "locked");
  EXPECT_EQ(refused("locked_file_create_exclusive", {{"path", (root / "new.mdlock").string()}, {"contents", "x"}}).first,
            "locked");
  // A write with an "absent" precondition creates a file, so it needs the session just as the
  // exclusive create does. Only a write over an existing file is let through while locked.
  EXPECT_EQ(refused("locked_file_write", {{"path", (root / "new.mdlock").string()},
                                          {"contents", "x"},
                                          {"precondition", {{"kind", "absent"}}}})
                .first,
            "locked");
  EXPECT_FALSE(fs::exists(root / "new.mdlock"));
  // A stale revision is still a conflict while locked.
  EXPECT_EQ(refused("locked_file_write", {{"path", file.string()},
                                          {"contents", "x"},
                                          {"precondition", {{"kind", "match"}, {"revision", created["revision"]}}}})
                .first,
            "revision_conflict");

  // Idle for the whole limit: the save finds it, locks, says so, and saves.
  ASSERT_EQ(ok("locked_files_unlock_with_pin", {{"pin", "1234"}})["kind"], "unlocked");
  ok("locked_files_set_auto_lock", {{"minutes", 1}});
  // Exactly the limit, not past it: 60 seconds idle with a limit of one minute already counts as
  // expired.
  clock->advance(60s);
  // Drops the events of the setup, locks and unlock above, so the single event counted below can
  // only come from this save.
  forget_events();
  ASSERT_TRUE(edit("day two", (*saved)["revision"]).ok());
  EXPECT_FALSE(core->unlocked());
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent().back().payload, Json(false));
  EXPECT_EQ(age.decrypt_with(test::read_file(file), key), "day two");
}

// A file locked with age for this computer and someone else opens here, but
// saving it would lock it for this computer alone: that happens only when
// the page says the user chose it, and a refused save leaves every byte.
TEST_F(LockedFiles, SavingAFileForSeveralKeysDropsTheOthersOnlyWhenAsked) {
  const std::string key = set_up_and_unlock();
  test::AgeCli ours_cli;  // opens files with our key text
  test::AgeCli colleague;
  // Derives our public recipient from the key text. If the key does not parse this gives an empty
  // string, since a lambda returning a value cannot use ASSERT.
  const std::string ours = [&] {
    auto identity = parse_identity(key);
    return identity.ok() ? age::recipient_text(identity->recipient()) : std::string();
  }();
  // Two recipients, so either key opens the file. The last argument asks for the armored form; the
  // binary form would be refused on reading.
  const auto shared_text = colleague.encrypt("# Shared plan\n", {ours, colleague.recipient_text()}, true);
  ASSERT_TRUE(shared_text.has_value());
  const fs::path file = root / "shared.mdlock";
  test::write_file(file, *shared_text);
  Json read = ok("locked_file_read", {{"path", file.string()}});
  EXPECT_EQ(read["text"], "# Shared plan\n");
  // Always sends the revision from the first read. That stays right through the refused saves
  // because they leave the file alone, so the final save can still use it.
  const auto save = [&](Json extra) {
    Json args = {{"path", file.string()},
                 {"contents", "# Shared plan\nedited here\n"},
                 {"precondition", {{"kind", "match"}, {"revision", read["revision"]}}}};
    args.update(extra);
    return call("locked_file_write", std::move(args));
  };

  // Leaving the flag out and sending false must mean the same: no recipient is dropped without an
  // explicit true.
  for (Json extra : {Json::object(), Json{{"dropOtherRecipients", false}}}) {
    auto refused_save = save(extra);
    ASSERT_FALSE(refused_save.ok()) << extra.dump();
    EXPECT_EQ(refused_save.error().value("message", ""), msg::kOtherRecipients);
    EXPECT_EQ(test::read_file(file), *shared_text);
  }
  // A stale revision is a conflict, whatever the recipients.
  auto stale = call("locked_file_write", {{"path", file.string()},
                                          {"contents", "x"},
                                          {"precondition", {{"kind", "match"}, {"revision", revision_for_bytes("x")}}},
                                          {"dropOtherRecipients", true}});
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().value("code", ""), "revision_conflict");

  auto saved = save({{"dropOtherRecipients", true}});
  ASSERT_TRUE(saved.ok()) << saved.error().dump();
  // One stanza is one recipient. The two decryptions below show which one is left: the colleague's
  // key no longer opens the file and ours does.
  EXPECT_EQ(age::age_stanza_count(test::read_file(file)), 1u);
  EXPECT_EQ(colleague.decrypt(test::read_file(file)), std::nullopt);
  EXPECT_EQ(ours_cli.decrypt_with(test::read_file(file), key), "# Shared plan\nedited here\n");
  // Locked for this computer alone, it saves as any other file.
  ASSERT_TRUE(call("locked_file_write", {{"path", file.string()},
                                         {"contents", "again"},
                                         {"precondition", {{"kind", "match"}, {"revision", (*saved)["revision"]}}}})
                  .ok());
}

// A save while unlocked counts as activity, like a read.
TEST_F(LockedFiles, SavingKeepsTheSessionOpen) {
  set_up_and_unlock();
  const fs::path file = root / "plan.mdlock";
  Json revision = ok("locked_file_create_exclusive", {{"path", file.string()}, {"contents", "a"}})["revision"];
  ok("locked_files_set_auto_lock", {{"minutes", 1}});
  // Each wait of 59 seconds is just under the one-minute limit, but together they make 177. The
  // session survives only if every save starts the idle time again.
  for (int i = 0; i < 3; ++i) {
    clock->advance(59s);
    revision = ok("locked_file_write", {{"path", file.string()},
                                        {"contents", "b"},
                                        {"precondition", {{"kind", "match"}, {"revision", revision}}}})["revision"];
  }
  EXPECT_TRUE(core->unlocked());
  EXPECT_EQ(ok("locked_files_touch"), Json(true));
}

TEST_F(LockedFiles, LockingReplacesTheDocumentOnlyAfterTheCopyReadsBack) {
  set_up_and_unlock();
  // Locked on purpose: the conversion to a locked file must work without the session.
  ok("locked_files_lock_now");
  const fs::path doc = root / "plan.md";
  test::write_file(doc, "# Plan\nsecret steps\n");
  const std::string rev = revision_of(doc);

  // Wrong folder, wrong kinds and a stale revision change nothing.
  fs::create_directories(root / "sub");
  // Source and revision are parameters too, so each refusal below can have one thing wrong and the
  // rest right.
  const auto lock = [&](const fs::path& src, const std::string& expected, const fs::path& dst) {
    return call("locked_file_lock", {{"path", src.string()}, {"expectedRevision", expected}, {"destination", dst.string()}});
  };
  struct Case {
    fs::path destination;
    std::string revision;
    std::string message_or_code;
  };
  // The first two cases carry the true revision, so only the destination can be at fault; the
  // third has a good destination and a revision that does not match. The third field holds a
  // message or a code, whichever tells that refusal apart, and the check accepts a match on
  // either.
  for (const Case& c : {Case{root / "sub" / "plan.mdlock", rev, msg::kLockSameFolder},
                        Case{root / "plan.txt", rev, msg::kNotLockedFile},
                        Case{root / "plan.mdlock", "0000", "revision_conflict"}}) {
    auto a = lock(doc, c.revision, c.destination);
    ASSERT_FALSE(a.ok());
    EXPECT_TRUE(a.error().value("message", "") == c.message_or_code || a.error().value("code", "") == c.message_or_code)
        << a.error().dump();
  }
  // Checked once after all the cases: none may have removed the source or left a copy behind.
  EXPECT_TRUE(fs::exists(doc));
  EXPECT_FALSE(fs::exists(root / "plan.mdlock"));

  // Locked files locked: converting still works and leaves the session be.
  auto done = lock(doc, rev, root / "plan.mdlock");
  ASSERT_TRUE(done.ok()) << done.error().dump();
  EXPECT_EQ((*done)["path"], (root / "plan.mdlock").string());
  EXPECT_FALSE(fs::exists(doc));
  // Reading the key to encrypt must not open the session as a side effect.
  EXPECT_FALSE(core->unlocked());
  EXPECT_EQ(test::read_file(root / "plan.mdlock").find("secret steps"), std::string::npos);

  // And back, which needs the session.
  const std::string locked_rev = revision_of(root / "plan.mdlock");
  // Every attempt uses the same revision of the locked file. The last one can succeed only because
  // the refused ones before it left that file untouched.
  const auto remove = [&](const fs::path& dst) {
    return call("locked_file_remove_lock", {{"path", (root / "plan.mdlock").string()},
                                            {"expectedRevision", locked_rev},
                                            {"destination", dst.string()}});
  };
  // The session is still locked here. The same call succeeds further down, after the unlock, so
  // the session is what makes the difference.
  ASSERT_FALSE(remove(doc).ok());
  ok("locked_files_unlock_with_pin", {{"pin", "1234"}});
  test::write_file(root / "taken.md", "someone else's");
  // A file already at the destination is a conflict and is never written over; its text is checked
  // at the end.
  EXPECT_EQ(remove(root / "taken.md").error().value("code", ""), "revision_conflict");
  EXPECT_EQ(remove(root / "plan.txt").error().value("message", ""), msg::kUnlockedMustBeMarkdown);
  EXPECT_EQ(remove(root / "sub" / "plan.md").error().value("message", ""), msg::kUnlockSameFolder);
  ASSERT_TRUE(remove(doc).ok());
  EXPECT_EQ(test::read_file(doc), "# Plan\nsecret steps\n");
  EXPECT_FALSE(fs::exists(root / "plan.mdlock"));
  EXPECT_EQ(test::read_file(root / "taken.md"), "someone else's");
}

// The source's revision is right, so the taken destination alone causes the conflict. Neither file
// may change: the old locked text stays and the plain document is not removed.
TEST_F(LockedFiles, LockingOntoAnExistingLockedFileKeepsBoth) {
  set_up_and_unlock();
  test::write_file(root / "n.md", "new");
  ok("locked_file_create_exclusive", {{"path", (root / "n.mdlock").string()}, {"contents", "old"}});
  const std::string before = test::read_file(root / "n.mdlock");
  auto a = call("locked_file_lock", {{"path", (root / "n.md").string()},
                                     {"expectedRevision", revision_of(root / "n.md")},
                                     {"destination", (root / "n.mdlock").string()}});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().value("code", ""), "revision_conflict");
  EXPECT_EQ(test::read_file(root / "n.mdlock"), before);
  EXPECT_EQ(test::read_file(root / "n.md"), "new");
}

// A save's precondition is judged against the stored bytes: a file deleted
// since it was read has no revision, an existing one names its own.
TEST_F(LockedFiles, SavePreconditionsAnswerWithTheStoredRevision) {
  set_up_and_unlock();
  const fs::path gone = root / "gone.mdlock";
  Json first = ok("locked_file_create_exclusive", {{"path", gone.string()}, {"contents", "x"}});
  fs::remove(gone);
  auto deleted = call("locked_file_write", {{"path", gone.string()},
                                            {"contents", "y"},
                                            {"precondition", {{"kind", "match"}, {"revision", first["revision"]}}}});
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error().value("code", ""), "revision_conflict");
  // The key may be missing or null; both mean there is no stored file to name a revision for.
  EXPECT_TRUE(deleted.error().value("currentRevision", Json()).is_null()) << deleted.error().dump();
  EXPECT_FALSE(fs::exists(gone));

  const fs::path kept = root / "kept.mdlock";
  ok("locked_file_create_exclusive", {{"path", kept.string()}, {"contents", "kept"}});
  const std::string before = test::read_file(kept);
  // Two ways to ask for a new file where one already exists. Both must answer with the revision of
  // the stored bytes, so the caller can tell what is there now.
  for (const auto& [name, payload] :
       std::vector<std::pair<std::string, Json>>{
           {"locked_file_write",
            {{"path", kept.string()}, {"contents", "new"}, {"precondition", {{"kind", "absent"}}}}},
           {"locked_file_create_exclusive", {{"path", kept.string()}, {"contents", "new"}}}}) {
    auto a = call(name, payload);
    ASSERT_FALSE(a.ok()) << name;
    EXPECT_EQ(a.error().value("code", ""), "revision_conflict") << name;
    EXPECT_EQ(a.error().value("currentRevision", ""), revision_for_bytes(before)) << name;
    EXPECT_EQ(test::read_file(kept), before) << name;
  }
}

// Locking reads the key without touching the session: it does not keep an
// idle session open.
TEST_F(LockedFiles, LockingIsNoActivity) {
  set_up_and_unlock();
  ok("locked_files_set_auto_lock", {{"minutes", 1}});
  test::write_file(root / "plan.md", "# Plan\n");
  // 50 seconds, the conversion, then 20 more make 70, past the limit of 60. Had the conversion
  // counted as activity, only 20 seconds would have been idle and the touch would answer true.
  clock->advance(50s);
  ASSERT_TRUE(call("locked_file_lock", {{"path", (root / "plan.md").string()},
                                        {"expectedRevision", revision_of(root / "plan.md")},
                                        {"destination", (root / "plan.mdlock").string()}})
                  .ok());
  clock->advance(20s);
  EXPECT_EQ(ok("locked_files_touch"), Json(false));
}

// A source that changes after it was read, while its copy is written, is
// kept with the copy beside it, in both directions.
TEST_F(LockedFiles, ASourceChangedDuringAConversionIsKept) {
  const std::string key = set_up_and_unlock();
  const fs::path doc = root / "plan.md";
  const fs::path locked = root / "plan.mdlock";
  // Plays another program that edits the source just as the finished copy is given its name. The
  // hook sees each file step by name and acts on the first such rename only; `done` lives inside
  // the mutable lambda, so each call to this helper starts afresh. Returning 0 lets the step go
  // on. The text is copied because the hook outlives the view.
  const auto change_at_publish = [](const fs::path& source, std::string_view text) {
    set_fs_step_hook([source, text = std::string(text), done = false](std::string_view step) mutable {
      if (step == "Rename without replacement" && !std::exchange(done, true)) test::write_file(source, text);
      return 0;
    });
  };

  test::write_file(doc, "# Plan\n");
  change_at_publish(doc, "# Plan, edited\n");
  auto lock = call("locked_file_lock", {{"path", doc.string()},
                                        {"expectedRevision", revision_for_bytes("# Plan\n")},
                                        {"destination", locked.string()}});
  // Taken off before any ASSERT, which could leave the test early with the hook still set for the
  // tests that follow.
  set_fs_step_hook({});
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().value("code", ""), "revision_conflict");
  // The error names the source, not the destination: that is the file that changed, and its
  // current revision is that of the edited text.
  EXPECT_EQ(lock.error().value("path", ""), doc.string());
  EXPECT_EQ(lock.error().value("currentRevision", ""), revision_of(doc));
  EXPECT_EQ(test::read_file(doc), "# Plan, edited\n");
  // The copy holds the text as it was read, before the edit, so neither version is lost.
  EXPECT_EQ(test::AgeCli().decrypt_with(test::read_file(locked), key), "# Plan\n");

  // Frees the name for the way back; a file left there would be a conflict of its own and hide the
  // one under test.
  fs::remove(doc);
  const std::string stored = test::read_file(locked);
  // One added newline is enough to change the revision of the locked file.
  change_at_publish(locked, stored + "\n");
  auto unlock = call("locked_file_remove_lock", {{"path", locked.string()},
                                                 {"expectedRevision", revision_for_bytes(stored)},
                                                 {"destination", doc.string()}});
  set_fs_step_hook({});
  ASSERT_FALSE(unlock.ok());
  EXPECT_EQ(unlock.error().value("code", ""), "revision_conflict");
  EXPECT_EQ(unlock.error().value("path", ""), locked.string());
  EXPECT_EQ(test::read_file(doc), "# Plan\n");
  EXPECT_EQ(test::read_file(locked), stored + "\n");
}

// What is stored must be text, and what it opens to must be UTF-8.
TEST_F(LockedFiles, StoredBinaryOrDecryptedNonUtf8IsRefused) {
  const std::string key = set_up_and_unlock();
  auto identity = parse_identity(key);
  ASSERT_TRUE(identity.ok());
  test::AgeCli age;
  // The last argument asks for the binary form. The recipient is right, so only the stored form
  // can be the reason for the refusal.
  const auto binary = age.encrypt("# Plan\n", {age::recipient_text(identity->recipient())}, false);
  ASSERT_TRUE(binary.has_value());
  test::write_file(root / "binary.mdlock", *binary);
  EXPECT_EQ(refused("locked_file_read", {{"path", (root / "binary.mdlock").string()}}),
            (std::pair<std::string, std::string>{"invalid_argument", "Text file is not valid UTF-8"}));

  // In UTF-8 the byte E9 opens a three-byte sequence, and the newline after it cannot continue
  // one. Encryption takes any bytes, so the fault shows only after decryption.
  auto latin1 = encrypt(*identity, "caf\xE9\n");
  ASSERT_TRUE(latin1.ok());
  const fs::path file = root / "latin1.mdlock";
  test::write_file(file, *latin1);
  EXPECT_EQ(refused("locked_file_read", {{"path", file.string()}}),
            (std::pair<std::string, std::string>{"invalid_argument", msg::kNotUtf8}));
  EXPECT_EQ(refused("locked_file_remove_lock", {{"path", file.string()},
                                                {"expectedRevision", revision_of(file)},
                                                {"destination", (root / "latin1.md").string()}}),
            (std::pair<std::string, std::string>{"invalid_argument", msg::kNotUtf8}));
  // The text is judged before anything is written, so a refusal leaves no new document and keeps
  // the locked file.
  EXPECT_FALSE(fs::exists(root / "latin1.md"));
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(LockedFiles, StateEventsFollowEverySessionCommand) {
  // Asking for the status sends nothing; only the setup below gives the first event.
  ok("locked_files_status");
  EXPECT_TRUE(sent().empty());
  set_up_and_unlock();
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent().back().payload, Json(true));
  ok("locked_files_lock_now");
  EXPECT_EQ(sent().back().payload, Json(false));
  EXPECT_EQ(ok("locked_files_unlock_with_pin", {{"pin", "0000"}})["kind"], "wrong");
  // Setup, lock and the wrong PIN make three: a failed unlock reports the state too. The two
  // touches below bring it to five, and changing the limit adds none.
  EXPECT_EQ(sent().size(), 3u);
  // A touch on a locked session answers false and says so every time.
  EXPECT_EQ(ok("locked_files_touch"), Json(false));
  EXPECT_EQ(ok("locked_files_touch"), Json(false));
  EXPECT_EQ(sent().size(), 5u);
  ok("locked_files_set_auto_lock", {{"minutes", 1}});
  EXPECT_EQ(sent().size(), 5u);
}

// A task that breaks down answers with its own name and the reason, and the
// state event that follows the command is still sent.
TEST_F(LockedFiles, ATaskThatBreaksDownIsRefusedWithItsName) {
  set_up_and_unlock();
  // Clears the event from setup so that only those of the failing commands are counted.
  forget_events();
  store->throws = true;
  using Refusal = std::pair<std::string, std::string>;
  EXPECT_EQ(refused("locked_files_status", Json::object()),
            (Refusal{"invalid_argument", "Locked files status task failed: keyring connection dropped"}));
  EXPECT_EQ(refused("locked_files_unlock_with_pin", {{"pin", "1234"}}),
            (Refusal{"invalid_argument", "Unlock task failed: keyring connection dropped"}));
  EXPECT_EQ(refused("locked_files_change_pin", {{"current", nullptr}, {"pin", "5678"}}),
            (Refusal{"invalid_argument", "Change PIN task failed: keyring connection dropped"}));
  // Three failed commands give one event between them. It says true because the failures left the
  // session open.
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent().back().payload, Json(true));
  store->throws = false;
  // The PIN was not changed and still opens the session.
  ok("locked_files_lock_now");
  EXPECT_EQ(ok("locked_files_unlock_with_pin", {{"pin", "1234"}})["kind"], "unlocked");
}

TEST_F(LockedFiles, OwnerCheckVerdicts) {
  set_up_and_unlock();
  ok("locked_files_lock_now");
  // Ten wrong PINs use up the attempts. Each turn moves the wall clock on by 600,000 ms, ten
  // minutes; without that a later attempt could fall inside a wait instead of counting as a wrong
  // PIN.
  for (int i = 0; i < 10; ++i) {
    ok("locked_files_unlock_with_pin", {{"pin", "0000"}});
    wall += 600'000;  // past each wait
  }
  // Even the right PIN is turned down now; only the owner check leads on.
  EXPECT_EQ(ok("locked_files_unlock_with_pin", {{"pin", "1234"}})["kind"], "requiresOwnerAuth");

  owner->verdict = OwnerVerdict::Refused;
  // A refusal by the owner is an ordinary answer of false. Only a check that cannot run at all is
  // an error, as the next verdict shows.
  EXPECT_EQ(ok("locked_files_unlock_with_owner_auth", {{"reason", "open plan"}}), Json(false));
  EXPECT_EQ(owner->last_reason, "open plan");
  EXPECT_FALSE(core->unlocked());

  owner->verdict = OwnerVerdict::Unavailable;
  // The length is given because a plain literal would end at the NUL and pass just "a".
  auto none = refused("locked_files_unlock_with_owner_auth", {{"reason", std::string("a\0b", 3)}});
  EXPECT_EQ(none, (std::pair<std::string, std::string>{"unsupported", msg::kOwnerCheckUnavailable}));
  EXPECT_EQ(owner->last_reason, "");  // a reason with a NUL shows the default

  owner->verdict = OwnerVerdict::Approved;
  EXPECT_EQ(ok("locked_files_unlock_with_owner_auth", {{"reason", ""}}), Json(true));
  EXPECT_TRUE(core->unlocked());
  EXPECT_TRUE(ok("locked_files_recovery_key").is_string());
  // Approval also clears the count of wrong PINs.
  EXPECT_EQ(ok("locked_files_status")["failures"], 0);
}

// The text a save is given is wiped before its memory is given back, however
// the window sent it: parsed, as a JSON body, or as a body of its own after
// a JSON header. Only the locked file, encrypted, keeps it.
TEST_F(LockedFiles, TheTextOfASaveIsWipedOnceTheSaveIsDone) {
  set_up_and_unlock();
  // Distinctive enough that a match in freed memory is no accident, and too long for the small
  // buffer inside common std::string types, so its copies live on the heap.
  const std::string text = "a sentence that must not outlive its save, 4c1f9e";
  // The write needs an "absent" precondition to create its file; the exclusive create takes none.
  const auto json_of = [&](const std::string& name, const fs::path& file) {
    Json args = {{"path", file.string()}, {"contents", text}};
    if (name == "locked_file_write") args["precondition"] = {{"kind", "absent"}};
    return args;
  };
  struct Form {
    const char* name;
    std::function<catalogue::Payload(Json)> payload;
  };
  const Form forms[] = {
      {"parsed", [](Json args) { return catalogue::Payload{std::move(args), false}; }},
      {"JSON body", [](Json args) { return catalogue::unparsed_payload(args.dump(), false); }},
      {"text after a header",
       [](Json args) {
         // The text is taken out and the field left blank, so the JSON header does not carry it.
         // The body is then three parts split by newlines: the name of the field, the JSON, and
         // the raw text.
         const std::string contents = args["contents"].get<std::string>();
         args["contents"] = "";
         return catalogue::unparsed_payload("contents\n" + args.dump() + "\n" + contents, true);
       }},
  };
  int n = 0;
  for (const char* name : {"locked_file_write", "locked_file_create_exclusive"}) {
    for (const auto& form : forms) {
      // Both commands create their file here, so every run needs an unused name: saved-0 to
      // saved-5 over two commands and three forms.
      const fs::path file = root / ("saved-" + std::to_string(n++) + ".mdlock");
      catalogue::Payload payload = form.payload(json_of(name, file));
      // A placeholder, so that the answer can outlive the block that holds the watch.
      catalogue::Answer answer = fail(Json());
      std::size_t hits = 0;
      {
        // Starts after the payload is built and ends before the checks, because the test's own
        // copies of the text are not wiped and would count as hits.
        test::FreedMemoryWatch watch(text);
        answer = test::dispatch_payload_and_wait(handlers, ctx, name, std::move(payload));
        hits = watch.hits();
      }
      ASSERT_TRUE(answer.ok()) << name << ", " << form.name << ": " << answer.error().dump();
      EXPECT_EQ(hits, 0u) << name << ", " << form.name;
      // Shows the text really reached the file; without this, a save that dropped it would also
      // give no hits.
      EXPECT_EQ(ok("locked_file_read", {{"path", file.string()}})["text"], text) << name << ", " << form.name;
    }
  }
}

TEST_F(LockedFiles, NoSecretReachesTheLogs) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const std::string key = set_up_and_unlock();
  // A wrong PIN, so the failing path is searched for leaks as well.
  ok("locked_files_unlock_with_pin", {{"pin", "8642"}});
  (void)call("locked_files_import_recovery_key", {{"key", key}, {"pin", "97531"}});
  (void)call("locked_files_change_pin", {{"current", "97531"}, {"pin", "13579"}});
  ok("locked_file_create_exclusive", {{"path", (root / "s.mdlock").string()}, {"contents", "PLAINTEXT-MARK"}});
  (void)call("locked_file_read", {{"path", (root / "s.mdlock").string()}});
  // Both streams are joined, since a log line could go to either.
  const std::string logged = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
  // Every PIN tried is looked for, whether or not its command succeeded, along with the key and
  // the file's text.
  for (const std::string& secret : {key, std::string("8642"), std::string("97531"), std::string("13579"),
                                    std::string("PLAINTEXT-MARK")})
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
  // The catalogue marks every command that carries one, so no log is ever
  // written for them; the rest stay unmarked.
  for (const char* name : {"locked_files_setup", "locked_files_unlock_with_pin", "locked_files_import_recovery_key",
                           "locked_files_change_pin", "locked_files_recovery_key", "locked_file_create_exclusive",
                           "locked_file_read", "locked_file_write"})
    EXPECT_TRUE(catalogue::command_entry(*catalogue::find_command(name)).secret) << name;
  for (const char* name : {"locked_files_status", "locked_files_lock_now", "read_text_file_with_revision"})
    EXPECT_FALSE(catalogue::command_entry(*catalogue::find_command(name)).secret) << name;
}

}  // namespace
}  // namespace velmar::locked

// The run owner: its record, its id rules and its check against the disk.
#include <gtest/gtest.h>

#include "conversation_world.hpp"
#include "conversations/run_owner.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using conversations::RunOwner;

// The two paths are fixed, so the rows of a table built with this differ from one another in their
// ids alone.
RunOwner owner_with_ids(std::string owner_doc, std::string doc, std::string id) {
  return RunOwner{std::move(owner_doc), std::move(doc), std::move(id), "/o.md", "/c.md"};
}

TEST(RunOwnerRecord, IdRules) {
  std::string two_byte;
  for (int i = 0; i < 64; ++i) two_byte += "\xC3\xA9";  // 128 bytes, 64 characters
  std::string three_byte;
  // Just 43 characters, yet 129 bytes. If the limit counted characters this id would pass, so
  // together with the 64-character, 128-byte string it pins the limit at 128 bytes.
  for (int i = 0; i < 43; ++i) three_byte += "\xE2\x82\xAC";  // 129 bytes
  // Most rows change one id of an accepted record, so a refusal has one cause. In the last two
  // uuids the changed digit is the variant, at index 19 counted from zero (c, where a version 4
  // uuid has 8, 9, a or b), and the version, at index 14 (5 instead of 4).
  struct Case {
    const char* why;
    RunOwner owner;
    bool ok;
  } cases[] = {
      {"plain", owner_with_ids("a", "b", test::kId), true},
      {"128 bytes of two-byte characters", owner_with_ids(two_byte, "b", test::kId), true},
      {"129 bytes of three-byte characters", owner_with_ids(three_byte, "b", test::kId), false},
      {"129 bytes", owner_with_ids(std::string(129, 'a'), "b", test::kId), false},
      {"empty", owner_with_ids("", "b", test::kId), false},
      {"tab", owner_with_ids("a", "b\tc", test::kId), false},
      {"U+0085", owner_with_ids("a\xC2\x85", "b", test::kId), false},
      {"U+00A0 is no control", owner_with_ids("a\xC2\xA0", "b", test::kId), true},
      {"same ids", owner_with_ids("a", "a", test::kId), false},
      {"upper-case uuid", owner_with_ids("a", "b", "0B7C3A52-8D1E-4F6A-9B2C-1D2E3F4A5B6C"), false},
      {"c at position 19", owner_with_ids("a", "b", "0b7c3a52-8d1e-4f6a-cb2c-1d2e3f4a5b6c"), false},
      {"version 5", owner_with_ids("a", "b", "0b7c3a52-8d1e-5f6a-9b2c-1d2e3f4a5b6c"), false},
  };
  for (const auto& c : cases) {
    auto r = c.owner.validate_ids();
    EXPECT_EQ(r.ok(), c.ok) << c.why;
    if (!r.ok()) {
      // The refusals share one message that does not say which id was wrong, so the failing row
      // can be told only by its label.
      EXPECT_EQ(r.error().to_json(), test::invalid("Invalid AI conversation ownership")) << c.why;
    }
  }
}

TEST(RunOwnerRecord, JsonFormAndEquality) {
  RunOwner owner{"a", "b", test::kId, "/w/n.md", "/w/n/Conversations/x.md"};
  // The dumped text is compared, not the parsed value, because this pins the key order too. A
  // default nlohmann::json would sort the keys and put conversationId first.
  EXPECT_EQ(owner.to_json().dump(),
            std::string("{\"ownerDocumentId\":\"a\",\"documentId\":\"b\",\"conversationId\":\"") + test::kId +
                "\",\"ownerPath\":\"/w/n.md\",\"conversationPath\":\"/w/n/Conversations/x.md\"}");
  auto back = RunOwner::from_json_text(owner.to_json().dump());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, owner);
  RunOwner other = owner;
  other.owner_path = "/w/N.md";
  // One letter's case in a path is enough to make two records differ; equality compares the
  // spelling and does not ask the disk.
  EXPECT_NE(other, owner);

  auto text = owner.to_json().dump();
  // The text is parsed afresh for each change, so one damaged copy does not carry its damage into
  // the next case.
  auto missing = nlohmann::json::parse(text);
  missing.erase("documentId");
  EXPECT_EQ(RunOwner::from_json(missing).error(), "missing field `documentId`");
  auto extra = nlohmann::json::parse(text);
  extra["more"] = 1;
  EXPECT_EQ(RunOwner::from_json(extra).error(), "unknown field `more`");
  auto wrong = nlohmann::json::parse(text);
  wrong["ownerPath"] = 3;
  // The wording for a wrong type is left open here; just the refusal is required.
  EXPECT_FALSE(RunOwner::from_json(wrong).ok());
  // A repeated key has to be tested as text, since a parsed JSON object holds one value per key
  // and would have lost the repetition. The closing brace is cut off, a second documentId added
  // and the brace put back.
  auto repeated = text.substr(0, text.size() - 1) + ",\"documentId\":\"c\"}";
  EXPECT_EQ(RunOwner::from_json_text(repeated).error(), "duplicate field `documentId`");
}

class RunOwnerCheck : public test::ConversationWorld {
 protected:
  // Builds the record from files that really exist, so a test can damage one thing and know that
  // the rest still passes.
  RunOwner ready_owner() {
    auto doc = make_owner();
    auto file = write_conversation("notes", test::kId, test::ready_transcript());
    return RunOwner{"owner", "conversation", test::kId, doc.string(), file.string()};
  }
  // Turns success and failure into one kind of value, so both can be compared with a single
  // EXPECT_EQ and a mismatch prints the whole error.
  nlohmann::json check(const RunOwner& owner) {
    auto r = owner.validate(ctx.states());
    return r.ok() ? nlohmann::json("ok") : r.error().to_json();
  }
};

TEST_F(RunOwnerCheck, AcceptsAConversationInItsOwnersFolder) {
  auto owner = ready_owner();
  EXPECT_EQ(check(owner), "ok");
  owner.owner_path = root.string() + "//./notes.md";
  EXPECT_EQ(check(owner), "ok") << "repeated separators and dot components do not count";
}

TEST_F(RunOwnerCheck, RefusesOwnersThatAreNotSavedDocuments) {
  auto owner = ready_owner();
  const std::string canonical = "AI runs require canonical owner and conversation paths";
  // The link lies in root and points back to it, so via/notes.md reaches the very same file. What
  // gets refused is the spelling of the path, not the file behind it.
  fs::create_symlink(root, root / "via");
  RunOwner linked = owner;
  linked.owner_path = (root / "via" / "notes.md").string();
  EXPECT_EQ(check(linked), test::invalid(canonical));
  RunOwner linked_conversation = owner;
  linked_conversation.conversation_path = (root / "via" / "notes" / "Conversations" / (std::string(test::kId) + ".md")).string();
  EXPECT_EQ(check(linked_conversation), test::invalid(canonical));

  // An owner in a folder named like a conversation folder, marker or not.
  fs::create_directories(root / "CONVERSATIONS");
  // The content carries no conversation marking, so the refusal comes from the folder's name, and
  // the upper-case spelling shows that its case does not matter.
  test::write_file(root / "CONVERSATIONS" / "doc.markdown", "plain");
  RunOwner in_folder = owner;
  in_folder.owner_path = (root / "CONVERSATIONS" / "doc.markdown").string();
  EXPECT_EQ(check(in_folder), test::invalid("An AI run requires a saved document owner"));
  RunOwner marked = owner;
  // The opposite case: an ordinary folder and file name, but the content of a conversation.
  test::write_file(root / "other.md", test::ready_transcript());
  marked.owner_path = (root / "other.md").string();
  EXPECT_EQ(check(marked), test::invalid("An AI run requires a saved document owner"));

  // Done last, because it spoils the setup that the cases above rely on. The folder and its
  // conversation stay in place; without the marker file the folder no longer counts as managed.
  fs::remove(root / "notes" / resource_files::kMarkerName);
  EXPECT_EQ(check(owner), test::invalid("The owner's managed companion folder is missing"));
}

TEST_F(RunOwnerCheck, RefusesConversationsOutsideTheirPlace) {
  auto owner = ready_owner();
  const std::string elsewhere = "The conversation does not belong to this document";
  fs::create_directories(root / "notes" / "Conversations" / "nested");
  // Same file name and same valid content, one folder deeper, so the place alone decides.
  test::write_file(root / "notes" / "Conversations" / "nested" / (std::string(test::kId) + ".md"), test::ready_transcript());
  RunOwner nested = owner;
  nested.conversation_path = (root / "notes" / "Conversations" / "nested" / (std::string(test::kId) + ".md")).string();
  EXPECT_EQ(check(nested), test::invalid(elsewhere));
  test::write_file(root / "notes" / "Conversations" / (std::string(test::kId) + ".markdown"), test::ready_transcript());
  RunOwner markdown = owner;
  markdown.conversation_path = (root / "notes" / "Conversations" / (std::string(test::kId) + ".markdown")).string();
  EXPECT_EQ(check(markdown), test::invalid(elsewhere));

  // A Conversations folder swapped for a link to a real one.
  fs::rename(root / "notes" / "Conversations", root / "real");
  fs::create_symlink(root / "real", root / "notes" / "Conversations");
  RunOwner swapped = owner;
  // The path names the real folder, not the link, so it passes the check for canonical paths and
  // fails at the later question of whether the file belongs to the owner.
  swapped.conversation_path = (root / "real" / (std::string(test::kId) + ".md")).string();
  EXPECT_EQ(check(swapped), test::invalid(elsewhere));
}

TEST_F(RunOwnerCheck, ReadsABoundedTranscriptForItsIdentity) {
  auto owner = ready_owner();
  const auto file = fs::path(owner.conversation_path);
  std::string text = test::ready_transcript();
  // The padding follows the last message. The identity check accepts it there, although the full
  // transcript parser refuses even one extra line feed at the end.
  test::write_file(file, text + std::string(conversations::kMaxIdentityBytes - text.size(), 'x'));
  EXPECT_EQ(check(owner), "ok") << "exactly 4 MiB passes";
  test::write_file(file, text + std::string(conversations::kMaxIdentityBytes + 1 - text.size(), 'x'));
  // Excess size has a code of its own, limit_reached, so a caller can tell it from bad metadata.
  EXPECT_EQ(check(owner), nlohmann::json({{"code", "limit_reached"}, {"limit", "AI conversation exceeds 4 MiB"}}));
  // The byte FF does not occur in UTF-8. It stands after the whole transcript, so the text is
  // checked to its end and not just in the header.
  test::write_file(file, text + "\xFF");
  EXPECT_EQ(check(owner)["operation"], "Inspect AI conversation identity");
  // A well-formed conversation under the right file name, but its metadata carries another id than
  // the record.
  test::write_file(file, test::ready_transcript(test::kOtherId));
  EXPECT_EQ(check(owner),
            test::invalid("The conversation has unsupported or malformed identity metadata; its original file is preserved"));
}

}  // namespace
}  // namespace velmar

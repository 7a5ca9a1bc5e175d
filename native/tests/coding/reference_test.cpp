// The reference file: its exact text, its strict reading, and the status it
// gives a conversation after a restart.
#include "coding/lease.hpp"
#include "coding/reference_file.hpp"
#include "coding_fixture.hpp"
#include "fs/revision.hpp"

namespace velmar::coding::testing {
namespace {

class References : public CodingWorld {
 protected:
  // One file per owner, named by key(who). The tests overwrite, remove and replace it by hand, so
  // this must be the same path that stored() reads.
  fs::path file_of(const RunOwner& who) { return state->root() / "references" / (key(who) + ".json"); }
  Json written() { return Json::parse(read_file(file_of(owner))); }
};

TEST_F(References, TheTextIsCompactInRecordOrder) {
  auto selected = select_project(c_project(), owner);
  ASSERT_TRUE(selected) << selected.error().text();
  const std::string text = read_file(file_of(owner));
  // rfind with position 0 can match at the start alone, so this is a prefix test. The count of 2
  // in the next check is build and .env, which c_project writes and the copy leaves out; the three
  // baseline files are Makefile, hello.c and scripts/run.sh.
  EXPECT_EQ(text.rfind("{\"version\":1,\"owner\":{\"ownerDocumentId\":", 0), 0u) << text;
  EXPECT_NE(text.find(",\"excludedCount\":2}"), std::string::npos) << text;
  EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos) << text;
  const Json value = written();
  std::vector<std::string> keys;
  for (const auto& item : value.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "owner", "token", "projectPath", "projectIdentity",
                                             "baseline", "excludedCount"}));
  EXPECT_EQ(value["baseline"]["hello.c"], revision_for_bytes(read_file(tmp / "hello-c/hello.c")));
  EXPECT_EQ(value["baseline"].size(), 3u);
  EXPECT_EQ(fs::status(state->root() / "references").permissions(), fs::perms::owner_all);
}

// The cases overwrite the same reference file one after another and read it back. Text that breaks
// the record's form is malformed; a well-formed record whose version, token or owner does not fit
// is unsupported.
TEST_F(References, StrictReading) {
  ASSERT_TRUE(select_project(c_project(), owner));
  const Json good = written();
  const std::string good_text = good.dump();
  auto changed = [&](auto edit) {
    Json v = good;
    edit(v);
    return v.dump();
  };
  // The version shows the line between the two messages: 256 and -1 do not fit in a byte and are
  // malformed, while 2 has the right form and is unsupported. The repeated key is made by dropping
  // the opening brace and putting a second version in front. The last count, 2^64 - 1, is the
  // largest unsigned 64-bit value and is accepted.
  const struct {
    std::string text;
    const char* message;  // null: accepted
  } cases[] = {
      {changed([](Json& v) { v["extra"] = 1; }), kMalformedReference},
      {"{\"version\":1," + good_text.substr(1), kMalformedReference},  // repeated key
      {changed([](Json& v) { v["version"] = 256; }), kMalformedReference},
      {changed([](Json& v) { v["version"] = -1; }), kMalformedReference},
      {changed([](Json& v) { v.erase("baseline"); }), kMalformedReference},
      {changed([](Json& v) { v["baseline"]["a"] = 1; }), kMalformedReference},
      {changed([](Json& v) { v["excludedCount"] = -1; }), kMalformedReference},
      {changed([](Json& v) { v["owner"].erase("documentId"); }), kMalformedReference},
      {"not json", kMalformedReference},
      {changed([](Json& v) { v["version"] = 2; }), kUnsupportedReference},
      {changed([](Json& v) { v["token"] = v["token"].get<std::string>().substr(1); }), kUnsupportedReference},
      {changed([](Json& v) { v["owner"]["conversationId"] = "another"; }), kUnsupportedReference},
      {changed([](Json& v) {
         // A token in uppercase is still accepted. The cast to unsigned char is needed because
         // toupper is undefined for negative char values.
         std::string t = v["token"];
         for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         v["token"] = t;
       }),
       nullptr},
      {changed([](Json& v) { v["excludedCount"] = 18446744073709551615ull; }), nullptr},
  };
  for (const auto& c : cases) {
    write_file(file_of(owner), c.text, 0600);
    auto r = stored(*state, owner);
    if (!c.message) {
      EXPECT_TRUE(r && *r) << c.text;
      continue;
    }
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
  fs::remove(file_of(owner));
  EXPECT_FALSE(*stored(*state, owner)) << "no file: none";
  // The link points to a text that is accepted as a plain file, so the refusal comes from the link
  // itself.
  write_file(tmp / "elsewhere.json", good_text);
  fs::create_symlink(tmp / "elsewhere.json", file_of(owner));
  EXPECT_EQ(stored(*state, owner).error().message, "Coding reference is not a regular file");
}

TEST_F(References, AfterARestartTheStatusAsksForTheProjectAgain) {
  auto selected = select_project(node_project(), owner);
  ASSERT_TRUE(selected);
  state = std::make_shared<CodingState>(tmp / "config");
  auto reference = stored(*state, owner);
  ASSERT_TRUE(reference && *reference);
  const Json remembered = remembered_status(**reference);
  // The 4 files are package.json, index.js, test.js and src/lib/deep/util.js; node_modules is the
  // one excluded entry.
  EXPECT_EQ(remembered, (Json{{"token", nullptr},
                              {"projectPath", (*selected)["projectPath"]},
                              {"workspacePath", nullptr},
                              {"needsSelection", true},
                              {"fileCount", 4},
                              {"excludedCount", 1},
                              {"check", nullptr},
                              {"preview", nullptr}}));
  EXPECT_FALSE(*stored(*state, other));
}

TEST_F(References, AMalformedFileIsReplacedByTheNextCopy) {
  // Under umask 022 new folders get 0755, so the chmod calls bring them to 0700, the mode that
  // references has when the code creates it.
  fs::create_directories(state->root() / "references");
  ::chmod(state->root().c_str(), 0700);
  ::chmod((state->root() / "references").c_str(), 0700);
  write_file(file_of(owner), "{\"version\":1}", 0600);
  auto r = select_project(c_project(), owner);
  ASSERT_TRUE(r) << r.error().text();
  auto reference = stored(*state, owner);
  ASSERT_TRUE(reference && *reference);
  EXPECT_EQ((*reference)->token, (*r)["token"]);

  fs::remove(file_of(owner));
  fs::create_directory(file_of(owner));
  // A fresh state has no live workspace, so this select has to deal with the reference path, where
  // a folder now stands. Unlike the malformed file above, it is not replaced.
  state = std::make_shared<CodingState>(tmp / "config");
  auto blocked = select_project(c_project(), owner);
  ASSERT_FALSE(blocked) << "a folder in its place keeps stopping selection";
  EXPECT_EQ(blocked.error().message, "Coding reference is not a regular file");
}

}  // namespace
}  // namespace velmar::coding::testing

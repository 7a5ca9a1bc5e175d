// The file commands end to end through the dispatcher, on real folders with
// a real grant registry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "fs/authorize.hpp"
#include "fs/directory_listing.hpp"
#include "fs/file_fixture.hpp"
#include "fs/revision.hpp"
#include "sandbox/unprivileged.hpp"
#include "support/utf8.hpp"
#include "support/json_text.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Error objects carry no key order.
nlohmann::json unordered(const Json& j) { return nlohmann::json::parse(j.dump()); }

// The nodes the bridge script makes of a packed listing: the items after
// `at`, each entry's name then its kind and token ("" for none), a folder's
// then its own list, each list ended by an empty item.
Json unpacked_nodes(const std::string& prefix, const std::vector<std::string>& items, std::size_t& at) {
  Json nodes = Json::array();
  while (at < items.size() && !items[at].empty()) {
    const std::string name = items.at(at);
    const std::string kind = items.at(at + 1);
    at += 2;
    Json node = {{"name", name}, {"path", prefix + name}};
    const bool folder = kind.starts_with('d');
    node["type"] = folder ? "folder" : "file";
    if (folder) node["children"] = unpacked_nodes(prefix + name + "/", items, at);
    if (kind.size() > 1) node["entryToken"] = kind.substr(1);
    nodes.push_back(std::move(node));
  }
  ++at;
  return nodes;
}

Json unpacked_nodes(const std::string& packed) {
  std::vector<std::string> items;
  for (std::size_t from = 0, end; (end = packed.find('/', from)) != std::string::npos; from = end + 1)
    items.push_back(packed.substr(from, end - from));
  std::size_t at = std::stoul(items.at(0)) + 1;
  std::string prefix;
  for (std::size_t i = 1; i < at; ++i) prefix += items.at(i) + "/";
  Json nodes = unpacked_nodes(prefix, items, at);
  EXPECT_EQ(at, items.size()) << "items after the top folder's list";
  return nodes;
}

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = world.load();
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, world.granted()).ok());
    ctx.states().manage(registry);
    root = fs::canonical(world.granted());
  }

  catalogue::Answer call(const std::string& name, Json payload) { return commands.call(ctx, name, std::move(payload)); }
  Json ok(const std::string& name, Json payload) {
    auto a = call(name, payload);
    EXPECT_TRUE(a.ok()) << name << " " << payload.dump() << " -> " << a.error().dump();
    return a.ok() ? *a : Json();
  }
  Json err(const std::string& name, Json payload) {
    auto a = call(name, payload);
    EXPECT_FALSE(a.ok()) << name << " " << payload.dump();
    return a.ok() ? Json() : a.error();
  }
  // The listing as a context that takes the packed form receives it,
  // unpacked as the bridge script does.
  Json unpacked_listing(Json payload) {
    struct PackedContext : test::RunningContext {
      bool takes_packed_listings() const override { return true; }
    } packed_ctx;
    packed_ctx.states().manage(registry);
    auto a = commands.call(packed_ctx, "read_directory_v2", payload);
    EXPECT_TRUE(a.ok()) << payload.dump();
    const std::string* packed = a.ok() ? packed_listing_of(*a) : nullptr;
    EXPECT_NE(packed, nullptr);
    if (!packed) return Json();
    return unpacked_nodes(*packed);
  }

  test::FileWorld world;
  std::shared_ptr<GrantRegistry> registry;
  fs::path root;
  test::Commands commands;
  test::RunningContext ctx;  // last: its runtime stops first
};

TEST_F(FileCommands, SaveUnderPreconditionsAndSeeOutsideChanges) {
  auto p = (root / "n.md").string();
  auto created = ok("write_text_file_with_revision", {{"path", p}, {"contents", "one"}, {"precondition", {{"kind", "absent"}}}});
  auto read = ok("read_text_file_with_revision", {{"path", p}});
  EXPECT_EQ(read, Json({{"text", "one"}, {"revision", revision_for_bytes("one")}}));
  EXPECT_EQ(created["revision"], read["revision"]);

  auto saved = ok("write_text_file_with_revision",
                  {{"path", p}, {"contents", "two"}, {"precondition", {{"kind", "match"}, {"revision", read["revision"]}}}});
  write_file(p, "outside");
  auto conflict = err("write_text_file_with_revision",
                      {{"path", p}, {"contents", "three"}, {"precondition", {{"kind", "match"}, {"revision", saved["revision"]}}}});
  EXPECT_EQ(unordered(conflict), unordered({{"code", "revision_conflict"}, {"path", p}, {"currentRevision", revision_for_bytes("outside")}}));
  EXPECT_EQ(read_file(p), "outside");

  auto exists = err("create_text_file_exclusive", {{"path", p}, {"contents", "x"}});
  EXPECT_EQ(exists["code"], "revision_conflict");
  EXPECT_EQ(exists["currentRevision"], revision_for_bytes("outside"));
  auto no_folder = err("create_text_file_exclusive", {{"path", (root / "missing" / "n.md").string()}, {"contents", "x"}});
  EXPECT_EQ(no_folder["operation"], "Resolve destination directory");
  EXPECT_EQ(no_folder["path"], (root / "missing").string());
  EXPECT_EQ(err("write_text_file_with_revision", {{"path", (root / "a.mdlock").string()}, {"contents", "x"}, {"precondition", {{"kind", "absent"}}}})["code"], "locked");
  EXPECT_EQ(err("write_text_file_with_revision", {{"path", p}, {"contents", "x"}, {"precondition", {{"kind", "Absent"}}}}),
            Json("invalid args `precondition` for command `write_text_file_with_revision`: unknown variant `Absent`, expected `absent` or `match`"));
  EXPECT_EQ(err("read_text_file_with_revision", {{"path", (root / "nope.md").string()}})["code"], "not_found");
  EXPECT_EQ(err("read_text_file_with_revision", {{"path", "rel.md"}})["message"], "Path must be absolute");
}

// The revision alone is the read's own, for every file the read answers,
// and every file the read refuses is refused with the same error.
TEST_F(FileCommands, RevisionAloneIsTheReadsRevisionAndRefusals) {
  write_file(root / "target.md", "t");
  fs::create_symlink(root / "target.md", root / "link.md");
  write_file(world.outside() / "secret.md", "s");
  fs::create_symlink(world.outside() / "secret.md", root / "escape.md");
  fs::create_directories(root / "folder.md");
  struct Case {
    const char* name;
    std::optional<std::string> bytes;
    bool read_ok;
  };
  const Case cases[] = {
      {"empty.md", std::string(), true},
      {"utf8.md", std::string("caf\xc3\xa9 \xe2\x80\x94 line\n"), true},
      {"bad.md", std::string("ok \xff\xfe", 5), false},
      {"stored.mdlock", std::string("-----BEGIN AGE ENCRYPTED FILE-----\nYWJj\n"), true},
      {"link.md", std::nullopt, true},
      {"escape.md", std::nullopt, false},
      {"folder.md", std::nullopt, false},
      {"missing.md", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto p = (root / c.name).string();
    if (c.bytes) write_file(p, *c.bytes);
    auto read = call("read_text_file_with_revision", {{"path", p}});
    auto revision = call("read_text_file_revision", {{"path", p}});
    ASSERT_EQ(read.ok(), c.read_ok) << c.name;
    ASSERT_EQ(revision.ok(), c.read_ok) << c.name;
    if (c.read_ok) {
      EXPECT_EQ(*revision, Json({{"revision", (*read)["revision"]}})) << c.name;
      if (c.bytes) EXPECT_EQ((*revision)["revision"], revision_for_bytes(*c.bytes)) << c.name;
    } else {
      EXPECT_EQ(unordered(revision.error()), unordered(read.error())) << c.name;
    }
  }
  EXPECT_EQ(call("read_text_file_revision", {{"path", (root / "missing.md").string()}}).error()["code"], "not_found");
  EXPECT_EQ(call("read_text_file_revision", {{"path", (root / "escape.md").string()}}).error()["code"], "access_denied");
}

// A save that sends only its changed stretch writes the whole new text,
// and only over the bytes the page last saw.
TEST_F(FileCommands, SaveOnlyTheChangedStretch) {
  auto p = (root / "n.md").string();
  const std::string base = "# T\u00e9tle\n\nSome words.\n";
  auto saved = ok("write_text_file_with_revision", {{"path", p}, {"contents", base}, {"precondition", {{"kind", "absent"}}}});
  auto patch = [&](const Json& revision, std::uint64_t length, std::uint64_t from, std::uint64_t to, const std::string& insert) {
    return Json{{"path", p}, {"revision", revision}, {"baseLength", length}, {"from", from}, {"to", to}, {"insert", insert}};
  };
  // "# Tétle\n\nSome words.\n" is 21 units; "words" starts at 14.
  auto patched = ok("patch_text_file_with_revision", patch(saved["revision"], 21, 14, 19, "text"));
  EXPECT_EQ(read_file(p), "# T\u00e9tle\n\nSome text.\n");
  EXPECT_EQ(patched["revision"], revision_for_bytes(read_file(p)));
  EXPECT_EQ(patched["entryToken"], *entry_token(fs::path(p)));

  // Against an old revision, a text of another length or a stretch out of
  // place, nothing is written.
  auto stale = err("patch_text_file_with_revision", patch(saved["revision"], 21, 0, 0, "x"));
  EXPECT_EQ(unordered(stale), unordered({{"code", "revision_conflict"}, {"path", p}, {"currentRevision", patched["revision"]}}));
  EXPECT_EQ(err("patch_text_file_with_revision", patch(patched["revision"], 21, 0, 0, "x"))["code"], "invalid_argument");
  EXPECT_EQ(err("patch_text_file_with_revision", patch(patched["revision"], 20, 5, 30, "x"))["code"], "invalid_argument");
  EXPECT_EQ(read_file(p), "# T\u00e9tle\n\nSome text.\n");

  // Another program's change is a conflict with its revision, bytes that
  // are not text too, as a whole save answers.
  for (const std::string outside : {std::string("outside"), std::string("\xff\xfe not text", 11)}) {
    write_file(p, outside);
    EXPECT_EQ(unordered(err("patch_text_file_with_revision", patch(patched["revision"], 20, 0, 0, "x"))),
              unordered({{"code", "revision_conflict"}, {"path", p}, {"currentRevision", revision_for_bytes(outside)}}));
    EXPECT_EQ(read_file(p), outside);
  }
  fs::remove(p);
  auto gone = err("patch_text_file_with_revision", patch(revision_for_bytes("outside"), 7, 0, 0, "x"));
  EXPECT_EQ(gone["code"], "revision_conflict");
  EXPECT_TRUE(gone.contains("currentRevision") && gone["currentRevision"].is_null()) << gone.dump();
  EXPECT_FALSE(fs::exists(p));

  write_file(root / "secret.mdlock", "stored text");
  EXPECT_EQ(err("patch_text_file_with_revision",
                {{"path", (root / "secret.mdlock").string()}, {"revision", revision_for_bytes("stored text")}, {"baseLength", 11},
                 {"from", 0}, {"to", 0}, {"insert", "plain "}})["code"],
            "locked");
  EXPECT_EQ(read_file(root / "secret.mdlock"), "stored text");
}

// A changed-stretch save of a locked file is refused as a whole save is,
// before its bytes are read: a stale revision, a missing file or bytes that
// are not text never answer with the ciphertext's revision or another error.
TEST_F(FileCommands, ChangedStretchSaveOfALockedFileIsRefusedFirst) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    std::string revision;
  };
  const std::vector<Case> cases = {
      {"matching revision", "stored text", revision_for_bytes("stored text")},
      {"stale revision", "stored text", revision_for_bytes("older text")},
      {"no file", std::nullopt, revision_for_bytes("stored text")},
      {"bytes that are not text", std::string("\xff\xfe cipher", 9), revision_for_bytes("stored text")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = root / "secret.mdlock";
    fs::remove(p);
    if (c.bytes) write_file(p, *c.bytes);
    auto refused = err("patch_text_file_with_revision", {{"path", p.string()}, {"revision", c.revision}, {"baseLength", 11},
                                                        {"from", 0}, {"to", 0}, {"insert", "plain "}});
    EXPECT_EQ(refused["code"], "locked") << refused.dump();
    EXPECT_FALSE(refused.contains("currentRevision")) << refused.dump();
    if (c.bytes) EXPECT_EQ(read_file(p), *c.bytes);
    else EXPECT_FALSE(fs::exists(p));
  }
}

TEST_F(FileCommands, LinksAreJudgedAndWrittenAtTheirTargets) {
  write_file(root / "target.md", "t");
  fs::create_symlink(root / "target.md", root / "link.md");
  write_file(world.outside() / "secret.md", "s");
  fs::create_symlink(world.outside() / "secret.md", root / "escape.md");

  EXPECT_EQ(ok("read_text_file_with_revision", {{"path", (root / "link.md").string()}})["text"], "t");
  ok("write_text_file_with_revision", {{"path", (root / "link.md").string()}, {"contents", "new"}, {"precondition", {{"kind", "match"}, {"revision", revision_for_bytes("t")}}}});
  EXPECT_TRUE(fs::is_symlink(root / "link.md"));
  EXPECT_EQ(read_file(root / "target.md"), "new");
  auto denied = err("read_text_file_with_revision", {{"path", (root / "escape.md").string()}});
  EXPECT_EQ(unordered(denied), unordered({{"code", "access_denied"}, {"path", fs::canonical(world.outside() / "secret.md").string()}}));
}

// What a save meets at its path before any byte is written: a dangling
// link is not followed into a new file, a locked file is read like any text
// but never saved as text, a folder is not a text file.
TEST_F(FileCommands, SavesAndReadsOfEntriesThatAreNotPlainTexts) {
  fs::create_symlink(root / "nowhere.md", root / "dangling.md");
  const std::string dangling = (root / "dangling.md").string();
  for (const Json& pre : {Json{{"kind", "absent"}}, Json{{"kind", "match"}, {"revision", revision_for_bytes("")}}}) {
    auto refused = err("write_text_file_with_revision", {{"path", dangling}, {"contents", "x"}, {"precondition", pre}});
    EXPECT_EQ(refused["operation"], "Open file") << pre.dump();
  }
  EXPECT_EQ(err("create_text_file_exclusive", {{"path", dangling}, {"contents", "x"}})["operation"], "Open file");
  EXPECT_FALSE(fs::exists(root / "nowhere.md"));
  EXPECT_TRUE(fs::is_symlink(root / "dangling.md"));

  write_file(root / "secret.mdlock", "stored text");
  EXPECT_EQ(ok("read_text_file_with_revision", {{"path", (root / "secret.mdlock").string()}})["text"], "stored text");
  auto locked = err("write_text_file_with_revision", {{"path", (root / "secret.mdlock").string()}, {"contents", "plain"},
                                                     {"precondition", {{"kind", "match"}, {"revision", revision_for_bytes("stored text")}}}});
  EXPECT_EQ(locked["code"], "locked");
  EXPECT_EQ(read_file(root / "secret.mdlock"), "stored text");

  auto missing = err("write_text_file_with_revision", {{"path", (root / "gone.md").string()}, {"contents", "x"},
                                                      {"precondition", {{"kind", "match"}, {"revision", revision_for_bytes("x")}}}});
  EXPECT_EQ(missing["code"], "revision_conflict");
  EXPECT_TRUE(missing.contains("currentRevision") && missing["currentRevision"].is_null()) << missing.dump();
  EXPECT_FALSE(fs::exists(root / "gone.md"));

  fs::create_directories(root / "folder.md");
  EXPECT_EQ(err("read_text_file_with_revision", {{"path", (root / "folder.md").string()}})["message"], "Path is not a regular file");
}

struct RoleCase {
  const char* name;
  GrantRole role;
  bool read, create;
};
class AuthorizationByRole : public ::testing::TestWithParam<RoleCase> {};

TEST_P(AuthorizationByRole, ReadAndCreate) {
  test::FileWorld w;
  auto registry = w.load();
  auto dir = fs::canonical(w.outside());
  write_file(dir / "f.md", "x");
  ASSERT_TRUE(registry->grant_trusted_selection(GetParam().role, dir).ok());
  test::RunningContext ctx;
  ctx.states().manage(registry);
  test::Commands commands;
  EXPECT_EQ(commands.call(ctx, "read_text_file_with_revision", {{"path", (dir / "f.md").string()}}).ok(), GetParam().read);
  auto created = commands.call(ctx, "create_text_file_exclusive", {{"path", (dir / "g.md").string()}, {"contents", "y"}});
  EXPECT_EQ(created.ok(), GetParam().create);
  if (!created.ok()) {
    EXPECT_EQ(created.error()["code"], "access_denied");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AuthorizationByRole,
                         ::testing::Values(RoleCase{"workspace", GrantRole::Workspace, true, true},
                                           RoleCase{"home", GrantRole::Home, true, true},
                                           RoleCase{"backup", GrantRole::BackupDestination, false, true},
                                           RoleCase{"local_resource", GrantRole::LocalResource, false, false},
                                           RoleCase{"transfer", GrantRole::TransferDestination, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The grant file keeps its paths as written, and a path there may be
// spelled with "." components or repeated separators: the folder a command works
// in is still the one its path names, never a neighbour of another length.
TEST(AuthorizationBeneathTheRoot, GrantsSpelledOtherwiseReachTheNamedFolder) {
  for (const char* tail : {"/.", "//", "/./", "/.//."}) {
    test::FileWorld w;
    auto root = fs::canonical(w.granted());
    fs::create_directories(root / "aab");
    fs::create_directories(root / "ab");
    write_file(root / "aab" / "f.md", "right");
    write_file(root / "ab" / "f.md", "wrong");
    write_file(w.config() / "native-grants.json",
               grants::serialize_grants({GrantRecord{GrantRole::Workspace, root.string() + tail, GrantKind::Directory, "1"}}));
    auto registry = w.load();
    ASSERT_EQ(registry->snapshot()->grants.size(), 1u) << tail;
    test::RunningContext ctx;
    ctx.states().manage(registry);
    test::Commands commands;
    auto read = commands.call(ctx, "read_text_file_with_revision", {{"path", (root / "aab" / "f.md").string()}});
    ASSERT_TRUE(read.ok()) << tail << " " << read.error().dump();
    EXPECT_EQ((*read)["text"], "right") << tail;
    auto created = commands.call(ctx, "create_text_file_exclusive", {{"path", (root / "aab" / "new.md").string()}, {"contents", "y"}});
    EXPECT_TRUE(created.ok()) << tail << " " << created.error().dump();
    EXPECT_TRUE(fs::exists(root / "aab" / "new.md")) << tail;
    EXPECT_FALSE(fs::exists(root / "ab" / "new.md")) << tail;
  }
}

TEST_F(FileCommands, ListingIsSortedFilteredAndTokened) {
  for (auto* d : {"Z", "A", ".git", "Res", "Res/Conversations"}) fs::create_directories(root / d);
  for (auto* f : {"b.md", "a.md", "Zebra.md", ".DS_Store", "A/in.md"}) write_file(root / f, "x");
  write_file(root / "Res" / ".velmar-resources", "velmar-resource-folder/v1\n");
  write_file(root / "chat.md", "\xEF\xBB\xBF# Conversation\r\n\r\n<!-- velmar-conversation/v1 -->\r\n");
  write_file(root / "front.md", "---\nvelmarConversation: true\n---\n");
  fs::create_symlink(root / "a.md", root / "link.md");
  fs::create_symlink(root / "A", root / "linkdir");

  auto names = [](const Json& list) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n["name"]);
    return out;
  };
  auto plain = ok("read_directory_v2", {{"path", root.string()}, {"includeHidden", false}});
  EXPECT_EQ(names(plain), (std::vector<std::string>{"A", "Res", "Z", "Zebra.md", "a.md", "b.md"}));
  EXPECT_EQ(plain[0], Json({{"name", "A"}, {"path", (root / "A").string()}, {"type", "folder"},
                            {"children", Json::array({{{"name", "in.md"}, {"path", (root / "A" / "in.md").string()}, {"type", "file"}, {"entryToken", *entry_token(root / "A" / "in.md")}}})},
                            {"entryToken", *entry_token(root / "A")}}));
  EXPECT_TRUE(plain[1]["children"].empty());  // the Conversations folder is left out
  EXPECT_FALSE(plain[3].contains("children"));

  auto hidden = ok("read_directory_v2", {{"path", root.string()}, {"includeHidden", true}});
  EXPECT_EQ(names(hidden), (std::vector<std::string>{".git", "A", "Res", "Z", ".DS_Store", "Zebra.md", "a.md", "b.md", "chat.md", "front.md"}));
  EXPECT_EQ(err("read_directory_v2", {{"path", (root / "a.md").string()}, {"includeHidden", false}})["message"], "Path is not a directory");
  EXPECT_EQ(ok("read_directory_v2", {{"path", (root / "Z").string()}, {"includeHidden", false}}), Json::array());
}

// The answer's exact text, which the page and stored answers rely on: key
// order, the folder-first sort by bytes, and names that need escapes.
TEST_F(FileCommands, ListingAnswerTextIsExact) {
  const std::string ctl = std::string("\x01") + "ctl.md";
  fs::create_directories(root / "sub dir");
  for (const auto& f : {"quote\"d.md", "back\\slash.md", "tab\t.md", "new\nline.md", "del\x7f.md",
                        "\xC3\xA9t\xC3\xA9.md", "sub dir/in.md"})
    write_file(root / f, "x");
  write_file(root / ctl, "x");
  fs::create_directories(root / "empty");
  const std::string r = root.string();
  auto token = [&](const std::string& on_disk) { return *entry_token(root / on_disk); };
  // `name` and `path` as the JSON text spells them.
  auto file = [&](const std::string& name, const std::string& path, const std::string& on_disk) {
    return "{\"name\":\"" + name + "\",\"path\":\"" + r + "/" + path + "\",\"type\":\"file\",\"entryToken\":\"" +
           token(on_disk) + "\"}";
  };
  auto same = [&](const std::string& spelt, const std::string& on_disk) { return file(spelt, spelt, on_disk); };
  const std::string expected =
      "[{\"name\":\"empty\",\"path\":\"" + r + "/empty\",\"type\":\"folder\",\"children\":[],\"entryToken\":\"" +
      token("empty") + "\"},{\"name\":\"sub dir\",\"path\":\"" + r + "/sub dir\",\"type\":\"folder\",\"children\":[" +
      file("in.md", "sub dir/in.md", "sub dir/in.md") + "],\"entryToken\":\"" + token("sub dir") + "\"}," +
      same("\\u0001ctl.md", ctl) + "," + same("back\\\\slash.md", "back\\slash.md") + "," +
      same("del\x7f.md", "del\x7f.md") + "," + same("new\\nline.md", "new\nline.md") + "," +
      same("quote\\\"d.md", "quote\"d.md") + "," + same("tab\\t.md", "tab\t.md") + "," +
      same("\xC3\xA9t\xC3\xA9.md", "\xC3\xA9t\xC3\xA9.md") + "]";
  EXPECT_EQ(ok("read_directory_v2", {{"path", r}, {"includeHidden", false}}).dump(), expected);
  EXPECT_EQ(unpacked_listing({{"path", r}, {"includeHidden", false}}).dump(), expected);
}

// A listing large enough to share its entries' details among threads
// keeps every token and leaves out every conversation, and its packed form
// holds exactly the value.
TEST_F(FileCommands, LargeListingsKeepEveryDetail) {
  const std::string conversation = "# Conversation\n\n<!-- velmar-conversation/v1 -->\n";
  std::set<std::string> expected;
  for (int d = 0; d < 6; ++d) {
    fs::path folder = root / ("folder " + std::to_string(d)) / "inner";
    fs::create_directories(folder);
    for (int f = 0; f < 400; ++f) {
      const fs::path file = folder / ("note " + std::to_string(f) + ".md");
      const bool chat = f % 5 == 0;
      write_file(file, chat ? conversation : "# note " + std::to_string(f) + "\n" + std::string(40, 'x'));
      if (!chat) expected.insert(file.string());
    }
  }
  const Json payload = {{"path", root.string()}, {"includeHidden", false}};
  const Json value = ok("read_directory_v2", payload);
  std::set<std::string> listed;
  std::function<void(const Json&)> visit = [&](const Json& nodes) {
    for (const auto& n : nodes) {
      const std::string path = n["path"];
      EXPECT_EQ(n["entryToken"], *entry_token(path)) << path;
      if (n.contains("children")) visit(n["children"]);
      else listed.insert(path);
    }
  };
  visit(value);
  EXPECT_EQ(listed, expected);

  EXPECT_EQ(unpacked_listing(payload).dump(), value.dump());
}

// The listing of `folder` as a reader in order finds it with lstat: no
// links, no names that are not UTF-8, hidden names only when asked for,
// folders first and then by bytes, every entry with its token.
Json listing_in_order(const fs::path& folder, bool hidden) {
  std::vector<std::pair<std::string, bool>> entries;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().native();
    struct stat st{};
    if (::lstat(e.path().c_str(), &st) != 0 || S_ISLNK(st.st_mode) || !is_valid_utf8(name)) continue;
    if (!hidden && name.starts_with('.')) continue;
    entries.emplace_back(name, S_ISDIR(st.st_mode));
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second : a.first < b.first;
  });
  Json nodes = Json::array();
  for (const auto& [name, is_folder] : entries) {
    const fs::path path = folder / name;
    Json node = Json::object();
    node["name"] = name;
    node["path"] = path.string();
    node["type"] = is_folder ? "folder" : "file";
    if (is_folder) node["children"] = listing_in_order(path, hidden);
    node["entryToken"] = *entry_token(path);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

// A tree large enough to be shared among helper threads, with links that
// lead to files, folders and nowhere, hidden files and folders, and names
// with odd bytes: both answer forms hold what a reader in order finds. A
// folder that cannot be read fails the listing, naming that folder.
TEST_F(FileCommands, ListingsHoldWhatAReaderInOrderFinds) {
  const std::vector<std::string> odd = {"quote\"d.md", "tab\t.md", "new\nline.md", std::string("\x01") + "ctl.md",
                                        "\xC3\xA9t\xC3\xA9.md", "\xF0\x9F\x98\x80.md", "bad-\xFF\xFE.md", "half-\xC3"};
  for (int d = 0; d < 6; ++d) {
    const fs::path folder = root / ("folder " + std::to_string(d));
    fs::create_directories(folder / ".hidden folder" / "inside");
    write_file(folder / ".hidden folder" / "inside" / "x.md", "x");
    for (int f = 0; f < 60; ++f) write_file(folder / ("note " + std::to_string(f) + ".md"), "# " + std::to_string(f));
    for (const auto& name : odd) write_file(folder / name, "x");
    fs::create_directories(folder / "\xC3\xA9 sub" / "deeper");
    fs::create_directories(folder / "undecodable \xFF" / "below");
    write_file(folder / "undecodable \xFF" / "below" / "y.md", "y");
    write_file(folder / ".DS_Store", "");
    fs::create_symlink(folder / "note 1.md", folder / "link.md");
    fs::create_symlink(folder / "\xC3\xA9 sub", folder / "link dir");
    fs::create_symlink(folder / "gone", folder / "dangling.md");
  }
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden names" : "no hidden names");
    const Json payload = {{"path", root.string()}, {"includeHidden", hidden}};
    const std::string expected = listing_in_order(root, hidden).dump();
    EXPECT_EQ(ok("read_directory_v2", payload).dump(), expected);
    EXPECT_EQ(unpacked_listing(payload).dump(), expected);
  }

  // Root reads every folder: the reader is then an ordinary user, in a
  // child of its own.
  const fs::path sealed = root / "folder 3" / "sealed";
  fs::create_directories(sealed);
  write_file(sealed / "x.md", "x");
  fs::permissions(sealed, fs::perms::owner_all);
  for (fs::path p = root; p != world.dir.path().parent_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  const auto answer = test::as_sandbox_user([&]() -> std::string {
    auto resolved = authorize_existing_for_roles(ctx.states(), root, kDocumentRoles);
    if (!resolved) return "unauthorized " + resolved.error().text();
    auto listed = read_directory_tree_packed(*resolved, false);
    return listed ? "listed" : listed.error().to_json().dump();
  });
  ASSERT_TRUE(answer.has_value());
  const nlohmann::json failure = nlohmann::json::parse(*answer, nullptr, false);
  ASSERT_TRUE(failure.is_object()) << *answer;
  EXPECT_EQ(failure["code"], "io_error");
  EXPECT_EQ(failure["operation"], "Read directory");
  EXPECT_EQ(failure["path"], sealed.string());
}

// The listing remembers which files are conversations; an edit in place that
// keeps the size and puts the modification time back must still be seen.
TEST_F(FileCommands, ListingSeesConversationEditsInPlace) {
  const std::string conversation = "# Conversation\n\n<!-- velmar-conversation/v1 -->\n";
  const std::string plain = std::string(conversation.size() - 1, 'x') + "\n";
  struct Case {
    const char* name;
    std::string before, after;
    bool listed_after;
  };
  for (const Case& c : {Case{"becomes.md", plain, conversation, false}, Case{"stops.md", conversation, plain, true}}) {
    SCOPED_TRACE(c.name);
    fs::path file = root / c.name;
    write_file(file, c.before);
    auto listed = [&] {
      for (const auto& n : ok("read_directory_v2", {{"path", root.string()}, {"includeHidden", false}}))
        if (n["name"] == c.name) return true;
      return false;
    };
    EXPECT_EQ(listed(), !c.listed_after);
    struct stat before{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    write_file(file, c.after);  // truncates in place: same inode, same size
    timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(listed(), c.listed_after);
    fs::remove(file);
  }
  // The shortest text that marks a conversation is left out.
  write_file(root / "short.md", "---\nvelmarConversation:\n---");
  for (const auto& n : ok("read_directory_v2", {{"path", root.string()}, {"includeHidden", false}}))
    EXPECT_NE(n["name"], "short.md");
}

TEST_F(FileCommands, ListingLimitsAreExact) {
  fs::path deep = root / "deep";
  for (int i = 0; i < 64; ++i) deep /= "d";
  fs::create_directories(deep);
  fs::create_directories(deep / ".hidden");
  auto list_deep = [&] { return call("read_directory_v2", {{"path", (root / "deep").string()}, {"includeHidden", false}}); };
  EXPECT_TRUE(list_deep().ok());
  fs::create_directory(deep / "one-more");
  auto too_deep = list_deep();
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(unordered(too_deep.error()), unordered({{"code", "limit_reached"}, {"limit", "directory depth exceeds 64 levels"}}));

  // 100,000 entries list; one more (even a hidden one) does not.
  fs::path wide = root / "wide";
  fs::create_directory(wide);
  for (int i = 0; i < 100000; ++i) {
    int fd = ::open((wide / std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ::close(fd);
  }
  auto all = call("read_directory_v2", {{"path", wide.string()}, {"includeHidden", false}});
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 100000u);
  write_file(wide / ".extra", "");
  EXPECT_EQ(call("read_directory_v2", {{"path", wide.string()}, {"includeHidden", false}}).error()["limit"],
            "directory traversal exceeds 100000 entries");

  // Entries count over the whole tree, however its folders are shared out
  // among threads: 100,000 across two folders list, one more does not.
  fs::remove(wide / ".extra");
  fs::create_directory(wide / "sub");
  fs::rename(wide / "0", wide / "sub" / "0");
  fs::remove(wide / "1");
  EXPECT_TRUE(call("read_directory_v2", {{"path", wide.string()}, {"includeHidden", false}}).ok());
  write_file(wide / "sub" / "1", "");
  EXPECT_EQ(call("read_directory_v2", {{"path", wide.string()}, {"includeHidden", false}}).error()["limit"],
            "directory traversal exceeds 100000 entries");
  // A limit met deep in a large tree is the one a reader in order meets.
  fs::remove(wide / "sub" / "1");
  fs::path chain = wide / "sub";
  for (int i = 0; i < 64; ++i) chain /= "d";
  fs::create_directories(chain);
  for (int i = 0; i < 64; ++i) fs::remove(wide / std::to_string(100 + i));
  auto deep_in_wide = call("read_directory_v2", {{"path", wide.string()}, {"includeHidden", false}});
  ASSERT_FALSE(deep_in_wide.ok());
  EXPECT_EQ(deep_in_wide.error()["limit"], "directory depth exceeds 64 levels");
}

TEST_F(FileCommands, CreateRenameAndMoveEntries) {
  EXPECT_TRUE(ok("create_directory_v2", {{"path", (root / "new").string()}}).is_null());
  EXPECT_EQ(err("create_directory_v2", {{"path", (root / "new").string()}})["operation"], "Create directory");
  EXPECT_EQ(err("create_directory_v2", {{"path", (root / "x" / "y").string()}})["operation"], "Resolve destination directory");

  write_file(root / "Note.md", "n");
  for (const char* bad : {"a/b", "", ".", "..", "a\\b"})
    EXPECT_EQ(err("rename_entry_v2", {{"path", (root / "Note.md").string()}, {"newName", bad}})["message"],
              "Rename target must be one valid path component")
        << bad;

  auto token = *entry_token(root / "Note.md");
  write_file(root / "Note.md", "changed");
  auto stale = err("rename_entry_v2", {{"path", (root / "Note.md").string()}, {"newName", "note.md"}, {"expectedEntryToken", token}});
  EXPECT_EQ(stale["code"], "revision_conflict");
  EXPECT_EQ(stale["currentRevision"], *entry_token(root / "Note.md"));
  auto renamed = ok("rename_entry_v2", {{"path", (root / "Note.md").string()}, {"newName", "note.md"}, {"expectedEntryToken", nullptr}});
  EXPECT_EQ(renamed["newPath"], (root / "note.md").string());
  EXPECT_EQ(renamed["entryToken"], *entry_token(root / "note.md"));

  write_file(root / "other.md", "o");
  EXPECT_EQ(err("rename_entry_v2", {{"path", (root / "note.md").string()}, {"newName", "other.md"}})["code"], "already_exists");
  auto outside = err("move_entry_v2", {{"path", (root / "note.md").string()}, {"destinationPath", (world.outside() / "note.md").string()}});
  EXPECT_EQ(outside["code"], "access_denied");
  EXPECT_TRUE(fs::exists(root / "note.md"));
  ok("move_entry_v2", {{"path", (root / "note.md").string()}, {"destinationPath", (root / "new" / "note.md").string()}});
  EXPECT_EQ(read_file(root / "new" / "note.md"), "changed");
}

// Only the named entry moves: a document's resource folder keeps the old
// document's name, whether the document is renamed or moved.
TEST_F(FileCommands, RenamesAndMovesLeaveTheResourceFolder) {
  fs::create_directories(root / "Doc" / "Conversations");
  write_file(root / "Doc" / ".velmar-resources", "velmar-resource-folder/v1\n");
  write_file(root / "Doc" / "photo.png", "png");
  write_file(root / "Doc.md", "d");
  fs::create_directories(root / "elsewhere");
  ok("rename_entry_v2", {{"path", (root / "Doc.md").string()}, {"newName", "Renamed.md"}});
  ok("move_entry_v2", {{"path", (root / "Renamed.md").string()}, {"destinationPath", (root / "elsewhere" / "Doc.md").string()}});
  EXPECT_EQ(test::names_in(root), (std::vector<std::string>{"Doc", "elsewhere"}));
  EXPECT_EQ(test::names_in(root / "Doc"), (std::vector<std::string>{".velmar-resources", "Conversations", "photo.png"}));
  EXPECT_EQ(test::names_in(root / "elsewhere"), std::vector<std::string>{"Doc.md"});
  // Asked for hidden entries, the listing shows the folder whole.
  auto listed = ok("read_directory_v2", {{"path", root.string()}, {"includeHidden", true}});
  ASSERT_EQ(listed[0]["name"], "Doc");
  std::vector<std::string> inside;
  for (const auto& n : listed[0]["children"]) inside.push_back(n["name"]);
  EXPECT_EQ(inside, (std::vector<std::string>{"Conversations", ".velmar-resources", "photo.png"}));
}

// The new name goes into the folder that holds the entry, however the
// entry's path is spelt; the parent is read by components.
TEST_F(FileCommands, RenameInPlaceStaysInTheEntrysFolder) {
  for (const char* spelt : {"folder/", "folder//", "folder/."}) {
    SCOPED_TRACE(spelt);
    fs::create_directories(root / "folder");
    write_file(root / "folder" / "in.md", "x");
    auto renamed = ok("rename_entry_v2", {{"path", (root / spelt).string()}, {"newName", "renamed"}});
    EXPECT_EQ(renamed["newPath"], (root / "renamed").string());
    EXPECT_EQ(read_file(root / "renamed" / "in.md"), "x");
    fs::remove_all(root / "renamed");
  }
  EXPECT_EQ(err("rename_entry_v2", {{"path", "/"}, {"newName", "x"}})["message"], "Rename source has no parent directory");
}

// An existing target whose folder vanishes between the target's check and
// the folder's resolution: the failure names the rename's folder, as every
// other failure of that step does.
TEST_F(FileCommands, ATargetFolderGoneMidRenameIsTheRenameDirectory) {
  write_file(root / "source.md", "s");
  fs::create_directories(root / "p");
  write_file(root / "p" / "x.md", "x");
  std::atomic<bool> stop{false};
  std::thread toggler([&] {
    while (!stop) {
      ::rename((root / "p").c_str(), (root / "q").c_str());
      ::rename((root / "q").c_str(), (root / "p").c_str());
    }
  });
  // The race is met within a few hundred tries; the bound only ends a run
  // that never meets it.
  bool seen = false;
  for (int i = 0; i < 20000 && !seen; ++i) {
    auto a = call("move_entry_v2", {{"path", (root / "source.md").string()}, {"destinationPath", (root / "p" / "x.md").string()}});
    ASSERT_FALSE(a.ok());
    seen = a.error().value("operation", "") == "Resolve rename directory";
    if (seen) {
      EXPECT_EQ(a.error()["path"], (root / "p").string());
    }
  }
  stop = true;
  toggler.join();
  EXPECT_TRUE(seen) << "no move met the folder gone after its target was checked";
  EXPECT_EQ(read_file(root / "source.md"), "s");
}

// `bad\xff.md` has a lossy form that is the name of another file: listing it
// under that path would make every later command act on the other file.
TEST_F(FileCommands, NamesThatAreNotUtf8AreNeitherListedNorReached) {
  const std::string replacement = "bad\xEF\xBF\xBD.md";
  write_file(root / "bad\xff.md", "raw bytes");
  write_file(root / replacement, "replacement");
  fs::create_directories(root / "dir\xfe");
  write_file(root / "dir\xfe" / "in.md", "x");
  fs::create_symlink(root / "bad\xff.md", root / "link.md");

  auto listed = ok("read_directory_v2", {{"path", root.string()}, {"includeHidden", true}});
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["path"], (root / replacement).string());
  EXPECT_EQ(ok("read_text_file_with_revision", {{"path", (root / replacement).string()}})["text"], "replacement");
  // A link whose target has such a name is refused, not read.
  EXPECT_EQ(err("read_text_file_with_revision", {{"path", (root / "link.md").string()}})["message"], "Path must be valid UTF-8");
  EXPECT_EQ(read_file(root / "bad\xff.md"), "raw bytes");
}

// Outside the grants, path_exists_v2 says the same whether or not anything
// is there, down to a missing folder on the way.
TEST_F(FileCommands, PathExistsAnswersAlikeOutsideTheGrants) {
  const auto outside = fs::canonical(world.outside());
  write_file(outside / "there.md", "x");
  for (const fs::path& p : {outside / "there.md", outside / "absent.md", outside / "no" / "such.md", outside})
    EXPECT_EQ(unordered(err("path_exists_v2", {{"path", p.string()}})), unordered({{"code", "access_denied"}, {"path", p.string()}}))
        << p;
}

// Only what is known to be gone is named: the deepest folder that exists lies
// inside a root that is there and was read. A root that is not there (a
// drive not mounted), a folder on the way that is a file or cannot be read,
// a link, or a path outside the grants never counts.
TEST_F(FileCommands, GonePathsAreOnlyThoseKnownToBeGone) {
  write_file(root / "kept.md", "x");
  fs::create_symlink(root / "nowhere.md", root / "link.md");
  fs::create_directories(root / "sealed");
  const fs::path drive = world.dir / "drive";
  fs::create_directories(drive / "Library");
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, drive / "Library").ok());
  fs::rename(drive / "Library", drive / "Unplugged");
  const auto outside = fs::canonical(world.outside());

  const std::vector<std::pair<fs::path, bool>> cases = {
      {root / "deleted.md", true},
      {root / "deleted folder" / "deep" / "x.md", true},
      {root / "kept.md", false},
      {root / "link.md", false},
      {root / "kept.md" / "x.md", false},
      {drive / "Library" / "x.md", false},
      {outside / "absent.md", false},
      {"relative.md", false},
  };
  Json paths = Json::array(), expected = Json::array();
  for (const auto& [path, gone] : cases) {
    paths.push_back(path.string());
    if (gone) expected.push_back(path.string());
  }
  EXPECT_EQ(ok("find_gone_paths_v1", {{"paths", paths}}), expected);

  // A folder that cannot be read says nothing of what it holds (root reads every folder).
  if (::geteuid() != 0) {
    fs::permissions(root / "sealed", fs::perms::none);
    EXPECT_EQ(ok("find_gone_paths_v1", {{"paths", {(root / "sealed" / "x.md").string()}}}), Json::array());
    fs::permissions(root / "sealed", fs::perms::owner_all);
  }
  EXPECT_EQ(err("find_gone_paths_v1", {{"paths", std::vector<std::string>(100001, "/x")}})["limit"], "checks are limited to 100000 paths");
}

TEST_F(FileCommands, StatusCommands) {
  write_file(root / "ten.md", "0123456789");
  fs::create_symlink(root / "gone.md", root / "dangling.md");
  EXPECT_EQ(ok("path_exists_v2", {{"path", (root / "ten.md").string()}}), true);
  EXPECT_EQ(ok("path_exists_v2", {{"path", root.string()}}), true);
  EXPECT_EQ(ok("path_exists_v2", {{"path", (root / "none.md").string()}}), false);
  EXPECT_EQ(ok("path_exists_v2", {{"path", (root / "dangling.md").string()}}), false);
  EXPECT_EQ(err("path_exists_v2", {{"path", (root / "no" / "x.md").string()}})["operation"], "Resolve destination directory");

  EXPECT_EQ(ok("file_sizes_v1", {{"paths", {(root / "ten.md").string(), root.string(), (world.outside()).string(), (root / "none").string()}}}),
            Json::parse("[10,null,null,null]"));
  EXPECT_EQ(ok("file_sizes_v1", {{"paths", Json::array()}}), Json::array());
  EXPECT_EQ(err("file_sizes_v1", {{"paths", std::vector<std::string>(100001, "/x")}})["limit"], "sizes are limited to 100000 files");

  // Modified strictly after the instant, to the nanosecond.
  timespec times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root / "ten.md").c_str(), times, 0), 0);
  auto since = [&](Json paths, std::int64_t t) { return call("check_files_modified_since", {{"filePaths", paths}, {"sinceTimestamp", t}}); };
  Json ten = Json::array({(root / "ten.md").string()});
  EXPECT_EQ(*since(ten, 1000), false);
  times[1].tv_nsec = 1;
  ::utimensat(AT_FDCWD, (root / "ten.md").c_str(), times, 0);
  EXPECT_EQ(*since(ten, 1000), true);
  EXPECT_EQ(since(ten, -1).error(), Json("Backup timestamp cannot be negative"));
  EXPECT_EQ(*since(Json::array({(root / "none.md").string()}), 0), false);
  EXPECT_EQ(since(Json::array({root.string()}), 0).error(), Json("Path is not a regular file"));
  Json modified_then_outside = Json::array({(root / "ten.md").string(), (world.outside() / "f").string()});
  EXPECT_EQ(*since(modified_then_outside, 1000), true);
  Json outside_first = Json::array({(world.outside() / "f").string(), (root / "ten.md").string()});
  EXPECT_EQ(since(outside_first, 1000).error(), Json("Access is not allowed: " + (fs::canonical(world.outside()) / "f").string()));
}

// A failing path stops the check there with its own text; a change found
// earlier answers first, and a missing file in a granted folder is skipped.
TEST_F(FileCommands, ModifiedSinceStopsAtTheFirstFailureOrChange) {
  write_file(root / "old.md", "x");
  write_file(root / "new.md", "x");
  timespec old_times[2] = {{1000, 0}, {1000, 0}}, new_times[2] = {{3000, 0}, {3000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root / "old.md").c_str(), old_times, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, (root / "new.md").c_str(), new_times, 0), 0);
  fs::create_symlink(root / "gone.md", root / "dangling.md");
  auto since = [&](const std::vector<fs::path>& paths, std::int64_t t = 2000) {
    Json list = Json::array();
    for (const auto& p : paths) list.push_back(p.string());
    return call("check_files_modified_since", {{"filePaths", list}, {"sinceTimestamp", t}});
  };
  const auto os_text = [](int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; };
  const std::vector<std::pair<fs::path, std::string>> failures = {
      // The folder is gone: the authorization's failure.
      {root / "no" / "x.md", "Resolve destination directory failed for " + (root / "no").string() + ": " + os_text(ENOENT)},
      // The open that does not follow links fails on the link itself.
      {root / "dangling.md", "Open file failed for " + (root / "dangling.md").string() + ": " + os_text(ELOOP)},
      {root, "Path is not a regular file"},
  };
  for (const auto& [path, text] : failures) {
    EXPECT_EQ(since({root / "old.md", path, root / "new.md"}).error(), Json(text)) << path;
    EXPECT_EQ(*since({root / "old.md", root / "new.md", path}), true) << path;
  }
  EXPECT_EQ(*since({root / "old.md", root / "none.md", root / "new.md"}), true);
  EXPECT_EQ(*since({root / "old.md", root / "none.md"}), false);
  EXPECT_EQ(*since({}), false);

  // The limits come before any path is looked at: this list holds a changed file.
  const std::vector<fs::path> too_many(100001, root / "new.md");
  EXPECT_EQ(since(too_many).error(), Json("Modified-file checks are limited to 100000 files"));
  EXPECT_EQ(since(too_many, -1).error(), Json("Backup timestamp cannot be negative"));
  EXPECT_EQ(*since(std::vector<fs::path>(100000, root / "new.md")), true);
}

TEST_F(FileCommands, SizesTakeListsUpToTheLimit) {
  write_file(root / "ten.md", "0123456789");
  std::vector<std::string> paths(100000, (world.outside() / "x").string());
  paths.front() = (root / "ten.md").string();
  const Json sizes = ok("file_sizes_v1", {{"paths", paths}});
  ASSERT_EQ(sizes.size(), 100000u);
  EXPECT_EQ(sizes.front(), 10);
  EXPECT_EQ(sizes.back(), nullptr);
}

// A size past 2^53 has no exact double: it must keep every digit. A memory
// file system takes a sparse file that large.
TEST_F(FileCommands, SizesBeyondDoublePrecisionKeepEveryDigit) {
  test::TempDir big(test::TempDir::Backing::Memory);
  const fs::path folder = fs::canonical(big.path());
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, folder).ok());
  write_file(folder / "huge.bin", "");
  constexpr std::uint64_t kSize = (std::uint64_t{1} << 53) + 1;
  if (::truncate((folder / "huge.bin").c_str(), static_cast<off_t>(kSize)) != 0)
    GTEST_SKIP() << "no file system here takes a file of " << kSize << " bytes";
  const Json sizes = ok("file_sizes_v1", {{"paths", {(folder / "huge.bin").string()}}});
  EXPECT_EQ(sizes.dump(), "[9007199254740993]");
}

}  // namespace
}  // namespace velmar

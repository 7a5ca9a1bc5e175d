// The linkable-path check on a real tree: malformed paths, links, missing
// entries, the configuration directory and locked files; then paths
// swapped between the check and the use.
#include "cloud_index/linkable_path.hpp"

#include <unistd.h>

#include <fstream>

#include "cloud_index/index_fixture.hpp"

namespace velmar::cloud {
namespace {

namespace fs = std::filesystem;

// A fresh tree with a protected directory and a home beside it, both in one temporary directory so
// that hard links between them work. The members are initialised in the order declared, so tmp has
// to stay first: root and home are built from it.
struct Tree {
  test::TempDir tmp;
  fs::path root = tmp / "config";  // the protected configuration directory
  fs::path home = tmp / "home";
  Tree() {
    fs::create_directories(root);
    fs::create_directories(home / "notes");
    std::ofstream(root / "cloud-index.json") << "private";
    std::ofstream(home / "notes" / "a.md") << "mine";
    std::ofstream(home / "Notes.mdlock") << "locked";
    fs::create_symlink(root / "cloud-index.json", home / "into-config.md");
    // A plain .md name that leads to a .mdlock file, so a check of the name as typed would miss
    // it.
    fs::create_symlink(home / "Notes.mdlock", home / "x.md");
    // gone.md is not created, which leaves this link without a target.
    fs::create_symlink(home / "gone.md", home / "dangling.md");
    fs::create_symlink(root, home / "config-link");
  }
  std::string at(const fs::path& p) const { return p.string(); }
};

TEST(LinkablePath, RefusesMalformedPaths) {
  Tree t;
  const std::string h = t.home.string();
  struct Case {
    std::string path;
    const char* message;
  };
  // The NUL case passes its length, 7, because a string built from the bare literal would end at
  // the NUL and become "/a".
  const Case cases[] = {
      {"", "Path must be absolute"},
      {"relative/file.md", "Path must be absolute"},
      {h + "/\xff.md", "Path must be valid UTF-8"},
      {h + std::string("/a\0b.md", 7), "Path cannot contain NUL"},
      {h + "/notes/./a.md", "Path cannot contain parent or current-directory components"},
      {h + "/notes/../notes/a.md", "Path cannot contain parent or current-directory components"},
      {h + "/notes/..", "Path cannot contain parent or current-directory components"},
      {h + "/dangling.md", "Path is a symlink whose target does not exist, so it cannot be resolved"},
  };
  for (const Case& c : cases) {
    auto r = linkable_path_check(t.root, c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error().to_json(), (nlohmann::json{{"code", "invalid_argument"}, {"message", c.message}})) << c.path;
  }
  // Errors of the resolution itself: a missing parent, and a file taken for
  // a folder (which is not "not found", so no parent is tried).
  const std::pair<std::string, const char*> unresolved[] = {{h + "/nowhere/new.md", "Resolve parent directory"},
                                                             {h + "/notes/a.md/new.md", "Resolve path"}};
  for (const auto& [path, operation] : unresolved) {
    auto r = linkable_path_check(t.root, path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error().to_json()["operation"], operation) << path;
  }
}

TEST(LinkablePath, ResolvesAndSaysWhetherTheResultMayBeLinked) {
  Tree t;
  const fs::path h = t.home;
  struct Case {
    std::string path;
    bool linkable;
    fs::path resolved;
  };
  // A refusal here is a successful answer with linkable false, not an error. The resolved path
  // decides: config-link/new.json does not exist, yet its parent resolves to root, so it counts as
  // inside the configuration. NOTES.MDLOCK has no file of that spelling either, and is still
  // refused for its ending whatever the case.
  const Case cases[] = {
      {t.at(h / "notes" / "a.md"), true, h / "notes" / "a.md"},
      {h.string() + "/notes//a.md", true, h / "notes" / "a.md"},
      {t.at(h / "notes" / "new.md"), true, h / "notes" / "new.md"},  // not there yet
      {t.at(h / "into-config.md"), false, t.root / "cloud-index.json"},
      {t.at(h / "config-link" / "cloud-index.json"), false, t.root / "cloud-index.json"},
      {t.at(h / "config-link" / "new.json"), false, t.root / "new.json"},
      {t.at(t.root), false, t.root},
      {t.at(h / "Notes.mdlock"), false, h / "Notes.mdlock"},
      {t.at(h / "NOTES.MDLOCK"), false, h / "NOTES.MDLOCK"},
      {t.at(h / "x.md"), false, h / "Notes.mdlock"},
  };
  for (const Case& c : cases) {
    auto r = linkable_path_check(t.root, c.path);
    ASSERT_TRUE(r.ok()) << c.path << ": " << r.error().text();
    // The expected paths are not resolved themselves, so they match only while the temporary
    // directory's own path contains no link.
    EXPECT_EQ(to_json(*r).dump(), Json({{"linkable", c.linkable}, {"resolved", c.resolved.string()}}).dump()) << c.path;
  }
}

// Reads up to 64 bytes from the start without moving the descriptor's offset; an error and an
// empty file both give an empty string.
std::string read_fd(int fd) {
  char buf[64];
  const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The check passed; then the path is swapped before the consumer opens it.
// Each swap is refused at use, and the private file is never opened.
TEST(LinkablePath, APathSwappedAfterTheCheckIsRefusedAtUse) {
  struct Case {
    const char* name;
    const char* checked;  // beneath home
    // A plain function pointer, so the lambdas capture nothing and get the tree of their own case
    // as an argument.
    void (*swap)(const Tree&);
    const char* code;  // null: opens what was checked
  };
  const Case cases[] = {
      {"unchanged", "notes/a.md", [](const Tree&) {}, nullptr},
      {"file swapped for a link into the configuration", "notes/a.md",
       [](const Tree& t) {
         fs::remove(t.home / "notes" / "a.md");
         fs::create_symlink(t.root / "cloud-index.json", t.home / "notes" / "a.md");
       },
       "invalid_argument"},
      {"file swapped for a hard link to a private file", "notes/a.md",
       [](const Tree& t) {
         fs::remove(t.home / "notes" / "a.md");
         // The planted entry is a regular file at the very path that was checked, so resolving
         // links again would show no change. Its link count, now 2, does differ.
         fs::create_hard_link(t.root / "cloud-index.json", t.home / "notes" / "a.md");
       },
       "invalid_argument"},
      {"folder swapped for a link into the configuration", "notes/cloud-index.json",
       [](const Tree& t) {
         fs::rename(t.home / "notes", t.home / "notes-moved");
         fs::create_symlink(t.root, t.home / "notes");
       },
       "access_denied"},
      {"missing file planted as a hard link to a private file", "notes/new.md",
       [](const Tree& t) { fs::create_hard_link(t.root / "cloud-index.json", t.home / "notes" / "new.md"); },
       "invalid_argument"},
  };
  for (const Case& c : cases) {
    Tree t;
    // Gives the folder case a harmless file to check first, under the same name as the private
    // one.
    std::ofstream(t.home / "notes" / "cloud-index.json") << "mine too";
    auto check = linkable_path_check(t.root, (t.home / c.checked).string());
    ASSERT_TRUE(check.ok() && check->linkable) << c.name;
    c.swap(t);
    auto opened = open_linkable(*check, O_RDONLY);
    if (!c.code) {
      ASSERT_TRUE(opened.ok()) << c.name << ": " << opened.error().text();
      EXPECT_EQ(read_fd(opened->get()), "mine") << c.name;
      continue;
    }
    // The message is evaluated only when the assertion fails, so get() is reached only if a
    // descriptor was really opened.
    ASSERT_FALSE(opened.ok()) << c.name << " opened: " << read_fd(opened->get());
    EXPECT_EQ(opened.error().to_json()["code"], c.code) << c.name;
  }
}

TEST(LinkablePath, WhatIsNotLinkableIsNeverOpened) {
  Tree t;
  auto check = linkable_path_check(t.root, (t.home / "into-config.md").string());
  // The check itself succeeds with linkable false, so open_linkable has to refuse by that answer
  // even when a caller ignores it.
  ASSERT_TRUE(check.ok());
  EXPECT_FALSE(open_linkable(*check, O_RDONLY).ok());
}

}  // namespace
}  // namespace velmar::cloud

#include "support/durability_trace.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

// Small records in strace's form over a real folder {D} (the checker asks
// whether what is left unflushed still exists): {D}/pub is what the user
// sees, {D}/.velmar-layout-t the private folder.
class DurabilityTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir() / "pub");
    fs::create_directories(dir() / ".velmar-layout-t");
  }
  fs::path dir() const { return tmp.path(); }
  void replace_dir(std::string& text) const {
    for (std::size_t at; (at = text.find("{D}")) != std::string::npos;) text.replace(at, 3, dir().string());
  }

  std::vector<std::string> record(std::vector<std::string> calls) const {
    std::vector<std::string> lines{std::string("7 openat(AT_FDCWD</>, \"") + kTraceBegin + "\", O_RDONLY) = -1 ENOENT"};
    for (auto& call : calls) {
      replace_dir(call);
      lines.push_back("7 " + call);
    }
    lines.push_back(std::string("7 openat(AT_FDCWD</>, \"") + kTraceEnd + "\", O_RDONLY) = -1 ENOENT");
    return lines;
  }
  std::vector<std::string> faults(std::vector<std::string> calls) const {
    return check_durability(record(std::move(calls)), dir(),
                            [](const fs::path& p) { return p.string().find(".velmar-layout-") != std::string::npos; })
        .faults;
  }

  TempDir tmp;
};

struct Case {
  const char* name;
  std::vector<std::string> calls;
  std::string fault;  // a piece of the one fault expected, or "" for none
};

TEST_F(DurabilityTrace, FindsEachOrderThatAPowerCutCouldUndo) {
  const std::vector<Case> cases{
      {"a file written beside its target, flushed, renamed over it, directory flushed",
       {"openat(3<{D}/pub>, \"t.tmp\", O_RDWR|O_CREAT|O_EXCL, 0600) = 4<{D}/pub/t.tmp>", "write(4<{D}/pub/t.tmp>, \"x\", 1) = 1",
        "fsync(4<{D}/pub/t.tmp>) = 0", "renameat(3<{D}/pub>, \"t.tmp\", 3<{D}/pub>, \"a.md\") = 0", "fsync(3<{D}/pub>) = 0"},
       ""},
      {"renamed before its bytes are flushed",
       {"openat(3<{D}/pub>, \"t.tmp\", O_RDWR|O_CREAT|O_EXCL, 0600) = 4<{D}/pub/t.tmp>", "write(4<{D}/pub/t.tmp>, \"x\", 1) = 1",
        "renameat(3<{D}/pub>, \"t.tmp\", 3<{D}/pub>, \"a.md\") = 0", "fsync(3<{D}/pub>) = 0"},
       "its bytes are not flushed before it is renamed"},
      {"a directory whose entries changed is never flushed",
       {"mkdirat(3<{D}/pub>, \"New\", 0777) = 0"},
       "the directory {D}/pub is not flushed after its entries changed"},
      {"a visible move before the journal's folder is flushed",
       {"openat(3<{D}/.velmar-layout-t>, \"j.json\", O_WRONLY|O_CREAT|O_EXCL, 0600) = 4<{D}/.velmar-layout-t/j.json>",
        "fsync(4<{D}/.velmar-layout-t/j.json>) = 0", "renameat2(3<{D}/.velmar-layout-t>, \"s\", 5<{D}/pub>, \"s\", RENAME_NOREPLACE) = 0",
        "fsync(3<{D}/.velmar-layout-t>) = 0", "fsync(5<{D}/pub>) = 0"},
       "the directory {D}/.velmar-layout-t is not flushed before it"},
      {"a removed folder needs no flush of its own",
       {"unlinkat(3<{D}/.velmar-layout-t>, \"j.json\", 0) = 0", "unlinkat(5<{D}>, \".velmar-layout-t\", AT_REMOVEDIR) = 0",
        "fsync(5<{D}>) = 0"},
       ""},
      {"failed calls change nothing", {"mkdirat(3<{D}/pub>, \"New\", 0777) = -1 EEXIST (File exists)"}, ""},
      {"paths outside the folder are not ours", {"write(1</dev/pts/0>, \"x\", 1) = 1", "mkdir(\"/elsewhere\", 0777) = 0"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = faults(c.calls);
    if (c.fault.empty()) {
      EXPECT_EQ(found, std::vector<std::string>{});
    } else {
      std::string expected = c.fault;
      replace_dir(expected);
      ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
      EXPECT_NE(found[0].find(expected), std::string::npos) << found[0];
    }
  }
}

TEST(TracedLine, SplitsArgumentsAtTopLevelCommasOnly) {
  auto call = parse_traced_line(R"(12 renameat2(3</a/b, c>, "x, \"y\"", AT_FDCWD</w>, "/z", RENAME_NOREPLACE) = 0)");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, "renameat2");
  EXPECT_EQ(call->args, (std::vector<std::string>{"3</a/b, c>", R"("x, \"y\"")", "AT_FDCWD</w>", "\"/z\"", "RENAME_NOREPLACE"}));
  EXPECT_EQ(at_path(call->args[0], call->args[1]), fs::path("/a/b, c/x, \"y\""));
  EXPECT_EQ(at_path(call->args[2], call->args[3]), fs::path("/z"));
  EXPECT_FALSE(parse_traced_line("12 fsync(3</a> <unfinished ...>"));
  EXPECT_FALSE(parse_traced_line("12 +++ exited with 0 +++"));
}

}  // namespace
}  // namespace velmar::test

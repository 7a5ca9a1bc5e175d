// Run folders and their private files, the program search, the sign-in
// script and the Codex model cache, on real files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "agents/discovery.hpp"
#include "agents/model_catalogue.hpp"
#include "agents/run_directory.hpp"

namespace velmar::agents {
namespace {

namespace fs = std::filesystem;

// Each test runs against a fresh temporary tree, whose run subfolder (mode 0700) is set as
// XDG_RUNTIME_DIR, so folders, links and scripts are real files. The fixture lends its tests that
// tree's path, a reader of permission bits and a helper that plants small shell programs. Tests
// that depend on PATH or HOME set them in their own bodies after SetUp, because the environment
// belongs to the whole process and not to one test.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/vaf-XXXXXX";
    dir = ::mkdtemp(name);
    fs::create_directories(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  }
  // remove_all deletes a link itself and never what it points at, so the links the tests plant are
  // harmless here.
  void TearDown() override { fs::remove_all(dir); }
  mode_t mode(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray
    // special bit also fails a comparison with 0700.
    return st.st_mode & 07777;
  }
  // The chmod after writing gives exactly the mode asked for, whatever the umask; the temporary
  // stream is already closed by then.
  void executable_file(const fs::path& p, mode_t m = 0755) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    ::chmod(p.c_str(), m);
  }
  fs::path dir;
};

TEST_F(Folders, RunFoldersArePrivateAndRemovedOnlyWhileTheSame) {
  // The paths are copied out because the checks must run after the inner block has destroyed all
  // four folder objects.
  std::vector<fs::path> seen;
  {
    auto a = RunDirectory::create();
    auto b = RunDirectory::create();
    auto c = RunDirectory::create();
    auto kept = RunDirectory::create();
    ASSERT_TRUE(a && b && c && kept);
    EXPECT_NE(a->path(), b->path());
    EXPECT_EQ(a->path().parent_path(), dir / "run" / "velmar" / "ai");
    EXPECT_EQ(mode(a->path()), 0700u);
    EXPECT_EQ(mode(a->path().parent_path()), 0700u);
    // Another folder took b's place: it stays.
    fs::rename(b->path(), dir / "moved");
    // The folder first made still exists as "moved", so the one created here is certain to be a
    // different directory under the same path.
    fs::create_directory(b->path());
    // A link took c's place: neither it nor what it points at goes.
    fs::create_directory(dir / "elsewhere");
    std::ofstream(dir / "elsewhere" / "keep.txt") << "x";
    fs::remove(c->path());
    fs::create_directory_symlink(dir / "elsewhere", c->path());
    (void)kept->keep();
    seen = {a->path(), b->path(), c->path(), kept->path()};
  }
  EXPECT_FALSE(fs::exists(seen[0]));
  // Cleanup that went by path alone would delete this folder, which it did not create.
  EXPECT_TRUE(fs::exists(seen[1]));
  // is_symlink looks at the link itself, where exists would answer for its target.
  EXPECT_TRUE(fs::is_symlink(seen[2]));
  EXPECT_TRUE(fs::exists(dir / "elsewhere" / "keep.txt"));
  EXPECT_TRUE(fs::is_directory(seen[3]));
}

TEST_F(Folders, AParentThatIsNotPrivateIsRefused) {
  const auto root = dir / "run" / "velmar" / "ai";
  // The level above is made private first, so the refusal can only be about the last folder.
  fs::create_directories(root.parent_path());
  ::chmod(root.parent_path().c_str(), 0700);
  for (int variant = 0; variant < 2; ++variant) {
    fs::remove_all(root);
    // Variant 0 links to dir, which mkdtemp made private and owned by this user, so being a link
    // is the only ground for refusal. Variant 1 is a real folder that others may read.
    if (variant == 0) fs::create_directory_symlink(dir, root);
    else fs::create_directory(root), ::chmod(root.c_str(), 0755);
    auto r = RunDirectory::create();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "AI run directory must be private and owned by this user");
  }
}

TEST_F(Folders, PrivateFiles) {
  auto folder = RunDirectory::create();
  ASSERT_TRUE(folder);
  // The parent folder does not exist yet: write_private has to create it, and with private
  // permissions too.
  ASSERT_TRUE(write_private(folder->path(), ".gemini/settings.json", "{}"));
  EXPECT_EQ(mode(folder->path() / ".gemini"), 0700u);
  EXPECT_EQ(mode(folder->path() / ".gemini/settings.json"), 0600u);
  const std::string refused = "Invalid generated CLI configuration path or size";
  for (const std::string name : {"../x", "/abs", "", "a/./b"})
    EXPECT_EQ(write_private(folder->path(), name, "x").error().message, refused) << name;
  // The limit of 1048576 bytes is inclusive. The refused write must also leave no file behind, or
  // the next line would fail because the name is taken.
  EXPECT_EQ(write_private(folder->path(), "big", std::string(1048577, 'x')).error().message, refused);
  EXPECT_TRUE(write_private(folder->path(), "big", std::string(1048576, 'x')));
  // An existing file is never overwritten. The operation is compared here because this failure
  // comes from creating the file, not from the check of path and size.
  EXPECT_EQ(write_private(folder->path(), ".gemini/settings.json", "{}").error().operation, "Create CLI configuration");
  // A planted link is not followed.
  fs::create_symlink(dir / "target", folder->path() / "link");
  EXPECT_EQ(write_private(folder->path(), "link", "x").error().operation, "Create CLI configuration");
  // The link's target did not exist, so a write that went through the link would have created it.
  EXPECT_FALSE(fs::exists(dir / "target"));
}

TEST_F(Folders, ProgramSearch) {
  ::setenv("PATH", ("relative::" + (dir / "a").string() + ":" + (dir / "b").string()).c_str(), 1);
  ::setenv("HOME", (dir / "home").c_str(), 1);
  // PATH comes first in its own order, without the relative and the empty entry, then the folders
  // under HOME, then the fixed ones. None of the folders under dir exists yet, so the list does
  // not depend on what is on disk.
  const std::vector<fs::path> expected{dir / "a", dir / "b", dir / "home/.local/bin", dir / "home/.grok/bin",
                                       dir / "home/.npm-global/bin", "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"};
  EXPECT_EQ(executable_directories(), expected);
  ::unsetenv("HOME");
  // Without HOME its three folders drop out, which leaves five of the eight.
  EXPECT_EQ(executable_directories().size(), expected.size() - 3);

  fs::create_directories(dir / "a" / "codex");   // a folder is skipped
  executable_file(dir / "b" / "claude", 0644);    // so is a file without execute bits
  executable_file(dir / "real" / "codex-bin");
  fs::create_symlink(dir / "real" / "codex-bin", dir / "b" / "codex");
  // Folder a comes earlier in PATH, but its "codex" is a directory, so the search goes on to b.
  EXPECT_EQ(executable(Provider::OpenAi), dir / "b" / "codex");  // the link's own path
  ::setenv("PATH", (dir / "b").string().c_str(), 1);
  const auto claude = executable(Provider::Anthropic);
  // The machine may have its own claude in one of the fixed folders, so the test can only demand
  // that the file without execute bits was not chosen.
  EXPECT_TRUE(!claude || claude->parent_path() != dir / "b");
}

TEST_F(Folders, StatusKeepsProviderOrderAndFailsWithAFailedLook) {
  // Each look answers with its provider's name, which makes the order of the result visible.
  auto named = [](Provider p) { return Json(std::string(conversations::provider_name(p))); };
  EXPECT_EQ(status(named)["providers"], (Json{"openai", "anthropic", "gemini", "xai"}));
  auto gemini_breaks = [&](Provider p) {
    if (p == Provider::Gemini) throw std::runtime_error("gemini look failed");
    return named(p);
  };
  try {
    (void)status(gemini_breaks);
    // Without this line a status that returned normally would pass, since the checks in the catch
    // block would never run.
    ADD_FAILURE() << "a failed look gave a status";
  } catch (const std::runtime_error& e) {
    // The caller gets a fixed message; the text of the look's own exception does not come through.
    EXPECT_STREQ(e.what(), "AI client inspection thread panicked");
  }
}

TEST_F(Folders, SignInScripts) {
  EXPECT_EQ(*login_script("/opt/bin/claude", Provider::Anthropic), "#!/bin/sh\nexec '/opt/bin/claude' 'auth' 'login'\n");
  EXPECT_EQ(*login_script("/opt/bin/gemini", Provider::Gemini), "#!/bin/sh\nexec '/opt/bin/gemini'\n");
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: /o'k becomes '/o'\''k'.
  EXPECT_EQ(*login_script("/o'k/codex", Provider::OpenAi), "#!/bin/sh\nexec '/o'\\''k/codex' 'login'\n");
  // C0 and C1 controls and DEL are refused; other characters are quoted as they are.
  for (const char* bad :
       {"relative/grok", "/a\nb/grok", "/a\xff/grok", "/a\x7f/grok", "/a\xc2\x85/grok", "/a\xc2\x9f/grok"})
    EXPECT_EQ(login_script(bad, Provider::Xai).error().message, "CLI executable path is invalid") << bad;
  // C2 A0 is U+00A0, the first character after the C1 range, which ends at U+009F. The refusal
  // therefore depends on the whole character and not on its single bytes.
  EXPECT_EQ(*login_script("/a\xc2\xa0/grok", Provider::Xai), "#!/bin/sh\nexec '/a\xc2\xa0/grok' 'login'\n");
  EXPECT_EQ(login_command(Provider::Gemini), "gemini");
  EXPECT_EQ(login_command(Provider::Xai), "grok login");
  // The quoted script hands the path to the program unchanged.
  executable_file(dir / "it's here" / "grok");
  // Rewriting the file keeps its execute bits. Streaming a path puts it in double quotes, which
  // the shell reads as quoting.
  std::ofstream(dir / "it's here" / "grok") << "#!/bin/sh\necho \"$0 $1\" > " << (dir / "out") << "\n";
  const auto script = dir / "sign-in.sh";
  std::ofstream(script) << *login_script(dir / "it's here" / "grok", Provider::Xai);
  ASSERT_EQ(std::system(("/bin/sh '" + script.string() + "'").c_str()), 0);
  std::ifstream out(dir / "out");
  std::string line;
  std::getline(out, line);
  EXPECT_EQ(line, (dir / "it's here" / "grok").string() + " login");
}

TEST_F(Folders, VersionProbesAreCachedWhileTheProgramIsUnchanged) {
  ::setenv("PATH", (dir / "bin").c_str(), 1);
  ::setenv("HOME", (dir / "home").c_str(), 1);
  const auto probes = dir / "probes";
  // Replaces the program with a fresh file. It logs its name before it answers, so even a run that
  // hangs is counted.
  auto program = [&](const std::string& name, const std::string& version) {
    const auto path = dir / "bin" / name;
    fs::remove(path);
    executable_file(path);
    std::ofstream(path) << "#!/bin/sh\necho " << name << " >> '" << probes.string() << "'\n" << version << "\n";
  };
  auto probe_count = [&] {
    // Before the first probe the file is missing, the read fails at once and the count is 0.
    std::ifstream in(probes);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  const Capabilities none{false, false};
  program("codex", "echo 'codex-cli 0.155.0'");
  EXPECT_EQ(installed_capabilities(Provider::OpenAi).to_json(), (Capabilities{true, true}.to_json()));
  EXPECT_EQ(installed_capabilities(Provider::OpenAi).to_json(), (Capabilities{true, true}.to_json()));
  EXPECT_EQ(probe_count(), 1u) << "an unchanged program is not asked again";
  // A new version is asked at once.
  program("codex", "echo 'codex-cli 0.154.99'");
  // 0.155.0 is accepted and 0.154.99 is not: a high last part does not make up for a lower middle
  // one.
  EXPECT_EQ(installed_capabilities(Provider::OpenAi).to_json(), none.to_json());
  EXPECT_EQ(probe_count(), 2u);
  // Gemini and Grok are never run.
  program("gemini", "echo 'gemini 9.9.9'");
  program("grok", "echo 'grok 9.9.9'");
  // Even a high version number gives these two nothing, and the unchanged count below shows that
  // neither was started.
  EXPECT_EQ(installed_capabilities(Provider::Gemini).to_json(), none.to_json());
  EXPECT_EQ(installed_capabilities(Provider::Xai).to_json(), none.to_json());
  EXPECT_EQ(probe_count(), 2u);
  // A probe that hangs is given up after its two seconds, and nothing is
  // cached: the next call asks again.
  program("claude", "/bin/sleep 600; echo '2.1.300 (Claude Code)'");
  EXPECT_EQ(installed_capabilities(Provider::Anthropic).to_json(), none.to_json());
  program("claude", "echo '2.1.300 (Claude Code)'");
  EXPECT_EQ(installed_capabilities(Provider::Anthropic).to_json(), (Capabilities{true, true}.to_json()));
  // Two runs of codex, the claude that hung and its replacement make four.
  EXPECT_EQ(probe_count(), 4u);
}

TEST_F(Folders, CodexModelCache) {
  const auto home = dir / "codex";
  fs::create_directories(home);
  auto write = [&](const std::string& text) { std::ofstream(home / "models_cache.json", std::ios::trunc) << text; };
  write(R"({"models":[
    {"slug":"gpt-a","display_name":"GPT A","supported_reasoning_levels":[{"effort":"auto"},{"effort":"high"},{"effort":"high"},{"effort":"max"},"low"],"default_reasoning_level":"auto"},
    {"slug":"gpt-a","display_name":"Duplicate"},
    {"slug":"hidden","hidden":true},
    {"slug":"gone","visibility":"hide"},
    {"slug":"numbered","visibility":3,"display_name":"   "},
    {"model":"by-model","displayName":"By model","supportedReasoningEfforts":[{"reasoningEffort":"low"}],"defaultReasoningEffort":"low"},
    {"slug":".bad"}
  ],"data":[{"slug":"ignored"}]})");
  auto c = codex_catalogue_from(home.string());
  // Seven entries leave three: the repeated gpt-a, the two hidden ones and the slug starting with
  // a dot go. "data" is not read when "models" is there.
  ASSERT_EQ(c.models.size(), 3u);
  // "auto", the second "high" and the bare string "low" are dropped, and a default of "auto" is
  // left out altogether.
  EXPECT_EQ(c.models[0].to_json().dump(), R"({"id":"gpt-a","label":"GPT A","efforts":["high","max"]})");
  // A visibility that is not the text "hide" hides nothing, and a blank display name gives way to
  // the slug.
  EXPECT_EQ(c.models[1].to_json().dump(), R"({"id":"numbered","label":"numbered"})");
  EXPECT_EQ(c.models[2].to_json().dump(),
            R"({"id":"by-model","label":"By model","efforts":["low"],"defaultEffort":"low"})");
  EXPECT_EQ(c.note, "Models from the installed Codex catalogue.");

  std::string many = R"({"data":[)";
  for (int i = 0; i < 150; ++i) many += (i ? "," : "") + std::string(R"({"id":"m)") + std::to_string(i) + R"("})";
  write(many + "]}");
  // Besides the cap of 100, this shows that "data" serves when "models" is absent and that "id"
  // can name a model.
  EXPECT_EQ(codex_catalogue_from(home.string()).models.size(), 100u);

  const std::string empty_note =
      "Open Codex once to populate its model list, then choose Refresh. Account default and custom models remain "
      "available.";
  // A "models" of the wrong type still counts as present, so "data" does not stand in for it.
  write(R"({"models":{"slug":"x"},"data":[{"slug":"y"}]})");
  EXPECT_TRUE(codex_catalogue_from(home.string()).models.empty());
  // Exactly 2 MiB is read, one byte more is not.
  std::string padded = R"({"models":[{"slug":"big"}]})";
  // Trailing spaces keep the JSON valid, so size alone decides between this file and the next.
  write(padded + std::string(2097152 - padded.size(), ' '));
  EXPECT_EQ(codex_catalogue_from(home.string()).models.size(), 1u);
  write(padded + std::string(2097153 - padded.size(), ' '));
  EXPECT_EQ(codex_catalogue_from(home.string()).note, empty_note);
  // A linked cache is not read.
  fs::rename(home / "models_cache.json", dir / "elsewhere.json");
  // The oversized file was moved away first; this one is small and valid, so only the link can be
  // why nothing is read.
  write(padded);
  fs::rename(home / "models_cache.json", dir / "valid.json");
  fs::create_symlink(dir / "valid.json", home / "models_cache.json");
  EXPECT_TRUE(codex_catalogue_from(home.string()).models.empty());

  ::setenv("CODEX_HOME", "", 1);
  ::setenv("HOME", dir.c_str(), 1);
  fs::rename(home, dir / ".codex");
  EXPECT_TRUE(catalogue(Provider::OpenAi).models.empty());  // still the link
  // This list needs no file from the test: nothing for Anthropic was written under dir.
  EXPECT_EQ(catalogue(Provider::Anthropic).models.size(), 14u);
  EXPECT_EQ(catalogue(Provider::Anthropic).models[8].efforts, (std::vector<std::string>{"low", "medium", "high", "max"}));
  EXPECT_FALSE(catalogue(Provider::Xai).note);
}

}  // namespace
}  // namespace velmar::agents

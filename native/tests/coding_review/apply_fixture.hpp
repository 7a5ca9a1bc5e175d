#pragma once
// A workspace whose `source` folder plays the user's real project, with a
// `pristine` copy of it to tell what apply wrote, and the agent's changes
// of every kind made in `project/`.
#include <fcntl.h>
#include <sys/stat.h>

#include <set>

#include "coding_review/apply.hpp"
#include "workspace_fixture.hpp"

namespace velmar::test {

class ApplyWorld : public Workspace {
 public:
  ApplyWorld() {
    run_peer(dir.path(), {"cp", "-a", "source", "pristine"});
    struct stat st{};
    ::lstat(real().c_str(), &st);
    identity = EntryIdentity::of(st);
    namespace fs = std::filesystem;
    const fs::path p = project();
    put_file(p / "src/main.c", "#include \"util.h\"\nint main(void) { return answer() - 41 - 1; }\n");
    put_file(p / "lib/deep/extra.c", "int extra(void) { return 7; }\n");
    fs::remove(p / "Makefile");
    put_file(p / "assets/logo.png", png_bytes('z'));
    put_file(p / "scripts/build.sh", "#!/bin/sh\nmake -j2 hello\n");
    put_file(p / "test/more.test.js", "require('assert').ok(true);\n");
    fs::create_directories(p / "include");
    fs::rename(p / "src/util.h", p / "include/util.h");
  }

  // Every path the agent changed, in byte order.
  static std::vector<std::string> changed() {
    return {"Makefile", "assets/logo.png", "include/util.h", "lib/deep/extra.c",
            "scripts/build.sh", "src/main.c", "src/util.h", "test/more.test.js"};
  }

  std::filesystem::path real() const { return dir / "source"; }
  std::filesystem::path pristine() const { return dir / "pristine"; }

  std::string revision() const {
    auto r = review();
    return r ? r->review.revision : "review failed: " + r.error().text();
  }

  Result<coding_review::ApplyReceipt, NativeError> apply(std::string_view revision,
                                                         const std::vector<std::string>& paths) {
    UniqueFd r(::open(real().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    UniqueFd p(::open(project().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    UniqueFd b(::open(baseline().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    coding_review::ApplyFolders folders{r.get(), real(), identity, {p.get(), project(), b.get(), baseline()}};
    return coding_review::apply(folders, baseline_map, revision, paths, [this]() -> Result<Ok, NativeError> {
      ++persisted;
      return persist_answer;
    });
  }

  // Relative paths that differ between two folders, by `diff -rq` (links
  // compared as links, never followed); a whole
  // folder only on one side counts as its name.
  std::set<std::string> differing(const std::filesystem::path& a, const std::filesystem::path& b) const {
    const PeerRun run = run_peer(dir.path(), {"diff", "-rq", "--no-dereference", a.string(), b.string()});
    std::set<std::string> out;
    const auto below = [&](std::string path) {
      for (const auto& root : {a.string() + "/", b.string() + "/"})
        if (path.starts_with(root)) return path.substr(root.size());
      return path;
    };
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = run.out.substr(start, end - start);
      if (line.starts_with("Files ")) {
        out.insert(below(line.substr(6, line.find(" and ") - 6)));
      } else if (line.starts_with("Only in ")) {
        const std::size_t colon = line.find(": ");
        std::string folder = line.substr(8, colon - 8);
        const std::string name = line.substr(colon + 2);
        out.insert(folder == a.string() || folder == b.string() ? name : below(folder) + "/" + name);
      } else {
        out.insert("unexpected diff line: " + line);
      }
    }
    if (run.exit_code != 0 && run.exit_code != 1) out.insert("diff failed");
    return out;
  }

  EntryIdentity identity;
  int persisted = 0;
  Result<Ok, NativeError> persist_answer = Ok{};
};

}  // namespace velmar::test

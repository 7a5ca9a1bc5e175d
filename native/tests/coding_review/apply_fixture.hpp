/*
 * Gives the apply tests a disposable workspace and one call that applies chosen paths from it to
 * the project. Construction snapshots `source`, records that folder's identity, and only then
 * edits `project/`, so the real project and its copy start out equal. A test takes `revision()`,
 * may disturb either side, then passes that revision to `apply()`, which shares `baseline_map` and
 * the persist counter with the test.
 */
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
    // Taken once, not on each apply, so a folder later put under the same name can be told from
    // this one.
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
    // Keep in step with the constructor: its seven edits give eight paths, because the rename
    // counts as a deletion and an addition.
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
    // `folders` only borrows these descriptors, so all three owners must outlive the call below.
    UniqueFd r(::open(real().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    UniqueFd p(::open(project().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    UniqueFd b(::open(baseline().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    coding_review::ApplyFolders folders{r.get(), real(), identity, {p.get(), project(), b.get(), baseline()}};
    return coding_review::apply(folders, baseline_map, revision, paths, [this]() -> Result<Ok, NativeError> {
      ++persisted;
      return persist_answer;
    });
  }

  std::set<std::string> differing(const std::filesystem::path& a, const std::filesystem::path& b) const {
    return differing_paths(dir.path(), a, b);
  }

  EntryIdentity identity;
  // Counts calls to the persist step, including those answered with an error.
  int persisted = 0;
  Result<Ok, NativeError> persist_answer = Ok{};
};

}  // namespace velmar::test

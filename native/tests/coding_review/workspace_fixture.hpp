#pragma once
// A real small project (a C program with its Makefile, a Node package with
// a test, a binary image, an executable script) copied with `cp -a` into
// the two folders of a workspace, `baseline/` and `project/`, with the
// baseline map taken by sha256sum. Tests change `project/` as an agent would.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "coding_review/review.hpp"
#include "peers.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/unique_fd.hpp"

namespace velmar::test {

// A file with the folders it needs.
inline void put_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  write_file(path, bytes);
}

inline std::string png_bytes(char variant) {
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
  b.push_back(variant);
  b.append("\xff\xfe\x00\x80", 4);
  return b;
}

class Workspace {
 public:
  Workspace() {
    const auto source = dir / "source";
    put_file(source / "Makefile", "hello: src/main.c\n\tcc -o hello src/main.c\n");
    put_file(source / "src/main.c", "#include \"util.h\"\nint main(void) { return answer() - 42; }\n");
    put_file(source / "src/util.h", "static int answer(void) { return 42; }\n");
    put_file(source / "package.json", "{\"name\":\"demo\",\"scripts\":{\"test\":\"node test/main.test.js\"}}\n");
    put_file(source / "test/main.test.js", "const assert = require('assert');\nassert.strictEqual(1 + 1, 2);\n");
    put_file(source / "assets/logo.png", png_bytes('a'));
    put_file(source / "scripts/build.sh", "#!/bin/sh\nmake hello\n");
    std::filesystem::permissions(source / "scripts/build.sh", std::filesystem::perms(0755));
    put_file(source / "README.md", "# Démo ✓\n");
    for (auto* copy : {"baseline", "project"}) run_peer(dir.path(), {"cp", "-a", "source", copy});
    baseline_map = sha256sum_map(baseline());
  }

  std::filesystem::path project() const { return dir / "project"; }
  std::filesystem::path baseline() const { return dir / "baseline"; }

  Result<coding_review::ReviewedCopy, NativeError> review() const {
    UniqueFd p(::open(project().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    UniqueFd b(::open(baseline().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return coding_review::review({p.get(), project(), b.get(), baseline()}, baseline_map);
  }

  TempDir dir;
  coding_review::BaselineMap baseline_map;
};

}  // namespace velmar::test

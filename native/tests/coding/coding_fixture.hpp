#pragma once
// A configuration folder for the coding state, real project folders written
// file by file, and owners of two conversations.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "coding/coding_state.hpp"
#include "coding/selection.hpp"
#include "support/temp_dir.hpp"

namespace velmar::coding::testing {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline RunOwner owner_of(const std::string& conversation, const std::string& document = "doc-1") {
  return {"owner-doc", document, conversation, "/notes/Plan.md", "/notes/Plan/Conversations/" + conversation + ".md"};
}

class CodingWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);
    fs::create_directories(tmp / "config");
    ::chmod((tmp / "config").c_str(), 0700);
    state = std::make_shared<CodingState>(tmp / "config");
    rules.private_roots.push_back(tmp / "config");
  }

  // A small C project: a source file, a Makefile, a build folder and a
  // secret that stay behind.
  fs::path c_project(const std::string& name = "hello-c") {
    const fs::path p = tmp / name;
    write_file(p / "Makefile", "hello: hello.c\n\tcc -o hello hello.c\n");
    write_file(p / "hello.c", "#include <stdio.h>\nint main(void) { puts(\"hi\"); return 0; }\n");
    write_file(p / "scripts/run.sh", "#!/bin/sh\nmake && ./hello\n", 0755);
    write_file(p / "build/hello.o", "object");
    write_file(p / ".env", "TOKEN=secret");
    return p;
  }

  // A Node package with a test; its dependencies are never copied.
  fs::path node_project(const std::string& name = "hello-node") {
    const fs::path p = tmp / name;
    write_file(p / "package.json", R"({"name":"hello","scripts":{"test":"node test.js"}})");
    write_file(p / "index.js", "module.exports = (a, b) => a + b;\n");
    write_file(p / "test.js", "require('assert').strictEqual(require('./index')(1, 2), 3);\n");
    write_file(p / "node_modules/left-pad/index.js", "module.exports = 1;\n");
    write_file(p / "src/lib/deep/util.js", "exports.x = 1;\n");
    return p;
  }

  Result<Json, NativeError> select_project(const fs::path& project, const RunOwner& who) {
    return select(*state, rules, who, project);
  }

  test::TempDir tmp;
  std::shared_ptr<CodingState> state;
  SelectionRules rules;
  RunOwner owner = owner_of("0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c");
  RunOwner other = owner_of("9f0e1d2c-3b4a-4c5d-8e6f-7a8b9c0d1e2f");
};

}  // namespace velmar::coding::testing

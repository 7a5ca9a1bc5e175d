// Which commands a check accepts: one table of accepted and refused ones,
// each refusal with the one message.
#include <gtest/gtest.h>

#include "coding_checks/check_receipt.hpp"
#include "coding_checks/project_command.hpp"

namespace velmar::coding_checks {
namespace {

struct Row {
  const char* name;
  ProjectCommand command;
  bool accepted;
};

// Builds count arguments of size bytes each, so many(4, 4096) gives 4 × 4,096 = 16,384 bytes.
std::vector<std::string> many(std::size_t count, std::size_t size) { return std::vector<std::string>(count, std::string(size, 'a')); }

TEST(ProjectCommandValidation, AcceptsTheAllowedProgramsWithinTheLimitsAndRefusesTheRest) {
  // Each limit is tried at its last accepted value and one above, with the other limits kept out
  // of the way: 65 one-byte arguments are far below the byte limits, and 16,385 bytes are five
  // arguments of at most 4,096. The name "make" is not counted, or 16,384 would already be too
  // much. Control characters are judged by code point and not by byte: C2 85 is refused, while C2
  // A0 passes.
  const std::vector<Row> rows{
      {"python3", {"python3", {"-m", "pytest"}}, true},
      {"no arguments", {"make", {}}, true},
      {"every allowed name", {"xcodebuild", {}}, true},
      {"a version suffix", {"python3.11", {}}, false},
      {"a directory in front", {"/usr/bin/make", {}}, false},
      {"a relative path", {"./make", {}}, false},
      {"capitals", {"Make", {}}, false},
      {"surrounding blanks", {" make", {}}, false},
      {"a shell", {"sh", {"-c", "make"}}, false},
      {"bash", {"bash", {}}, false},
      {"a shell command string as the name", {"make && rm -rf /", {}}, false},
      {"64 arguments", {"make", many(64, 1)}, true},
      {"65 arguments", {"make", many(65, 1)}, false},
      {"an argument of 4,096 bytes", {"make", many(1, 4096)}, true},
      {"an argument of 4,097 bytes", {"make", many(1, 4097)}, false},
      {"16,384 bytes in all", {"make", many(4, 4096)}, true},
      {"16,385 bytes in all", {"make", [] { auto a = many(4, 4096); a.push_back("b"); return a; }()}, false},
      {"a tab", {"make", {"a\tb"}}, false},
      {"a newline", {"make", {"all\n"}}, false},
      {"U+007F", {"make", {"a\x7f"}}, false},
      {"U+0085", {"make", {"a\xc2\x85"}}, false},
      {"U+009F", {"make", {"\xc2\x9f"}}, false},
      {"U+00A0", {"make", {"a\xc2\xa0" "b"}}, true},
      {"printable non-ASCII", {"make", {"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80"}}, true},
      {"invalid UTF-8", {"make", {"a\xff"}}, false},
      // Paths are passed as they are: the sandbox, not the list, keeps the
      // program inside the copy (see the writes refused in the check tests).
      {"a path leaving the copy", {"make", {"-C", "../../real", "-f", "/etc/hosts"}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto r = validate_command(row.command);
    EXPECT_EQ(r.ok(), row.accepted);
    if (!r.ok()) {
      EXPECT_EQ(r.error().code, NativeError::Code::InvalidArgument);
      EXPECT_EQ(r.error().message, kUnsupportedCommand);
    }
  }
  // Walks the real list, so a program added to it is covered without a new row.
  for (auto name : kAllowedPrograms) EXPECT_TRUE(validate_command({std::string(name), {}}).ok()) << name;
}

// The receipt is compared as text because that fixes the order of the keys as well. A JSON type
// that sorted them would put "command" first and fail.
TEST(CheckReceiptForm, KeysInOrderAndNullWithoutAnExitCode) {
  CheckReceipt receipt{"0123456789abcdef0123456789abcdef", "timedOut", std::nullopt, "out", 180000, {"make", {"test"}}};
  EXPECT_EQ(receipt_to_json(receipt).dump(),
            R"({"id":"0123456789abcdef0123456789abcdef","status":"timedOut","exitCode":null,"output":"out",)"
            R"("durationMs":180000,"command":{"program":"make","args":["test"]}})");
  // The same receipt now has a code, so null has to come from the empty optional and not from the
  // "timedOut" status.
  receipt.exitCode = 3;
  EXPECT_EQ(receipt_to_json(receipt)["exitCode"], 3);
  const auto a = nonce(), b = nonce();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  // npos means that no character lies outside the lowercase hex digits.
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace velmar::coding_checks

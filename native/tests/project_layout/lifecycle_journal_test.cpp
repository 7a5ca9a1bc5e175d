/*
 * Checks the lifecycle journal from its text form up to the file on disk. The sample() journal
 * feeds nearly every test: it is serialised, compared with Python's output, parsed back, damaged
 * in one place at a time, and written to a temporary folder. The writer tests pin an order of
 * steps: the size is judged before anything is created, the text goes to a preparing name, and
 * that name is then turned into the final one without replacing an existing file.
 */
#include "project_layout/lifecycle_journal.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "project_layout/layout_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using Kind = LifecycleTransactionKind;

// A journal with every optional member set, apart from one device left empty so that null is
// covered too. The id holds a two-byte UTF-8 character, which shows whether text is written raw or
// escaped, and 999999999 is the largest nanosecond part below a full second. The first metadata
// entry repeats the root token and the second the parent token.
LifecycleTransactionJournal sample() {
  LifecycleTransactionJournal j;
  j.root_path = "/home/u/Velmar";
  j.kind = Kind::CreateGroup;
  j.id = "g-\xC3\xA9";
  j.project_id = "p";
  j.path = "/home/u/Velmar/P -- Project/G -- Folder";
  j.expected_root_entry_token = std::string(64, 'a');
  j.expected_entry_token = std::string(64, 'b');
  j.expected_parent_entry_token = std::string(64, 'c');
  j.expected_app_state_revision = std::string(64, 'd');
  j.new_app_state_revision = std::string(64, 'e');
  j.directory_metadata = {{"/home/u/Velmar", std::string(64, 'a'), {2049, 12}, 1700000000, 999999999},
                          {"/home/u/Velmar/P -- Project", std::string(64, 'c'), {std::nullopt, 13}, 1, 0}};
  return j;
}

// Python's json module as an independent writer of the same form.
std::string python_pretty(const std::string& compact) {
  // The JSON goes through a file, so none of its quotes or non-ASCII bytes have to survive the
  // shell's quoting.
  velmar::test::TempDir dir;
  test::write_file(dir / "in.json", compact);
  std::string cmd = "python3 -c 'import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1])), indent=2, "
                    "ensure_ascii=False) + \"\\n\")' " + (dir / "in.json").string();
  FILE* f = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  // fread returns 0 at the end of the pipe, which ends the loop; a short read merely appends fewer
  // bytes.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  ::pclose(f);
  return out;
}

TEST(LifecycleJournal, SerialisesAsPythonsIndentedJsonAndParsesBack) {
  auto j = sample();
  auto text = serialize_lifecycle_journal(j);
  ASSERT_TRUE(text.ok());
  // Python keeps members in the order it read them, so the comparison covers member order as well
  // as indentation, escaping and the final newline.
  EXPECT_EQ(*text, python_pretty(to_json(j).dump()));
  EXPECT_NE(text->find("\"device\": null"), std::string::npos);
  auto back = parse_lifecycle_journal(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, j);

  // With the list empty and the project id unset, both keys must still be written, as [] and null.
  // The searched text also shows that directoryMetadata is the last member.
  j.directory_metadata.clear();
  j.project_id.reset();
  auto empty = serialize_lifecycle_journal(j);
  EXPECT_NE(empty->find("\"directoryMetadata\": []\n}\n"), std::string::npos);
  EXPECT_NE(empty->find("\"projectId\": null,"), std::string::npos);
}

TEST(LifecycleJournal, AbsentAndNullOptionalsReadAlike) {
  Json full = to_json(sample());
  Json absent = full;
  absent.erase("projectId");
  absent.erase("expectedParentEntryToken");
  // The identity key itself stays; only the device and inode inside it go missing.
  absent["directoryMetadata"][0]["identity"] = Json::object();
  Json nulls = full;
  nulls["projectId"] = nullptr;
  nulls["expectedParentEntryToken"] = nullptr;
  nulls["directoryMetadata"][0]["identity"] = {{"device", nullptr}, {"inode", nullptr}};
  auto a = parse_lifecycle_journal(absent.dump());
  auto n = parse_lifecycle_journal(nulls.dump());
  ASSERT_TRUE(a.ok() && n.ok());
  EXPECT_EQ(*a, *n);
  EXPECT_EQ(a->project_id, std::nullopt);
  EXPECT_EQ(a->directory_metadata[0].identity, (DirectoryEntryIdentity{}));
}

// Each case carries a function instead of finished text, so the journal is built when its test
// runs and not while the cases are being registered.
class MalformedJournal : public ::testing::TestWithParam<std::pair<const char*, std::function<std::string()>>> {};
TEST_P(MalformedJournal, DoesNotParse) {
  auto r = parse_lifecycle_journal(GetParam().second());
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
}
// Applies one change to the sample and returns compact JSON. Indentation is not required by the
// parser, so a refusal comes from the change and not from the layout.
std::string edited(const std::function<void(Json&)>& edit) {
  Json j = to_json(sample());
  edit(j);
  return j.dump();
}
INSTANTIATE_TEST_SUITE_P(
    Shapes, MalformedJournal,
    ::testing::Values(
        std::pair{"extra_key", std::function([] { return edited([](Json& j) { j["extra"] = 1; }); })},
        std::pair{"repeated_key", std::function([] {
                    // A Json object holds one value per key, so the repeat has to be made in the
                    // text: position 1 is just after the opening brace, which puts a second status
                    // ahead of the real one.
                    std::string s = to_json(sample()).dump();
                    return s.insert(1, "\"status\":\"prepared\",");
                  })},
        std::pair{"missing_status", std::function([] { return edited([](Json& j) { j.erase("status"); }); })},
        std::pair{"unknown_kind", std::function([] { return edited([](Json& j) { j["kind"] = "move_group"; }); })},
        std::pair{"nanoseconds_too_wide", std::function([] {
                    // 4294967296 is 2 to the power 32, one more than an unsigned 32-bit value can
                    // hold; a parser that narrowed it silently would read 0.
                    return edited([](Json& j) { j["directoryMetadata"][0]["modifiedNanoseconds"] = 4294967296ull; });
                  })},
        std::pair{"negative_inode", std::function([] {
                    return edited([](Json& j) { j["directoryMetadata"][0]["identity"]["inode"] = -1; });
                  })},
        std::pair{"fractional_version", std::function([] { return edited([](Json& j) { j["schemaVersion"] = 1.5; }); })},
        std::pair{"metadata_extra_key", std::function([] {
                    return edited([](Json& j) { j["directoryMetadata"][1]["mode"] = 7; });
                  })},
        std::pair{"trailing_text", std::function([] { return to_json(sample()).dump() + "x"; })}),
    [](const auto& info) { return std::string(info.param.first); });

TEST(WriteLifecycleJournal, PublishesAPrivateFileUnderItsFinalName) {
  velmar::test::TempDir dir;
  ASSERT_TRUE(write_lifecycle_transaction_journal(dir.path(), sample()).ok());
  // A single name in the folder means the preparing file was renamed and not copied.
  EXPECT_EQ(velmar::test::names_in(dir.path()), std::vector<std::string>{kLifecycleJournalName});
  struct stat st{};
  ASSERT_EQ(::stat((dir / kLifecycleJournalName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*parse_lifecycle_journal(test::read_file(dir / kLifecycleJournalName)), sample());
}

TEST(WriteLifecycleJournal, NeverReplacesAnEarlierAttempt) {
  velmar::test::TempDir dir;
  test::write_file(dir / kLifecycleJournalPreparingName, "stray");
  auto stray = write_lifecycle_transaction_journal(dir.path(), sample());
  ASSERT_FALSE(stray.ok());
  EXPECT_EQ(stray.error().code, NativeError::Code::AlreadyExists);
  EXPECT_EQ(stray.error().path, (dir / kLifecycleJournalPreparingName).string());
  EXPECT_EQ(test::read_file(dir / kLifecycleJournalPreparingName), "stray");

  // Now the preparing name is free and the final one is taken, so the attempt gets one step
  // further before it fails.
  fs::remove(dir / kLifecycleJournalPreparingName);
  test::write_file(dir / kLifecycleJournalName, "published");
  auto published = write_lifecycle_transaction_journal(dir.path(), sample());
  ASSERT_FALSE(published.ok());
  EXPECT_EQ(published.error().path, (dir / kLifecycleJournalName).string());
  EXPECT_EQ(test::read_file(dir / kLifecycleJournalName), "published");
  // The preparing file of the failed attempt stays behind: it was written in full before the final
  // name turned out to be taken.
  EXPECT_EQ(velmar::test::names_in(dir.path()), (std::vector<std::string>{kLifecycleJournalName, kLifecycleJournalPreparingName}));
}

TEST(WriteLifecycleJournal, HoldsTheSizeLimitBeforeWritingAnything) {
  auto j = sample();
  const std::size_t base = serialize_lifecycle_journal(j)->size();
  // Each x is one byte in the JSON, as it needs no escape. With a base of 1500 bytes, 67108864 -
  // 1500 = 67107364 of them would bring the text to the limit exactly.
  j.path += std::string(kJournalLimit - base, 'x');
  auto exact = serialize_lifecycle_journal(j);
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->size(), kJournalLimit);

  // One more byte makes 67108865. The folder must stay empty, so the size is checked before the
  // preparing file is created.
  j.path += "x";
  velmar::test::TempDir other;
  auto over = write_lifecycle_transaction_journal(other.path(), j);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().limit, "layout transaction journals are limited to 67108864 bytes");
  EXPECT_TRUE(velmar::test::names_in(other.path()).empty());
}

}  // namespace
}  // namespace velmar::project_layout

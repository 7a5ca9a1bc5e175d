// The manifest's records: what decoding accepts and refuses, the exact
// bytes it is written in, and the checks every reader applies before it
// trusts a manifest.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fs/revision.hpp"
#include "support/json_dump.hpp"
#include "transfer/manifest.hpp"
#include "transfer/manifest_checks.hpp"

namespace velmar::transfer {

namespace {

// The digest belongs to the seven bytes "# Plan\n", so the document in valid_manifest can give 7
// as its size and carry this text both as its sha256 and inside its entry name. The upper-case
// digest case further down also needs it to hold at least one letter, since upper-casing digits
// alone would change nothing.
const std::string kSha = revision_for_bytes("# Plan\n");

// A manifest that passes every check: one root, one document, one placeholder.
Json valid_manifest() {
  // The records lean on one another: the document's sourcePath is the root's sourcePath, a slash
  // and its relativePath ("/data/notes" and "a/Plan.md"), and its rootId names the root "r". A
  // test that moves the document has to change both paths, or it meets a different fault from the
  // one it is after. The placeholder has no reason on purpose, because other tests look at what is
  // written for it. The value is built anew on each call, so callers may change it freely.
  return Json{{"format", "velmar-transfer"},
              {"formatVersion", 2},
              {"exportedAt", "1700000000000"},
              {"sourceAppVersion", "0.3.1"},
              {"appStateArchivePath", "state/appstate.json"},
              {"roots", Json::array({{{"id", "r"}, {"sourcePath", "/data/notes"}, {"archivePrefix", "Notes"}}})},
              {"documents", Json::array({{{"sourcePath", "/data/notes/a/Plan.md"},
                                          {"rootId", "r"},
                                          {"relativePath", "a/Plan.md"},
                                          {"archivePath", "documents/" + kSha + ".md"},
                                          {"bytes", 7},
                                          {"sha256", kSha}}})},
              {"ghosts", Json::array({{{"id", "g"}, {"kind", "file"}, {"originalPath", "/data/notes/a/pic.png"},
                                       {"title", "pic.png"}, {"rootId", "r"}, {"relativePath", "a/pic.png"}}})},
              {"excluded", Json::array({"socials_credentials", "native_grants", "calendar_authorization", "derived_caches"})}};
}

// The text with the first member named `key` given `value` as written.
std::string with_member(std::string text, const std::string& key, const std::string& value) {
  // Expects the compact text of dump(), with no space after the colon, and a key that is present.
  // The value starts after the key, its two quotes and the colon: for `bytes` that is 5 + 3 = 8
  // characters past the opening quote. Editing the text rather than the tree lets a test write
  // numbers such as -0 or 2e0 exactly as spelled.
  const std::size_t at = text.find("\"" + key + "\":");
  const std::size_t from = at + key.size() + 3;
  std::size_t to = from;
  // A string value ends at the next quote, so the replaced one must not contain an escaped quote.
  // Other values run up to a comma or closing brace, which fits numbers and literals but would cut
  // an array or object short.
  if (text[from] == '"')
    to = text.find('"', from + 1) + 1;
  else
    while (text[to] != ',' && text[to] != '}') ++to;
  return text.replace(from, to - from, value);
}

// Success and failure share one string: empty means the text decoded. Tables can then hold "" for
// an accepted manifest and the exact message for a refused one.
std::string decode_error(const std::string& text) {
  auto r = decode_manifest(text);
  return r ? "" : r.error();
}

// Decoding settles shape and type, not meaning: version 7 decodes here and it is validate_manifest
// that refuses an unsupported version. Records also differ in strictness. The manifest itself,
// documents and placeholders skip keys they don't know, while hierarchy and companion entries
// refuse them by name.
TEST(ManifestRecords, DecodingFollowsEachRecordsRules) {
  const std::string valid = valid_manifest().dump();
  // Changes are made to a tree and then dumped, so what comes out is well-formed JSON with a wrong
  // shape or value. Cases that need broken or repeated text join strings instead.
  auto with = [&](const std::function<void(Json&)>& change) {
    Json j = valid_manifest();
    change(j);
    return j.dump();
  };
  struct Case {
    std::string name;
    std::string text;
    std::string expected;  // empty: decodes
  };
  // Absent, null and empty are three different things here. A hierarchy may be an empty list but
  // not null; a placeholder's bytes may be null but its reason may not; a document may lack rootId
  // but not bytes. 4294967296 is 2^32, one more than a u32 holds, and 2.0 is refused although its
  // value is whole.
  const Case cases[] = {
      {"valid", valid, ""},
      {"trailing line break", valid + "\n", ""},
      {"second value", valid + " {}", "x"},
      {"hierarchy null", with([](Json& j) { j["hierarchy"] = nullptr; }), "x"},
      {"empty hierarchy", with([](Json& j) { j["hierarchy"] = Json::array(); }), ""},
      {"ghost reason null", with([](Json& j) { j["ghosts"][0]["reason"] = nullptr; }), "x"},
      {"ghost bytes null", with([](Json& j) { j["ghosts"][0]["bytes"] = nullptr; }), ""},
      {"document without bytes", with([](Json& j) { j["documents"][0].erase("bytes"); }), "missing field `bytes`"},
      {"document without rootId", with([](Json& j) { j["documents"][0].erase("rootId"); }), ""},
      {"version too wide", with([](Json& j) { j["formatVersion"] = 4294967296ull; }), "x"},
      {"version negative", with([](Json& j) { j["formatVersion"] = -1; }), "x"},
      {"version fraction", with([](Json& j) { j["formatVersion"] = 2.0; }), "x"},
      {"version text", with([](Json& j) { j["formatVersion"] = "2"; }), "x"},
      {"version seven", with([](Json& j) { j["formatVersion"] = 7; }), ""},
      {"exportedAt number", with([](Json& j) { j["exportedAt"] = 5; }), "x"},
      {"extra top-level key", with([](Json& j) { j["extra"] = {1, 2}; }), ""},
      {"extra document key", with([](Json& j) { j["documents"][0]["extra"] = true; }), ""},
      {"extra hierarchy key",
       with([](Json& j) {
         // Same kind of extra key as in the two cases above, but inside a hierarchy entry it is a
         // fault. The message lists the accepted keys in the order in which the positional form
         // takes its values.
         j["hierarchy"] = Json::array({{{"kind", "project"}, {"id", "p"}, {"rootId", "r"}, {"relativeDirectory", "P -- Project"}, {"x", 1}}});
       }),
       "unknown field `x`, expected one of `kind`, `id`, `rootId`, `relativeDirectory`, `projectId`"},
      {"hierarchy kind capital",
       with([](Json& j) {
         // Variant names are matched with their case, so "Project" is as unknown as "folder".
         j["hierarchy"] = Json::array({{{"kind", "Project"}, {"id", "p"}, {"rootId", "r"}, {"relativeDirectory", "P -- Project"}}});
       }),
       "unknown variant `Project`, expected one of `project`, `group`, `disconnected_group`"},
      {"hierarchy kind key in capitals",
       with([](Json& j) {
         // `Kind` is reported as an unknown field, not `kind` as a missing one: a strict record
         // stops at the foreign key before it can notice what is absent.
         j["hierarchy"] = Json::array({{{"Kind", "project"}, {"id", "p"}, {"rootId", "r"}, {"relativeDirectory", "P -- Project"}}});
       }),
       "unknown field `Kind`, expected one of `kind`, `id`, `rootId`, `relativeDirectory`, `projectId`"},
      {"ghost kind key in capitals",
       with([](Json& j) {
         // The counterpart for a tolerant record: the capitalised key is skipped like any unlisted
         // one, and the fault that remains is the missing `kind`.
         j["ghosts"][0].erase("kind");
         j["ghosts"][0]["Kind"] = "file";
       }),
       "missing field `kind`"},
      {"disconnected group",
       with([](Json& j) {
         // A disconnected group decodes without a projectId. Whether one may be given at all is
         // left to validate_manifest, which refuses it.
         j["hierarchy"] = Json::array({{{"kind", "disconnected_group"}, {"id", "g"}, {"rootId", "r"}, {"relativeDirectory", "G -- Group"}}});
       }),
       ""},
      {"hierarchy kind folder",
       with([](Json& j) {
         j["hierarchy"] = Json::array({{{"kind", "folder"}, {"id", "p"}, {"rootId", "r"}, {"relativeDirectory", "P -- Project"}}});
       }),
       "unknown variant `folder`, expected one of `project`, `group`, `disconnected_group`"},
      {"extra companion key",
       with([](Json& j) {
         // Companions are strict too, and have no optional member: the three names in the message
         // are the whole record.
         j["companions"] = Json::array({{{"rootId", "r"}, {"ownerRelativePath", "a/Plan.md"}, {"relativeDirectory", "a/Plan"}, {"x", 1}}});
       }),
       "unknown field `x`, expected one of `rootId`, `ownerRelativePath`, `relativeDirectory`"},
      {"positional hierarchy entry without its optional value",
       with([](Json& j) { j["hierarchy"] = Json::array({Json::array({"project", "p", "r", "P -- Project"})}); }),
       "invalid length 4, expected struct TransferHierarchyEntry with 5 elements"},
      {"positional hierarchy entry with null for it",
       with([](Json& j) { j["hierarchy"] = Json::array({Json::array({"project", "p", "r", "P -- Project", nullptr})}); }),
       ""},
      {"ghost kind as one-member object", with([](Json& j) { j["ghosts"][0]["kind"] = {{"folder", nullptr}}; }), ""},
      {"format twice", "{\"format\":\"velmar-transfer\"," + valid.substr(1), "duplicate field `format`"},
      {"root as short array", with([](Json& j) { j["roots"][0] = Json::array({"r", "/data/notes"}); }),
       "invalid length 2, expected struct TransferSourceRoot with 3 elements"},
  };
  for (const Case& c : cases) {
    const std::string got = decode_error(c.text);
    // "x" asks for some error and leaves its wording open; other entries must match to the letter,
    // and an empty one means the text has to decode.
    if (c.expected == "x")
      EXPECT_FALSE(got.empty()) << c.name;
    else
      EXPECT_EQ(got, c.expected) << c.name;
  }
  // An unlisted key may come twice in a tolerant record.
  std::string twice = valid;
  // The search includes the whole path because the root also has a `sourcePath`, which comes
  // earlier in the text. The pair lands at the front of the document record. Compare the "format
  // twice" case, where repeating a listed key is a fault.
  twice.insert(twice.find("\"sourcePath\":\"/data/notes/a/Plan.md\""), "\"x\":1,\"x\":2,");
  EXPECT_EQ(decode_error(twice), "");
}

// The page's precondition records, decoded from the parsed arguments: the
// common two-text object and every other form give what the record's rules give.
TEST(ManifestRecords, PreconditionsDecodeByTheRecordsRulesInEveryForm) {
  // Both fields are joined with a bar so that one string comparison covers them, and a failure
  // gets a prefix that no expected success starts with. A record with two empty texts therefore
  // gives "|", which shows that decoding does not judge the contents.
  auto decoded = [](const Json& value) {
    auto r = decode_precondition(value);
    return r ? r->source_path + "|" + r->sha256 : "error: " + r.error();
  };
  struct Case {
    Json value;
    std::string expected;
  };
  // An unlisted key is skipped, so the misspelt `sha` surfaces as a missing `sha256`. With nothing
  // present, the first field in the record's order is the one reported. The array form goes by
  // position, path first and digest second, and must have its full length.
  const Case cases[] = {
      {{{"sourcePath", "/n/a.md"}, {"sha256", kSha}}, "/n/a.md|" + kSha},
      {{{"sha256", kSha}, {"sourcePath", "/n/\"q\".md"}}, "/n/\"q\".md|" + kSha},
      {{{"sourcePath", ""}, {"sha256", ""}}, "|"},
      {{{"sourcePath", "/n/a.md"}, {"sha256", kSha}, {"extra", 1}}, "/n/a.md|" + kSha},
      {{{"sourcePath", "/n/a.md"}, {"extra", 1}}, "error: missing field `sha256`"},
      {{{"sourcePath", "/n/a.md"}, {"sha", kSha}}, "error: missing field `sha256`"},
      {{{"sourcePath", 5}, {"sha256", kSha}}, "error: invalid type: integer `5`, expected a string"},
      {{{"sourcePath", "/n/a.md"}, {"sha256", nullptr}}, "error: invalid type: null, expected a string"},
      {{{"sourcePath", Json::array({"/n/a.md"})}, {"sha256", kSha}}, "error: invalid type: a sequence, expected a string"},
      {Json::array({"/n/a.md", kSha}), "/n/a.md|" + kSha},
      {Json::array({"/n/a.md"}), "error: invalid length 1, expected struct TransferDocumentPrecondition with 2 elements"},
      {Json::object(), "error: missing field `sourcePath`"},
      {"/n/a.md", "error: invalid type: string \"/n/a.md\", expected struct TransferDocumentPrecondition with 2 elements"},
      {nullptr, "error: invalid type: null, expected struct TransferDocumentPrecondition with 2 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(decoded(c.value), c.expected) << c.value.dump();
}

// Faults are reported in the order of the text, not of the record's fields, and reading ends at
// the first one. A reader that parsed the whole text into a tree before looking at the fields
// would report the syntax error or the later fault instead.
TEST(ManifestRecords, ReadInOnePassWithTheFirstFaultMetReported) {
  const std::string valid = valid_manifest().dump();
  // With the opening brace gone, a case can write its own brace and a member of its choice ahead
  // of the regular ones. In "excluded written first" the key then occurs twice, yet the wrong type
  // of the first occurrence is what gets reported, since the second is not reached.
  const std::string body = valid.substr(1);  // the members and the closing brace
  struct Case {
    std::string name;
    std::string text;
    std::string expected;  // empty: decodes; "x": any reader's message
  };
  // "{\"format\":5,," is broken after the 5, but the reader has already refused the number by
  // then. The skipped values still have to be valid JSON and valid UTF-8. 18446744073709551615 is
  // 2^64 - 1, the largest u64, and passes; one more does not. Minus zero is refused as written
  // even though it equals zero.
  const Case cases[] = {
      // A bad value written first wins over one earlier in the table, and
      // over a syntax error further on.
      {"excluded written first", "{\"excluded\":5," + body, "invalid type: integer `5`, expected a sequence"},
      {"field fault before a syntax fault", "{\"format\":5,,", "invalid type: integer `5`, expected a string"},
      {"duplicate before a missing key", R"({"format":"a","format":"a"})", "duplicate field `format`"},
      // Values nobody reads are still checked, and deep nesting costs no stack.
      {"deeply nested extra", "{\"extra\":" + std::string(200000, '[') + std::string(200000, ']') + "," + body, ""},
      {"malformed extra", "{\"extra\":[1,,2]," + body, "x"},
      {"unfinished", valid.substr(0, valid.size() - 1), "x"},
      {"byte-order mark", "\xEF\xBB\xBF" + valid, "x"},
      {"not UTF-8", "{\"extra\":\"\xFF\"," + body, "x"},
      {"lone surrogate", "{\"extra\":\"\\udc00\"," + body, "x"},
      {"minus zero version", with_member(valid, "formatVersion", "-0"), "invalid value: integer `-0`, expected u32"},
      {"exponent version", with_member(valid, "formatVersion", "2e0"), "invalid type: floating point `2e0`, expected u32"},
      {"u64 bytes at its limit", with_member(valid, "bytes", "18446744073709551615"), ""},
      {"u64 bytes beyond", with_member(valid, "bytes", "18446744073709551616"), "x"},
  };
  for (const Case& c : cases) {
    const std::string got = decode_error(c.text);
    if (c.expected == "x")
      EXPECT_FALSE(got.empty()) << c.name;
    else
      EXPECT_EQ(got, c.expected) << c.name;
  }
  // Escapes decode to the characters they stand for.
  Json j = valid_manifest();
  auto escaped = decode_manifest(with_member(j.dump(), "title", R"("caf\u00e9 \ud83d\ude00 \"q\" \\ \/")"));
  ASSERT_TRUE(escaped.ok()) << escaped.error();
  EXPECT_EQ(escaped->ghosts.at(0).title, "café 😀 \"q\" \\ /");
}

// The layout is checked in fragments and then by a round trip: the pretty text has to decode, and
// writing the result again must give the same bytes.
TEST(ManifestRecords, WrittenInTheFixedPrettyLayoutAndReadBackUnchanged) {
  Json j = valid_manifest();
  // An empty hierarchy would be left out of the text, so the layout of its entries can be seen
  // only with at least one present.
  j["hierarchy"] = Json::array({{{"kind", "project"}, {"id", "p"}, {"rootId", "r"}, {"relativeDirectory", "P -- Project"}}});
  auto manifest = decode_manifest(j.dump());
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  const std::string pretty = write_manifest_pretty(*manifest);
  EXPECT_NE(pretty.find("  \"hierarchy\": [\n    {\n      \"kind\": \"project\",\n      \"id\": \"p\",\n"),
            std::string::npos)
      << pretty;
  // `excluded` follows straight after a list of records, with no empty companions list in between;
  // the next check confirms that the key is missing altogether.
  EXPECT_NE(pretty.find("    }\n  ],\n  \"excluded\": ["), std::string::npos) << pretty;
  EXPECT_EQ(pretty.find("companions"), std::string::npos);
  // valid_manifest gives its placeholder no reason, so this text was supplied between reading and
  // writing.
  EXPECT_NE(pretty.find("\"reason\": \"excluded_from_transfer\""), std::string::npos);
  // The text ends with the closing brace; a final line break would fail here. Decoding accepts
  // one, as the "trailing line break" case shows.
  EXPECT_EQ(pretty.back(), '}');
  auto again = decode_manifest(pretty);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(write_manifest_pretty(*again), pretty);
  // Compact text has neither line breaks nor a space after a colon. The second search works
  // because none of the manifest's own texts contains a quote followed by a colon and a space.
  const std::string compact = write_manifest_compact(*again);
  EXPECT_EQ(compact.find('\n'), std::string::npos);
  EXPECT_EQ(compact.find("\": "), std::string::npos);
  // The two layouts differ in white space alone: parsed, they are the same value.
  EXPECT_EQ(Json::parse(compact), Json::parse(pretty));
}

// The documents are written straight out rather than as a tree: whatever
// their texts hold, the manifest is the serializer's text of the whole.
TEST(ManifestRecords, PrettyTextIsTheSerializersWhateverTheDocumentsHold) {
  struct Documents {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> texts;  // a source path, a root id
  };
  // Each path starts with the nine characters "/library/", which the loop cuts off with substr(9);
  // a shorter path would throw there. The last case puts the text of an empty document list, line
  // break and quotes included, inside a path. Escaped properly, it can't be mistaken for the list
  // itself.
  const Documents cases[] = {
      {"none", {}},
      {"one, plain", {{"/library/Plan.md", "root"}}},
      {"without a root", {{"/library/Plan.md", std::nullopt}, {"/library/Other.md", "root"}}},
      {"quotes and backslashes", {{"/library/a \"b\" \\ c.md", "r\"oot"}}},
      {"control characters", {{std::string("/library/tab\tnew\nline\x01\x1f\x7f.md"), "root"}}},
      {"non-ASCII", {{"/library/Caf\xC3\xA9 \xF0\x9F\x98\x80.md", "r\xC3\xB6\xC3\xB6t"}}},
      {"invalid UTF-8", {{"/library/bad\xC3(\xFF.md", "root\x80"}}},
      {"the members' own text", {{"/library/\n  \"documents\": [].md", "root"}}},
  };
  for (const Documents& c : cases) {
    SCOPED_TRACE(c.name);
    Json j = valid_manifest();
    // The documents are emptied before decoding and added to the decoded struct afterwards. They
    // can't go through the decoder, because it refuses text that is not UTF-8 and one case needs
    // such bytes.
    j["documents"] = Json::array();
    auto manifest = decode_manifest(j.dump());
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    // Gives the part of the text before the documents some escaping as well.
    manifest->roots.at(0).source_path = "/library/\"quoted\"";
    for (const auto& [path, root] : c.texts) {
      const std::string revision = revision_for_bytes(path);
      // The size is made up: it just gives differing, larger numbers to print. "/library/Plan.md"
      // has 16 characters and yields 16000048. That does no harm, as this manifest is written but
      // not validated.
      manifest->documents.push_back({path, root, "Notes/" + path.substr(9), "documents/" + revision + ".md",
                                     path.size() * 1000003, revision});
    }
    // manifest_to_json builds the full tree, and its dump with an indent of 2 is the reference.
    // Equality byte for byte covers the empty list, the commas between records, a left-out root id
    // and the treatment of invalid UTF-8. A change to the layout has to be made on both sides.
    EXPECT_EQ(write_manifest_pretty(*manifest), lossy_dump(manifest_to_json(*manifest), 2));
  }
}

// A marker may list its keys in any order, as the first line shows with `id` in front, but an
// unknown key is refused just as in hierarchy entries.
TEST(ManifestRecords, MarkersAreStrict) {
  EXPECT_TRUE(decode_layout_marker(R"({"id":"p","kind":"group","schemaVersion":1})").ok());
  EXPECT_EQ(decode_layout_marker(R"({"id":"p","kind":"group","schemaVersion":1,"x":0})").error(),
            "unknown field `x`, expected one of `schemaVersion`, `kind`, `id`");
  // A marker knows two kinds, fewer than a hierarchy entry does: the message does not offer
  // `disconnected_group`.
  EXPECT_EQ(decode_layout_marker(R"({"id":"p","kind":"folder","schemaVersion":1})").error(),
            "unknown variant `folder`, expected `project` or `group`");
  // By position the values are schemaVersion, kind and id. Here the first two fit and the missing
  // third is reported as a wrong length rather than as a missing field.
  EXPECT_EQ(decode_layout_marker(R"([1,"group"])").error(),
            "invalid length 2, expected struct TransferLayoutMarker with 3 elements");
}

// A missing member, a null and an empty list all end the same way, with no key in the output.
// Reading such a manifest and writing it again thus drops the difference between them.
TEST(ManifestRecords, WritingLeavesOutWhatHasNoValue) {
  Json j = valid_manifest();
  j["documents"][0].erase("rootId");
  j["ghosts"][0]["bytes"] = nullptr;
  j["ghosts"][0]["modifiedAt"] = nullptr;
  j["hierarchy"] = Json::array();
  j["companions"] = Json::array();
  auto manifest = decode_manifest(j.dump());
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  // The text is parsed again so that `contains` can tell a missing key from one written as null; a
  // null would count as present and fail the checks.
  const Json written = Json::parse(write_manifest_compact(*manifest));
  EXPECT_FALSE(written["documents"][0].contains("rootId"));
  EXPECT_FALSE(written["ghosts"][0].contains("bytes"));
  EXPECT_FALSE(written["ghosts"][0].contains("modifiedAt"));
  // The exception: a reason that was not given is written out with its default.
  EXPECT_EQ(written["ghosts"][0]["reason"], "excluded_from_transfer");
  EXPECT_FALSE(written.contains("hierarchy"));
  EXPECT_FALSE(written.contains("companions"));
  // The order of the top-level keys is part of the format. Because this Json type keeps members in
  // the order of the text, the list shows how they were written and not a sorted view.
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "formatVersion", "exportedAt", "sourceAppVersion",
                                            "appStateArchivePath", "roots", "documents", "ghosts", "excluded"}));
  // Non-ASCII text is written as its own bytes, control characters escaped.
  manifest->ghosts[0].title = "caf\xC3\xA9\x01";
  EXPECT_NE(write_manifest_compact(*manifest).find("\"caf\xC3\xA9\\u0001\""), std::string::npos);
}

// Each case changes a valid manifest, and the changed one must still decode, so the refusal comes
// from validate_manifest. The expected text also fixes which rule speaks when a change could be
// seen as breaking more than one.
TEST(ManifestChecks, EachRuleRefusesWithItsMessage) {
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    std::string expected;  // message or limit text; empty: passes
  };
  const std::string unsupported = "Transfer archive uses an unsupported format version";
  const std::string bad_document = "Transfer manifest contains an invalid Markdown document";
  const std::string bad_ghost_path = "Transfer placeholder references an invalid path";
  // Adds a copy of the first document at another place. Both paths move together, since a
  // sourcePath that does not match its relativePath is refused. Entry name, size and digest stay,
  // so two documents share one archive entry, which is allowed.
  auto second_document = [](Json& j, const std::string& relative) {
    Json d = j["documents"][0];
    d["relativePath"] = relative;
    d["sourcePath"] = "/data/notes/" + relative;
    j["documents"].push_back(d);
  };
  // Limits are tested on both sides. A timestamp may have 64 characters but not 65. A document may
  // have 67108864 bytes (64 times 1024 times 1024) and not one more. A placeholder's size has to
  // stay below 2^53, so 9007199254740991 passes and the next number fails.
  const Case cases[] = {
      {"valid", [](Json&) {}, ""},
      {"version 3", [](Json& j) { j["formatVersion"] = 3; }, unsupported},
      {"format case", [](Json& j) { j["format"] = "Velmar-transfer"; }, unsupported},
      {"state path case", [](Json& j) { j["appStateArchivePath"] = "State/appstate.json"; }, unsupported},
      {"timestamp 64", [](Json& j) { j["exportedAt"] = std::string(64, '1'); }, ""},
      {"timestamp 65", [](Json& j) { j["exportedAt"] = std::string(65, '1'); }, "Transfer export timestamp is missing or too long"},
      {"65 roots",
       [](Json& j) {
         // One root is there already, so 64 more make 65. Ids, sources and prefixes all differ,
         // which leaves the number of roots as the sole fault.
         for (int i = 0; i < 64; ++i)
           j["roots"].push_back({{"id", "x" + std::to_string(i)}, {"sourcePath", "/x/" + std::to_string(i)}, {"archivePrefix", "X" + std::to_string(i)}});
       },
       "transfer manifest contains too many records"},
      {"exclusions reordered", [](Json& j) { std::swap(j["excluded"][0], j["excluded"][1]); },
       "Transfer manifest does not declare the required exclusions"},
      {"prefixes differ in case",
       [](Json& j) { j["roots"].push_back({{"id", "s"}, {"sourcePath", "/other"}, {"archivePrefix", "notes"}}); },
       "Transfer manifest has invalid or colliding roots"},
      {"same root with a trailing slash",
       [](Json& j) { j["roots"].push_back({{"id", "s"}, {"sourcePath", "/data/notes/"}, {"archivePrefix", "Other"}}); },
       "Transfer manifest has invalid or colliding roots"},
      {"relative root source",
       [](Json& j) { j["roots"].push_back({{"id", "s"}, {"sourcePath", "other"}, {"archivePrefix", "Other"}}); },
       "Transfer manifest has invalid or colliding roots"},
      {"entry not named by its digest", [](Json& j) { j["documents"][0]["archivePath"] = "documents/x.md"; }, bad_document},
      {"document of another kind",
       [](Json& j) {
         // Both paths get the new extension; with one changed, the mismatch between them would
         // also be a reason to refuse.
         j["documents"][0]["relativePath"] = "a/Plan.txt";
         j["documents"][0]["sourcePath"] = "/data/notes/a/Plan.txt";
       },
       bad_document},
      {"document at the limit", [](Json& j) { j["documents"][0]["bytes"] = 67108864; }, ""},
      {"document over the limit", [](Json& j) { j["documents"][0]["bytes"] = 67108865; }, bad_document},
      {"upper-case digest",
       [](Json& j) {
         // The entry name keeps its lower-case digest, so the two no longer agree as text. Digests
         // are not compared without regard to case, unlike paths and prefixes.
         std::string sha = kSha;
         for (char& c : sha) c = static_cast<char>(std::toupper(c));
         j["documents"][0]["sha256"] = sha;
       },
       bad_document},
      {"document elsewhere than its relative path", [](Json& j) { j["documents"][0]["sourcePath"] = "/data/notes/b/Plan.md"; },
       bad_document},
      {"no root", [](Json& j) { j["documents"][0].erase("rootId"); }, "Transfer document has no source root"},
      {"unknown root", [](Json& j) { j["documents"][0]["rootId"] = "q"; }, "Transfer document refers to an unknown source root"},
      {"identical bytes at two places", [&](Json& j) { second_document(j, "b/Plan.md"); }, ""},
      {"paths differ in case", [&](Json& j) { second_document(j, "a/plan.md"); }, "Transfer manifest contains colliding Markdown paths"},
      {"ghost without reason passes", [](Json& j) { j["ghosts"][0].erase("reason"); }, ""},
      {"ghost reason unknown", [](Json& j) { j["ghosts"][0]["reason"] = "missing"; }, "Transfer manifest contains an invalid placeholder"},
      {"ghost root without path", [](Json& j) { j["ghosts"][0].erase("relativePath"); }, bad_ghost_path},
      {"ghost bytes below 2^53", [](Json& j) { j["ghosts"][0]["bytes"] = 9007199254740991ull; }, ""},
      {"ghost bytes 2^53", [](Json& j) { j["ghosts"][0]["bytes"] = 9007199254740992ull; }, bad_ghost_path},
      {"companion in format 1",
       [](Json& j) {
         // The same companion passes under format 2 in the next case. The message also shows that
         // version 1 gets past the version check, which version 3 does not.
         j["formatVersion"] = 1;
         j["companions"] = Json::array({{{"rootId", "r"}, {"ownerRelativePath", "a/Plan.md"}, {"relativeDirectory", "a/Plan"}}});
       },
       "Companion ownership requires transfer format 2"},
      {"companion beside its owner",
       [](Json& j) { j["companions"] = Json::array({{{"rootId", "r"}, {"ownerRelativePath", "a/Plan.md"}, {"relativeDirectory", "a/Plan"}}}); },
       ""},
      {"companion elsewhere",
       [](Json& j) { j["companions"] = Json::array({{{"rootId", "r"}, {"ownerRelativePath", "a/Plan.md"}, {"relativeDirectory", "a/Other"}}}); },
       "Invalid or colliding companion ownership relationship"},
      {"hierarchy group of another project",
       [](Json& j) {
         // The Group names Project p, whose directory is "P -- Project", but it lies under "Q --
         // Project". Naming the right Project is not enough; the parent directory has to be that
         // Project's own.
         j["hierarchy"] = Json::array({{{"kind", "project"}, {"id", "p"}, {"rootId", "r"}, {"relativeDirectory", "P -- Project"}},
                                       {{"kind", "group"}, {"id", "g"}, {"rootId", "r"}, {"relativeDirectory", "Q -- Project/G -- Group"}, {"projectId", "p"}}});
       },
       "Transfer hierarchy Group is not a direct child of its Project"},
      {"64 roots",
       [](Json& j) {
         // 63 added to the one present make 64, the largest number allowed.
         for (int i = 0; i < 63; ++i)
           j["roots"].push_back({{"id", "x" + std::to_string(i)}, {"sourcePath", "/x/" + std::to_string(i)}, {"archivePrefix", "X" + std::to_string(i)}});
       },
       ""},
      {"same root with backslashes",
       [](Json& j) { j["roots"].push_back({{"id", "s"}, {"sourcePath", "\\data\\notes"}, {"archivePrefix", "Other"}}); },
       "Transfer manifest has invalid or colliding roots"},
      {"resource of a shared entry named by its entry alone",
       [&](Json& j) {
         // Both documents now point to the same archive entry, so the entry name alone does not
         // say whose resource the placeholder stands for, and it is refused.
         second_document(j, "b/Plan.md");
         j["ghosts"][0] = {{"id", "g"}, {"kind", "file"}, {"originalPath", "/x"}, {"title", "x"}, {"resourceId", "res"},
                           {"documentArchivePath", "documents/" + kSha + ".md"}};
       },
       bad_ghost_path},
      {"resource of a shared entry named by its source too",
       [&](Json& j) {
         // As above, but the source path picks out b/Plan.md from the two documents, which settles
         // the owner.
         second_document(j, "b/Plan.md");
         j["ghosts"][0] = {{"id", "g"}, {"kind", "file"}, {"originalPath", "/x"}, {"title", "x"}, {"resourceId", "res"},
                           {"documentSourcePath", "/data/notes/b/Plan.md"}, {"documentArchivePath", "documents/" + kSha + ".md"}};
       },
       ""},
      {"two placeholders for one resource",
       [](Json& j) {
         // The second source path differs by a trailing slash, which is ignored. Both placeholders
         // therefore claim resource "res" of one document, and their different ids and kinds do
         // not help.
         j["ghosts"] = Json::array({{{"id", "g"}, {"kind", "file"}, {"originalPath", "/x"}, {"title", "x"}, {"resourceId", "res"},
                                     {"documentSourcePath", "/data/notes/a/Plan.md"}},
                                    {{"id", "h"}, {"kind", "app"}, {"originalPath", "/y"}, {"title", "y"}, {"resourceId", "res"},
                                     {"documentSourcePath", "/data/notes/a/Plan.md/"}}});
       },
       bad_ghost_path},
      {"conversation inside a resource folder owning a companion",
       [&](Json& j) {
         // The second companion does sit beside its owner, so its position is not the fault. What
         // rules it out is the owner: c.md lies in Conversations inside a/Plan, the folder that
         // the first companion already assigns to a/Plan.md.
         second_document(j, "a/Plan/Conversations/c.md");
         j["companions"] = Json::array({{{"rootId", "r"}, {"ownerRelativePath", "a/Plan.md"}, {"relativeDirectory", "a/Plan"}},
                                        {{"rootId", "r"}, {"ownerRelativePath", "a/Plan/Conversations/c.md"},
                                         {"relativeDirectory", "a/Plan/Conversations/c"}}});
       },
       "Invalid or colliding companion ownership relationship"},
      {"Group and disconnected Group sharing an identity",
       [](Json& j) {
         // The directories differ, so there is no collision of places. A Group and a disconnected
         // Group draw on the same set of ids, and the second use of "g" is refused.
         j["hierarchy"] = Json::array({{{"kind", "group"}, {"id", "g"}, {"rootId", "r"}, {"relativeDirectory", "G -- Group"}},
                                       {{"kind", "disconnected_group"}, {"id", "g"}, {"rootId", "r"}, {"relativeDirectory", "H -- Group"}}});
       },
       "Transfer hierarchy contains an invalid disconnected Group"},
      {"Project and Group sharing an identity",
       [](Json& j) {
         // Projects and Groups have separate sets of ids, so both may be "p". The Group also comes
         // before its Project in the list, so a Group's Project has to be looked up in the whole
         // list and not just among the entries already read.
         j["hierarchy"] = Json::array({{{"kind", "group"}, {"id", "p"}, {"rootId", "r"}, {"relativeDirectory", "P -- Project/G -- Group"}, {"projectId", "p"}},
                                       {{"kind", "project"}, {"id", "p"}, {"rootId", "r"}, {"relativeDirectory", "P -- Project"}}});
       },
       ""},
      {"hierarchy group in its project, other case",
       [](Json& j) {
         // The parent is compared without regard to case: "p -- project" counts as "P -- Project".
         j["hierarchy"] = Json::array({{{"kind", "project"}, {"id", "p"}, {"rootId", "r"}, {"relativeDirectory", "P -- Project"}},
                                       {{"kind", "group"}, {"id", "g"}, {"rootId", "r"}, {"relativeDirectory", "p -- project/G -- Group"}, {"projectId", "p"}}});
       },
       ""},
  };
  for (const Case& c : cases) {
    Json j = valid_manifest();
    c.change(j);
    auto manifest = decode_manifest(j.dump());
    ASSERT_TRUE(manifest.ok()) << c.name << ": " << manifest.error();
    auto checked = validate_manifest(*manifest);
    std::string got;
    // A reached limit carries its text in `limit`, other errors in `message`. When the manifest
    // passes, `got` stays empty and matches an empty expectation.
    if (!checked) got = checked.error().code == NativeError::Code::LimitReached ? checked.error().limit : checked.error().message;
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Layout entries come from anyone: each one that names a bad identity, a
// place outside its rules or a place another entry claims refuses the whole
// manifest.
TEST(ManifestChecks, LayoutEntriesOutsideTheirRulesRefuseTheManifest) {
  // Base entries that the cases copy and alter. The folder lies directly in the project's
  // directory and names its id, so cases that use it list the project as well, apart from the one
  // about an unknown Project.
  const Json project = {{"kind", "project"}, {"id", "p1"}, {"rootId", "r"}, {"relativeDirectory", "W -- Project"}};
  const Json folder = {{"kind", "group"}, {"id", "g1"}, {"rootId", "r"}, {"relativeDirectory", "W -- Project/Ideas -- Folder"},
                       {"projectId", "p1"}};
  const Json loose = {{"kind", "disconnected_group"}, {"id", "g2"}, {"rootId", "r"}, {"relativeDirectory", "Loose -- Folder"}};
  const Json companion = {{"rootId", "r"}, {"ownerRelativePath", "a/Plan.md"}, {"relativeDirectory", "a/Plan"}};
  // The entry is taken by value, so the shared base entries stay as they are and calls can be
  // nested to change two members.
  const auto with = [](Json entry, const char* key, Json value) {
    entry[key] = std::move(value);
    return entry;
  };
  const auto add_document = [](Json& j, const std::string& relative) {
    Json d = j["documents"][0];
    d["relativePath"] = relative;
    d["sourcePath"] = "/data/notes/" + relative;
    j["documents"].push_back(d);
  };
  std::string long_id;
  // "é" takes two bytes in UTF-8, so 256 of them make 512 and the final "x" makes 513. In
  // characters that is just 257: the limit on an id is counted in bytes.
  for (int i = 0; i < 256; ++i) long_id += "\xC3\xA9";
  long_id += "x";
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string expected;
  };
  const std::string bad_id = "Transfer hierarchy contains an invalid layout identity";
  const std::string bad_companion = "Invalid or colliding companion ownership relationship";
  const std::string not_child = "Transfer hierarchy Group is not a direct child of its Project";
  // The faults in the hierarchy are told apart by message, down to a Folder that is misplaced and
  // one whose Project does not exist. Companion faults share a single message, so there the test
  // name alone says which rule is meant.
  const Case cases[] = {
      {"an id with surrounding space", [&](Json& j) { j["hierarchy"] = {with(project, "id", " p1")}; }, bad_id},
      {"an id with a control character", [&](Json& j) { j["hierarchy"] = {with(project, "id", "p\x01")}; }, bad_id},
      {"an id of 513 bytes", [&](Json& j) { j["hierarchy"] = {with(project, "id", long_id)}; }, bad_id},
      {"an unknown root", [&](Json& j) { j["hierarchy"] = {with(project, "rootId", "r9")}; },
       "Transfer hierarchy refers to an unknown source root"},
      {"a directory leaving its root", [&](Json& j) { j["hierarchy"] = {with(project, "relativeDirectory", "../W -- Project")}; },
       "Transfer path contains an invalid component"},
      {"a Project without its suffix", [&](Json& j) { j["hierarchy"] = {with(project, "relativeDirectory", "W")}; },
       "Transfer Project directory must have a name ending in \" -- Project\" or \" \xE2\x80\x94 Project\""},
      {"a Folder without its suffix",
       [&](Json& j) { j["hierarchy"] = {project, with(folder, "relativeDirectory", "W -- Project/Ideas")}; },
       "Transfer Group directory must have a name ending in \" -- Folder\", \" \xE2\x80\x94 Folder\", \" -- Group\" or \" \xE2\x80\x94 Group\""},
      {"a disconnected Folder naming a Project", [&](Json& j) { j["hierarchy"] = {project, with(loose, "projectId", "p1")}; },
       "Transfer hierarchy contains an invalid disconnected Group"},
      {"a Project naming a Project", [&](Json& j) { j["hierarchy"] = {with(project, "projectId", "p1")}; },
       "Transfer hierarchy contains an invalid or duplicate Project"},
      {"one directory twice, in another case",
       [&](Json& j) { j["hierarchy"] = {project, with(with(project, "id", "p2"), "relativeDirectory", "w -- Project")}; },
       "Transfer hierarchy contains colliding directories"},
      {"one Project twice", [&](Json& j) { j["hierarchy"] = {project, with(project, "relativeDirectory", "V -- Project")}; },
       "Transfer hierarchy contains an invalid or duplicate Project"},
      {"a Folder away from its Project",
       [&](Json& j) { j["hierarchy"] = {project, with(folder, "relativeDirectory", "Ideas -- Folder")}; }, not_child},
      {"a Folder deeper inside its Project",
       [&](Json& j) { j["hierarchy"] = {project, with(folder, "relativeDirectory", "W -- Project/A/Ideas -- Folder")}; }, not_child},
      {"a Folder of an unknown Project", [&](Json& j) { j["hierarchy"] = {with(folder, "projectId", "p9")}; },
       "Transfer hierarchy Group refers to an unknown Project"},
      {"a companion whose owner is not in the archive",
       [&](Json& j) { j["companions"] = {with(with(companion, "ownerRelativePath", "Gone.md"), "relativeDirectory", "Gone")}; },
       bad_companion},
      {"a companion whose owner is not Markdown",
       [&](Json& j) { j["companions"] = {with(companion, "ownerRelativePath", "a/Plan.txt")}; }, bad_companion},
      {"a companion at a layout directory",
       [&](Json& j) {
         // The owner is added as a document, so it exists and its companion sits beside it. The
         // refusal comes from the place: "A -- Project" is already the Project's directory.
         add_document(j, "A -- Project.md");
         j["hierarchy"] = {with(project, "relativeDirectory", "A -- Project")};
         j["companions"] = {{{"rootId", "r"}, {"ownerRelativePath", "A -- Project.md"}, {"relativeDirectory", "A -- Project"}}};
       },
       bad_companion},
      {"a companion below a document",
       [&](Json& j) {
         // The owner's path treats a/Plan.md as a folder, while that same path is a document in
         // this manifest. The document checks let this through; it is the companion, which would
         // lie below a document, that is refused.
         add_document(j, "a/Plan.md/Sub.md");
         j["companions"] = {{{"rootId", "r"}, {"ownerRelativePath", "a/Plan.md/Sub.md"}, {"relativeDirectory", "a/Plan.md/Sub"}}};
       },
       bad_companion},
      {"a companion claimed twice", [&](Json& j) { j["companions"] = {companion, companion}; }, bad_companion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json j = valid_manifest();
    c.change(j);
    auto manifest = decode_manifest(j.dump());
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    auto checked = validate_manifest(*manifest);
    // Stops the case here if the manifest passes, because the next line reads an error that would
    // not exist.
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().message, c.expected);
  }
}

// A library's documents are checked a share at a time; whatever the faults
// and wherever they fall, the one reported is the first a reader meets
// going down the list, a fault between two documents included.
TEST(ManifestChecks, AmongManyDocumentsTheFirstFaultInTheListIsReported) {
  using Change = std::function<void(Json& documents)>;
  // Gives one document the two paths of another. An exact repeat is reported as an invalid
  // document, whereas a path that differs in case gets the message about colliding paths.
  const auto same_as = [](int from, int to) {
    return [=](Json& d) { d[to]["sourcePath"] = d[from]["sourcePath"], d[to]["relativePath"] = d[from]["relativePath"]; };
  };
  // CON is a reserved device name on Windows, with an extension too. The sourcePath is left alone
  // and no longer matches, yet the message is about the component, so the name is checked before
  // the two paths are compared.
  const auto bad_name = [](int at) { return [=](Json& d) { d[at]["relativePath"] = "a/CON.md"; }; };
  // Turns the last document into the first one spelled with a capital A. The two are as far apart
  // as the list allows, so comparing within a share would not find the collision.
  const Change other_case = [](Json& d) {
    d[999]["sourcePath"] = "/data/notes/A/N0.md";
    d[999]["relativePath"] = "A/N0.md";
  };
  const Change unknown_root = [](Json& d) { d[256]["rootId"] = "elsewhere"; };
  // The cases with two faults place the expected one earlier in the list. A repeat counts at its
  // later document: with 10 repeated at 300 and a bad name at 600, the repeat wins; with a bad
  // name at 700 and 5 repeated at 900, the name wins although document 5 comes first. Checks
  // inside a share and checks between documents must therefore be merged by position.
  const struct {
    const char* name;
    std::vector<Change> changes;
    std::string expected;
  } cases[] = {
      {"a repeated document before a bad name", {same_as(10, 300), bad_name(600)},
       "Transfer manifest contains an invalid Markdown document"},
      {"a bad name before a repeated document", {bad_name(700), same_as(5, 900)},
       "Transfer path contains an invalid component"},
      {"the last document colliding with the first", {other_case}, "Transfer manifest contains colliding Markdown paths"},
      {"a share's first document with an unknown root, then a repeat", {unknown_root, same_as(1, 400)},
       "Transfer document refers to an unknown source root"},
  };
  for (const auto& c : cases) {
    Json j = valid_manifest();
    Json documents = Json::array();
    for (int i = 0; i < 1000; ++i)
      documents.push_back({{"sourcePath", "/data/notes/a/N" + std::to_string(i) + ".md"}, {"rootId", "r"},
                           {"relativePath", "a/N" + std::to_string(i) + ".md"}, {"archivePath", "documents/" + kSha + ".md"},
                           {"bytes", 7}, {"sha256", kSha}});
    // Puts the unchanged documents into the manifest before dumping it, and requires that the
    // thousand of them pass. A refusal below is then due to the changes alone. They all share one
    // archive entry, which is allowed.
    ASSERT_TRUE(validate_manifest(*decode_manifest((j["documents"] = documents, j.dump()))).ok()) << c.name;
    // The changes go to the separate list, so it has to be put into the manifest again afterwards.
    for (const Change& change : c.changes) change(documents);
    j["documents"] = documents;
    auto manifest = decode_manifest(j.dump());
    ASSERT_TRUE(manifest.ok()) << c.name << ": " << manifest.error();
    auto checked = validate_manifest(*manifest);
    ASSERT_FALSE(checked.ok()) << c.name;
    EXPECT_EQ(checked.error().message, c.expected) << c.name;
  }
}

// The limit is 10 times 1024^3, which is 10737418240, and the total starts one below. The first
// byte reaches the limit exactly and is accepted. The call adds to `total` in place, so the same
// call a second time goes over and is refused.
TEST(ManifestChecks, TheByteBudgetStopsAtTenGibibytes) {
  std::uint64_t total = 10737418239ull;
  EXPECT_TRUE(checked_add_bytes(total, 1).ok());
  auto over = checked_add_bytes(total, 1);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().limit, "transfers are limited to 10737418240 uncompressed bytes");
  // With the largest 64-bit value, adding one would wrap round to 0 and look well within the
  // budget. The overflow has to be caught before the comparison, and it has a message of its own.
  std::uint64_t huge = ~0ull;
  EXPECT_EQ(checked_add_bytes(huge, 1).error().limit, "transfer byte count overflow");
}

}  // namespace

}  // namespace velmar::transfer

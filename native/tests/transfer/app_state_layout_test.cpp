// The portable app state: the check of the whole text and the layout
// section turned into hierarchy entries, with its gates and rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "support/child_exit.hpp"
#include "transfer/hierarchy.hpp"

namespace velmar::transfer {

namespace {

// The home folder used below is the first root. The second root lets a case name a folder that is
// inside a declared source yet outside the home folder: /srv/x/A -- Project is refused as no
// direct child of the root, /elsewhere/A -- Project as outside every source.
const std::vector<TransferSourceRoot> kRoots{{"lib", "/home/ann/Library", "Library"}, {"other", "/srv/x", "X"}};

// Builds a schema 2 state that is accepted as it stands when all lists are empty, so a test can
// change one value and know that this value caused the answer. Only the status and the three lists
// are parameters; other fields are edited in the returned Json.
Json layout(Json projects, Json groups = Json::array(), Json loose = Json::array(), std::string status = "organized") {
  return Json{{"schemaVersion", 2},
              {"data",
               {{"homeFolder", "/home/ann/Library"},
                {"projectLayout",
                 {{"version", 1}, {"migrationStatus", status}, {"projects", projects}, {"fileGroups", groups},
                  {"disconnectedGroups", loose}}}}}};
}

// Places the folder under the home folder of layout(). Without a project the projectId key is left
// out altogether, which is a different input from an explicit null; the decoding test covers the
// null.
Json item(const char* id, const std::string& folder, std::optional<const char*> project = std::nullopt) {
  Json j{{"id", id}, {"folderPath", "/home/ann/Library/" + folder}};
  if (project) j["projectId"] = *project;
  return j;
}

// An empty expected text means the state is accepted. This check looks at the schema and the kind
// of data only: schema 2 with empty data passes here, while hierarchy_from_app_state refuses the
// same text for want of a layout.
TEST(AppStateLayout, TheWholeTextIsCheckedFirst) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"schemaVersion":1,"data":{}})", ""},
      {R"({"schemaVersion":2,"data":{}})", ""},
      {R"({"schemaVersion":3,"data":{}})", "Transfer app state must use supported schema version 1 or 2"},
      {R"({"schemaVersion":2.0,"data":{}})", "Transfer app state must use supported schema version 1 or 2"},
      {R"({"schemaVersion":2,"data":[]})", "Transfer app state must use supported schema version 1 or 2"},
      {R"([1])", "Transfer app state must be a JSON object"},
      {R"({"schemaVersion":2} x)", "Transfer app state is not valid JSON"},
  };
  for (const auto& [text, expected] : cases) {
    auto r = validate_app_state_text(text);
    EXPECT_EQ(r ? "" : r.error().message, expected) << text;
  }
  // One byte over the limit of 64 MiB (64 * 1024 * 1024 = 67108864). The text is all spaces, so it
  // would also fail as JSON; getting the limit shows that the size is checked before the parse.
  // The words come in the error's limit field, not in its message.
  EXPECT_EQ(validate_app_state_text(std::string(kAppStateLimit + 1, ' ')).error().limit,
            "app state is limited to 67108864 bytes");
}

// There are three outcomes to tell apart: a refusal, no layout to use, and a layout that may be
// empty. The cases also fix which gate answers first when a state fails more than one.
TEST(AppStateLayout, GatesDecideWhetherThereIsALayoutAtAll) {
  struct Case {
    std::string name;
    std::string text;
    std::string expected;  // "none", "list" or the message
  };
  Json no_home = layout(Json::array());
  no_home["data"].erase("homeFolder");
  // A pending layout yields no entries even though it lists a Project, and the missing home folder
  // is not held against it. The same gap in an organized layout is refused, as the "no home" case
  // shows.
  Json pending_no_home = layout(Json::array({item("p", "A -- Project")}), Json::array(), Json::array(), "pending");
  pending_no_home["data"].erase("homeFolder");
  Json bad_version = layout(Json::array());
  bad_version["data"]["projectLayout"]["version"] = 2;
  Json wrong_type = layout(Json::array());
  wrong_type["data"]["projectLayout"]["projects"] = Json::object();
  Json home_number = layout(Json::array());
  home_number["data"]["homeFolder"] = 5;
  Json version_negative = layout(Json::array());
  version_negative["data"]["projectLayout"]["version"] = -1;
  Json version_fraction = layout(Json::array());
  version_fraction["data"]["projectLayout"]["version"] = 1.5;
  // The version is judged before the status: at version 1 a pending layout would give "none", at
  // version 2 it is refused.
  Json pending_version_2 = layout(Json::array(), Json::array(), Json::array(), "pending");
  pending_version_2["data"]["projectLayout"]["version"] = 2;
  // Records may be written as arrays, with their fields in a fixed order: id and folderPath for a
  // Project, then projectId for a Group. The null in third place stands for a Group without a
  // Project.
  Json positional = layout(Json::array({Json::array({"p", "/home/ann/Library/A -- Project"})}),
                           Json::array({Json::array({"g", "/home/ann/Library/B -- Group", nullptr})}));
  // A Project has two fields, so a third value makes the record invalid; unknown values are
  // ignored only when they have a key.
  Json too_long = layout(Json::array({Json::array({"p", "/home/ann/Library/A -- Project", "extra"})}));
  // Anything whose schema is not the integer 2 gives "none" here, including "2" as text and 2.0,
  // although validate_app_state_text refuses 2.0. With a repeated schemaVersion the last one
  // counts: 2 then 1 is "none", 1 then 2 goes on to the layout gates.
  const Case cases[] = {
      {"schema 1", R"({"schemaVersion":1,"data":{}})", "none"},
      {"schema as text", R"({"schemaVersion":"2","data":{}})", "none"},
      {"schema written 2.0", R"({"schemaVersion":2.0,"data":{}})", "none"},
      {"repeated schema, last 1", R"({"schemaVersion":2,"schemaVersion":1,"data":{}})", "none"},
      {"repeated schema, last 2", R"({"schemaVersion":1,"schemaVersion":2,"data":{}})",
       "Transfer schema-v2 state has no authoritative project layout"},
      {"home folder a number", home_number.dump(), "Transfer schema-v2 project layout is not structurally valid"},
      {"version -1", version_negative.dump(), "Transfer schema-v2 project layout is not structurally valid"},
      {"version 1.5", version_fraction.dump(), "Transfer schema-v2 project layout is not structurally valid"},
      {"pending at version 2", pending_version_2.dump(), "Transfer project layout uses an unsupported version"},
      {"positional records", positional.dump(), "list"},
      {"positional record too long", too_long.dump(), "Transfer schema-v2 project layout is not structurally valid"},
      {"no layout key", R"({"schemaVersion":2,"data":{}})", "Transfer schema-v2 state has no authoritative project layout"},
      {"array", "[]", "none"},
      {"pending without home", pending_no_home.dump(), "none"},
      {"organized and empty", layout(Json::array()).dump(), "list"},
      {"no data", R"({"schemaVersion":2})", "Transfer schema-v2 project layout is not structurally valid"},
      {"projects object", wrong_type.dump(), "Transfer schema-v2 project layout is not structurally valid"},
      {"no layout", R"({"schemaVersion":2,"data":{"projectLayout":null}})",
       "Transfer schema-v2 state has no authoritative project layout"},
      {"version 2", bad_version.dump(), "Transfer project layout uses an unsupported version"},
      {"Organized", layout(Json::array(), Json::array(), Json::array(), "Organized").dump(),
       "Transfer project layout has an invalid migration status"},
      {"no home", no_home.dump(), "Organized transfer layout has no Velmar root"},
      {"trailing text", layout(Json::array()).dump() + "x", "Transfer app state is not valid JSON"},
  };
  for (const Case& c : cases) {
    auto r = hierarchy_from_app_state(c.text, kRoots);
    // The outer result tells a refusal from an answer, and the optional inside it tells a list
    // from no layout. An empty list still counts as "list".
    const std::string got = !r ? r.error().message : (*r ? "list" : "none");
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(AppStateLayout, ProjectsAndGroupsBecomeSortedEntriesUnderTheirRules) {
  // The Projects are given as B then A to show that the output is sorted and does not keep the
  // input order. The Group g1 lies inside the folder of its Project p1, as the rules demand, while
  // g2 has no Project and lies directly under the root.
  auto entries = hierarchy_from_app_state(
      layout(Json::array({item("p2", "B -- Project"), item("p1", "A -- Project")}),
             Json::array({item("g1", "A -- Project/Beds -- Group", "p1"), item("g2", "Top -- Folder")}),
             Json::array({item("g3", "Loose -- Group")}))
          .dump(),
      kRoots);
  ASSERT_TRUE(entries.ok()) << entries.error().text();
  ASSERT_TRUE(entries->has_value());
  std::vector<std::string> order;
  for (const TransferHierarchyEntry& e : **entries) order.push_back(std::string(hierarchy_kind_text(e.kind)) + ":" + e.relative_directory);
  // Projects come first, then Groups, then disconnected Groups, each kind sorted by directory. A
  // plain sort of the directories would put "A -- Project/Beds -- Group" ahead of "B -- Project".
  EXPECT_EQ(order, (std::vector<std::string>{"project:A -- Project", "project:B -- Project", "group:A -- Project/Beds -- Group",
                                             "group:Top -- Folder", "disconnected_group:Loose -- Group"}));
  EXPECT_EQ((**entries)[2].project_id, "p1");

  // Each state breaks one rule and is paired with the message for it. A Group with a Project must
  // sit directly in that Project's folder: both "A -- Project/Deep/Beds -- Group", one level too
  // deep, and "Beds -- Group", beside it, fail. Collisions ignore case beyond ASCII, so "Äpfel"
  // and "äpfel" clash. Plain and disconnected Groups share one set of identities. A trailing slash
  // does not make the root a different folder, and a leading space or a trailing control character
  // spoils an identity.
  const std::pair<Json, std::string> refused[] = {
      {layout(Json::array({item("p", "Deep/A -- Project")})), "Project directories must be direct children of the Velmar root"},
      {layout(Json::array({item("p", "A -- Project"), item("p", "B -- Project")})),
       "Transfer project layout contains duplicate Project identities"},
      {layout(Json::array(), Json::array({item("g", "Beds -- Group", "nope")})), "Transfer Group refers to an unknown Project"},
      {layout(Json::array(), Json::array(), Json::array({item("g", "Beds -- Group", "p")})),
       "A disconnected Group cannot belong to a Project"},
      {layout(Json::array(), Json::array({item("g1", "Beds -- Group"), item("g2", "beds -- Group")})),
       "Transfer project layout contains colliding directories"},
      {layout(Json::array({item(" p", "A -- Project")})), "Transfer hierarchy contains an invalid layout identity"},
      {layout(Json::array({item("p", "A")})),
       "Transfer Project directory must have a name ending in \" -- Project\" or \" — Project\""},
      {layout(Json::array({{{"id", "p"}, {"folderPath", "/srv/x/A -- Project"}}})),
       "Project directories must be direct children of the Velmar root"},
      {layout(Json::array({{{"id", "p"}, {"folderPath", "/home/ann/Library"}}})),
       "A Project directory cannot be the Velmar root itself"},
      {layout(Json::array(), Json::array({{{"id", "g"}, {"folderPath", "/home/ann/Library/"}}})),
       "A Group directory cannot be the Velmar root itself"},
      {layout(Json::array({item("p", "A -- Project")}), Json::array({item("g", "A -- Project/Deep/Beds -- Group", "p")})),
       "Group directories must be direct children of their physical parent"},
      {layout(Json::array({item("p", "A -- Project")}), Json::array({item("g", "Beds -- Group", "p")})),
       "Group directories must be direct children of their physical parent"},
      {layout(Json::array(), Json::array({item("g", "Beds -- Group")}), Json::array({item("g", "Loose -- Group")})),
       "Transfer project layout contains duplicate Group identities"},
      {layout(Json::array({item("p", "Äpfel -- Project"), item("q", "äpfel -- Project")})),
       "Transfer project layout contains colliding directories"},
      {layout(Json::array({{{"id", "p"}, {"folderPath", "/elsewhere/A -- Project"}}})),
       "Transfer hierarchy directory is outside every declared source root"},
      {layout(Json::array({{{"id", "p"}, {"folderPath", "/home/ann/Library/../A -- Project"}}})),
       "Transfer hierarchy directories must be absolute paths without navigation"},
      {layout(Json::array({item("p", "a:b -- Project")})), "Transfer path is not portable"},
      {layout(Json::array({item("p\u0085", "A -- Project")})), "Transfer hierarchy contains an invalid layout identity"},
  };
  for (const auto& [state, message] : refused) {
    auto r = hierarchy_from_app_state(state.dump(), kRoots);
    // Stops at the first state that is accepted, since reading an error from a successful result
    // would be meaningless.
    ASSERT_FALSE(r.ok()) << message;
    EXPECT_EQ(r.error().message, message);
  }
}

TEST(AppStateLayout, DecodingIgnoresUnknownKeysAndTakesNullOrLeftOffValuesAsAbsent) {
  // Unknown keys are placed at three depths: in a Project record, in data and in the layout
  // itself. The Group's null projectId must read as no Project, so its folder directly under the
  // root is allowed.
  Json extras = layout(Json::array({{{"id", "p"}, {"folderPath", "/home/ann/Library/A -- Project"}, {"colour", {1, 2}}}}),
                       Json::array({{{"id", "g"}, {"folderPath", "/home/ann/Library/B -- Group"}, {"projectId", nullptr}}}));
  extras["data"]["theme"] = "dark";
  extras["data"]["projectLayout"]["notes"] = Json::object();
  // As an array, data holds the home folder first and the layout second.
  Json positional_data = Json{{"schemaVersion", 2}, {"data", Json::array({"/home/ann/Library", layout(Json::array())["data"]["projectLayout"]})}};
  // With the second place left off, the layout counts as absent, so the message is the one a null
  // layout gets and not the structural one.
  Json data_without_layout = Json{{"schemaVersion", 2}, {"data", Json::array({"/home/ann/Library"})}};
  // Four of the five places are filled. The list of disconnected Groups is required, so leaving it
  // off is a structural error, unlike the layout left off above.
  Json layout_short = layout(Json::array());
  layout_short["data"]["projectLayout"] = Json::array({1, "organized", Json::array(), Json::array()});
  Json version_wide = layout(Json::array());
  // This is 2^32 + 1, which would become the valid version 1 if it were cut to 32 bits. The schema
  // 4294967298 among the cases is 2^32 + 2 and would become 2 in the same way.
  version_wide["data"]["projectLayout"]["version"] = 4294967297ull;
  const std::pair<std::string, std::string> cases[] = {
      {extras.dump(), "list2"},
      {positional_data.dump(), "list0"},
      {data_without_layout.dump(), "Transfer schema-v2 state has no authoritative project layout"},
      {layout_short.dump(), "Transfer schema-v2 project layout is not structurally valid"},
      {version_wide.dump(), "Transfer schema-v2 project layout is not structurally valid"},
      {R"({"schemaVersion":2,"data":null})", "Transfer schema-v2 project layout is not structurally valid"},
      // A repeated key keeps its last value, at any level.
      {R"({"schemaVersion":2,"data":{"projectLayout":null},"data":{"projectLayout":{"version":1,"migrationStatus":"pending",)"
       R"("projects":[],"fileGroups":[],"disconnectedGroups":[]}}})",
       "none"},
      {R"({"schemaVersion":4294967298,"data":{}})", "none"},
      {R"({"schemaVersion":-2,"data":{}})", "none"},
  };
  for (const auto& [text, expected] : cases) {
    auto r = hierarchy_from_app_state(text, kRoots);
    // The size is added to the word, so "list2" is the Project and the Group of the first state
    // and "list0" an organized layout with nothing in it.
    const std::string got = !r ? r.error().message : (*r ? "list" + std::to_string((*r)->size()) : "none");
    EXPECT_EQ(got, expected) << text;
  }
  // A Group may carry the identity of a Project: the two are told apart.
  auto shared = hierarchy_from_app_state(
      layout(Json::array({item("same", "A -- Project")}), Json::array({item("same", "A -- Project/Beds -- Group", "same")})).dump(),
      kRoots);
  // The Group's projectId is looked up among the Projects only, so "same" finds the Project and
  // not the Group itself.
  ASSERT_TRUE(shared.ok()) << shared.error().text();
  EXPECT_EQ((*shared)->size(), 2u);
}

TEST(AppStateLayout, DriveRootsCompareTheirParentWithoutAsciiCase) {
  const std::vector<TransferSourceRoot> roots{{"c", "C:/Users/Ann/Library", "Library"}};
  Json state = layout(Json::array());
  state["data"]["homeFolder"] = "C:/Users/Ann/Library";
  // The Project's parent differs from the home folder only in ASCII case, down to the drive
  // letter, and must still count as the home folder.
  state["data"]["projectLayout"]["projects"] = Json::array({{{"id", "p"}, {"folderPath", "c:/users/ann/library/A -- Project"}}});
  EXPECT_TRUE(hierarchy_from_app_state(state.dump(), roots).ok());

  // The Velmar root below the source root: its share of a Project's path may
  // differ in ASCII case under a drive root, never under a POSIX one, and
  // each directory keeps the case it was written with.
  const std::vector<TransferSourceRoot> drive{{"c", "C:/Users", "Users"}};
  // Three spellings of one folder meet here: Ann in the home folder, ann in the Project and ANN in
  // the Group, which also uses backslashes. The Group must still be found directly inside its
  // Project.
  Json nested = layout(Json::array({{{"id", "p"}, {"folderPath", "c:/users/ann/A -- Project"}}}),
                       Json::array({{{"id", "g"}, {"folderPath", "C:\\USERS\\ANN\\A -- Project\\Beds -- Group"}, {"projectId", "p"}}}));
  nested["data"]["homeFolder"] = "C:/Users/Ann";
  auto entries = hierarchy_from_app_state(nested.dump(), drive);
  ASSERT_TRUE(entries.ok()) << entries.error().text();
  ASSERT_EQ((*entries)->size(), 2u);
  // Paths are relative to the source root C:/Users and not to the home folder, so the home
  // folder's own name leads each of them, spelled as that record wrote it.
  EXPECT_EQ((**entries)[0].relative_directory, "ann/A -- Project");
  EXPECT_EQ((**entries)[1].relative_directory, "ANN/A -- Project/Beds -- Group");

  const std::vector<TransferSourceRoot> posix{{"d", "/data", "Data"}};
  Json posix_state = layout(Json::array({{{"id", "p"}, {"folderPath", "/data/lib/A -- Project"}}}));
  // Lib and lib are two folders under a POSIX root, so the Project is not a child of the home
  // folder although both lie inside /data.
  posix_state["data"]["homeFolder"] = "/data/Lib";
  auto refused = hierarchy_from_app_state(posix_state.dump(), posix);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "Project directories must be direct children of the Velmar root");
}


// A state from an archive of anyone may hold one object of a great many
// keys. Its checks must stay near linear in them: a parse that looks each
// key up among those before it takes minutes here, and the inspection and
// export would sit on a worker that long. Run in a child, killed past the
// bound, so a slow parse fails the test instead of hanging it.
TEST(AppStateLayout, AStateWithOneObjectOfManyKeysIsCheckedPromptly) {
  // The many keys go into "widths", which the layout does not use, beside an organized layout with
  // empty lists. The right answer is therefore an empty list, and the time goes into reading the
  // keys.
  std::string text = R"({"schemaVersion":2,"data":{"homeFolder":"/home/ann/Library","projectLayout":)"
                     R"({"version":1,"migrationStatus":"organized","projects":[],"fileGroups":[],)"
                     R"("disconnectedGroups":[]},"widths":{)";
  for (int i = 0; i < 300000; ++i) {
    if (i > 0) text += ',';
    // The number makes every key distinct, so none of them can be folded into an earlier one.
    text += "\"/home/ann/Library/notes/note-" + std::to_string(i) + ".md\":1";
  }
  text += "}}}";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child runs both readers of the text and reports through its exit code alone. It leaves by
  // _exit, so it neither returns into the test runner nor runs the exit handlers copied from the
  // parent.
  if (child == 0) {
    const bool parsed = parse_app_state_text(text).ok();
    auto entries = hierarchy_from_app_state(text, kRoots);
    ::_exit(parsed && entries.ok() && *entries && (*entries)->empty() ? 0 : 1);
  }
  const auto status = test::wait_for_child(child, std::chrono::seconds(60));
  // An empty status means the wait ran out, so this must hold before the status is read below.
  ASSERT_TRUE(status) << "the checks of a state with 300,000 keys in one object did not end within a minute";
  // The exit code means something only after a normal exit; a child ended by a signal fails here
  // too.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace

}  // namespace velmar::transfer

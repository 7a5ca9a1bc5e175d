/*
 * Feeds lifecycle journals to validate_lifecycle_journal and checks that it accepts those that fit
 * their root and refuses the rest with the right message. Two builders make valid journals, one
 * for a Group inside a Project and one for a Project directly under the root. The table then
 * damages a fresh copy in a chosen place and names the expected error, with an empty message
 * meaning accepted. Nothing touches the disk: paths, tokens and metadata are plain values that
 * only have to agree with each other.
 */
#include "project_layout/lifecycle_journal_checks.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace velmar::project_layout {
namespace {

using Kind = LifecycleTransactionKind;
const std::string kRoot = "/home/u/Velmar";
// Needed only for reporting: recovery errors must carry it as their io_path.
const std::string kFolder = "/home/u/.velmar-layout-lifecycle-0123456789abcdef-1-2-3";
// Tokens are 64 characters long and lower case. Different letters are used so that a token in the
// wrong field does not match by chance.
const std::string T_ROOT(64, 'a'), T_PARENT(64, 'c');

// A Group creation inside a Project, as the creation command journals it.
LifecycleTransactionJournal group_journal() {
  LifecycleTransactionJournal j;
  j.root_path = kRoot;
  j.kind = Kind::CreateGroup;
  j.id = "g";
  j.project_id = "p";
  j.path = kRoot + "/P -- Project/G -- Folder";
  // The same token must appear in the root's metadata entry below; root_token_differs breaks that
  // link.
  j.expected_root_entry_token = T_ROOT;
  j.expected_entry_token = std::string(64, 'b');
  j.expected_parent_entry_token = T_PARENT;
  // The two revisions must differ, as the journal stands for a change of state; equal ones are
  // refused.
  j.expected_app_state_revision = std::string(64, 'd');
  j.new_app_state_revision = std::string(64, 'e');
  // One entry for each affected folder: the root, and the Project that holds the Group. Each
  // repeats the token expected for that folder.
  j.directory_metadata = {{kRoot, T_ROOT, {1, 2}, 10, 0}, {kRoot + "/P -- Project", T_PARENT, {1, 3}, 10, 0}};
  return j;
}

LifecycleTransactionJournal project_journal(Kind kind) {
  auto j = group_journal();
  j.kind = kind;
  // A Project has no containing Project, so a leftover project id would make the journal invalid.
  j.project_id.reset();
  j.path = kRoot + "/N -- Project";
  // The parent of a new Project is the root itself, so creation repeats the root token. Deletion
  // must carry no parent token at all.
  j.expected_parent_entry_token = kind == Kind::CreateProject ? std::optional(T_ROOT) : std::nullopt;
  // Keeps only the root's entry, because the root is the one affected parent.
  j.directory_metadata.resize(1);
  return j;
}

struct CheckCase {
  const char* name;
  // A function and not a finished journal, so each case is built anew when its test runs.
  std::function<LifecycleTransactionJournal()> journal;
  std::string message;  // empty: accepted
};
class LifecycleJournalChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(LifecycleJournalChecks, AcceptOnlyJournalsBoundToTheirRoot) {
  auto r = validate_lifecycle_journal(kRoot, kFolder, GetParam().journal());
  if (GetParam().message.empty()) {
    // The streamed text is evaluated only if the expectation fails, so error() is not called on a
    // good result.
    EXPECT_TRUE(r.ok()) << r.error().text();
    return;
  }
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, GetParam().message);
  // Errors from the identity, path and name rules may carry another operation, so the folder is
  // checked only for recovery errors.
  if (r.error().operation == "Recover Project-layout transaction") {
    EXPECT_EQ(r.error().io_path, kFolder);
  }
}

// Wraps one edit into a builder that starts from the valid Group journal, so a case shows just
// what it changes. The edit is captured by value because the builder outlives this call.
template <class Edit>
std::function<LifecycleTransactionJournal()> group_with(Edit edit) {
  return [edit] {
    auto j = group_journal();
    edit(j);
    return j;
  };
}

// Shared by several faults: a different root text, a badly formed entry token and equal revisions.
// The root is compared as text, so even a trailing slash breaks the match.
const std::string kUnbound = "the lifecycle journal does not bind to this exact root and state transition";
// Metadata paths are compared as paths, unlike the root text: the root with a trailing slash
// counts as a duplicate of the root. A nanosecond part of 1000000000 is refused, being a whole
// second.
const std::string kBadMetadata = "lifecycle directory metadata is outside the root, duplicated, or invalid";

// The expected messages also fix which check speaks first. In project_id_in_root the Group sits
// directly under the root but still names a Project, and its second metadata entry no longer fits
// either; the error is about the containing Project. A Group may lie directly in the root or one
// Project down, so P -- Project/X/G -- Folder is too deep. Folder names must end in the suffix of
// their kind, and 0xFF, which never occurs in UTF-8, gives an error of its own.
INSTANTIATE_TEST_SUITE_P(
    Journals, LifecycleJournalChecks,
    ::testing::Values(
        CheckCase{"group_in_project", group_journal, ""},
        CheckCase{"group_in_root", group_with([](auto& j) {
                    // Moving the Group to the root takes four changes that belong together: no
                    // project id, a new path, the root's token as parent token, and no entry for a
                    // Project. Leaving one out would make the journal contradict itself.
                    j.project_id.reset();
                    j.path = kRoot + "/G -- Group";
                    j.expected_parent_entry_token = T_ROOT;
                    j.directory_metadata.resize(1);
                  }), ""},
        CheckCase{"project_creation", [] { return project_journal(Kind::CreateProject); }, ""},
        CheckCase{"project_deletion", [] { return project_journal(Kind::DeleteProject); }, ""},
        CheckCase{"other_status", group_with([](auto& j) { j.status = "committed"; }),
                  "the lifecycle transaction journal has an unsupported schema or state"},
        CheckCase{"schema_two", group_with([](auto& j) { j.schema_version = 2; }),
                  "the lifecycle transaction journal has an unsupported schema or state"},
        CheckCase{"other_root", group_with([](auto& j) { j.root_path = kRoot + "/"; }), kUnbound},
        CheckCase{"upper_case_token", group_with([](auto& j) { j.expected_entry_token = std::string(64, 'B'); }), kUnbound},
        CheckCase{"equal_revisions",
                  group_with([](auto& j) { j.new_app_state_revision = j.expected_app_state_revision; }), kUnbound},
        CheckCase{"bad_identity", group_with([](auto& j) { j.id = "g\t"; }), "Layout identity is invalid"},
        CheckCase{"relative_path", group_with([](auto& j) { j.path = "P -- Project/G -- Folder"; }),
                  "Path must be absolute"},
        CheckCase{"no_parent_token", group_with([](auto& j) { j.expected_parent_entry_token.reset(); }),
                  "a Group creation journal has no parent entry token"},
        CheckCase{"short_parent_token",
                  group_with([](auto& j) { j.expected_parent_entry_token = std::string(63, 'c'); }),
                  "a Group creation journal escaped its managed root"},
        CheckCase{"deletion_short_parent_token", group_with([](auto& j) {
                    j.kind = Kind::DeleteGroup;
                    // One character short. The parent token is judged with the Group checks, so
                    // its message names the deletion, not the general binding error.
                    j.expected_parent_entry_token = std::string(63, 'c');
                  }), "a Group deletion journal escaped its managed root"},
        CheckCase{"group_outside_root", group_with([](auto& j) { j.path = "/home/u/Other/G -- Folder"; }),
                  "a Group creation journal escaped its managed root"},
        CheckCase{"group_name_not_utf8", group_with([](auto& j) { j.path = kRoot + "/P -- Project/\xFF -- Folder"; }),
                  "the Group creation path is not valid UTF-8"},
        CheckCase{"group_wrong_suffix", group_with([](auto& j) { j.path = kRoot + "/P -- Project/G -- Project"; }),
                  "Group folder name must end with \" -- Folder\", \" \xE2\x80\x94 Folder\", \" -- Group\" or \" "
                  "\xE2\x80\x94 Group\""},
        CheckCase{"project_id_in_root", group_with([](auto& j) { j.path = kRoot + "/G -- Folder"; }),
                  "a Group creation journal does not match its containing Project"},
        CheckCase{"group_too_deep", group_with([](auto& j) { j.path = kRoot + "/P -- Project/X/G -- Folder"; }),
                  "a Group creation journal does not match its containing Project"},
        CheckCase{"container_not_a_project", group_with([](auto& j) { j.path = kRoot + "/P -- Folder/G -- Folder"; }),
                  "Project folder name must end with \" -- Project\" or \" \xE2\x80\x94 Project\""},
        CheckCase{"project_creation_with_project_id", [] {
                    auto j = project_journal(Kind::CreateProject);
                    // The path and tokens stay valid; the project id alone makes this fail.
                    j.project_id = "p";
                    return j;
                  }, "a Project creation journal is not a direct child of its root"},
        CheckCase{"project_deletion_with_parent_token", [] {
                    auto j = project_journal(Kind::DeleteProject);
                    // Even the correct root token is refused here, since a deletion must leave
                    // this field empty.
                    j.expected_parent_entry_token = T_ROOT;
                    return j;
                  }, "a Project deletion journal is not a direct child of its root"},
        CheckCase{"nested_project", [] {
                    auto j = project_journal(Kind::CreateProject);
                    // The name is a good Project name, but its parent is another Project and not
                    // the root.
                    j.path = kRoot + "/A -- Project/N -- Project";
                    return j;
                  }, "a Project creation journal is not a direct child of its root"},
        CheckCase{"path_without_parent", group_with([](auto& j) { j.path = "/"; }), "the lifecycle path has no parent"},
        CheckCase{"group_path_is_the_root", group_with([](auto& j) { j.path = kRoot; }),
                  "a Group creation journal escaped its managed root"},
        CheckCase{"deletion_no_parent_token", group_with([](auto& j) {
                    j.kind = Kind::DeleteGroup;
                    // An absent parent token has its own message, apart from the one for a token
                    // of the wrong length.
                    j.expected_parent_entry_token.reset();
                  }), "a Group deletion journal has no parent entry token"},
        CheckCase{"deletion_name_not_utf8", group_with([](auto& j) {
                    j.kind = Kind::DeleteGroup;
                    // The deletion cases repeat creation faults because the messages name the kind
                    // of change.
                    j.path = kRoot + "/P -- Project/\xFF -- Folder";
                  }), "the Group deletion path is not valid UTF-8"},
        CheckCase{"deletion_group_too_deep", group_with([](auto& j) {
                    j.kind = Kind::DeleteGroup;
                    j.path = kRoot + "/P -- Project/X/G -- Folder";
                  }), "a Group deletion journal does not match its containing Project"},
        CheckCase{"container_name_not_utf8", group_with([](auto& j) { j.path = kRoot + "/\xFF -- Project/G -- Folder"; }),
                  "the containing Project path is not valid UTF-8"},
        CheckCase{"bad_project_identity", group_with([](auto& j) { j.project_id = "p\t"; }),
                  "Layout identity is invalid"},
        CheckCase{"project_creation_parent_token_differs", [] {
                    auto j = project_journal(Kind::CreateProject);
                    // Well formed, but not the root's token, which a Project directly under the
                    // root must repeat.
                    j.expected_parent_entry_token = T_PARENT;
                    return j;
                  }, "a Project creation journal is not a direct child of its root"},
        CheckCase{"project_creation_name_not_utf8", [] {
                    auto j = project_journal(Kind::CreateProject);
                    // The bad byte is in the name only, so the path is still a direct child of the
                    // root and the UTF-8 check is reached.
                    j.path = kRoot + "/\xFF -- Project";
                    return j;
                  }, "the Project creation path is not valid UTF-8"},
        CheckCase{"project_deletion_name_not_utf8", [] {
                    auto j = project_journal(Kind::DeleteProject);
                    j.path = kRoot + "/\xFF -- Project";
                    return j;
                  }, "the Project deletion path is not valid UTF-8"},
        CheckCase{"project_wrong_suffix", [] {
                    auto j = project_journal(Kind::DeleteProject);
                    // A Group suffix on a Project path: the kind of the journal decides which
                    // endings are allowed.
                    j.path = kRoot + "/N -- Folder";
                    return j;
                  }, "Project folder name must end with \" -- Project\" or \" \xE2\x80\x94 Project\""},
        CheckCase{"root_listed_twice", group_with([](auto& j) { j.directory_metadata[1].path = kRoot + "/"; }),
                  kBadMetadata},
        CheckCase{"metadata_outside", group_with([](auto& j) { j.directory_metadata[1].path = "/home/u"; }),
                  kBadMetadata},
        CheckCase{"nanoseconds_overflow",
                  group_with([](auto& j) { j.directory_metadata[0].modified_nanoseconds = 1000000000; }), kBadMetadata},
        CheckCase{"parent_metadata_missing", group_with([](auto& j) { j.directory_metadata.resize(1); }),
                  "the lifecycle journal does not contain exactly its affected parent metadata"},
        CheckCase{"root_token_differs",
                  group_with([](auto& j) { j.directory_metadata[0].entry_token = std::string(64, 'f'); }),
                  "the lifecycle root metadata does not match its expected token"},
        CheckCase{"parent_token_differs",
                  group_with([](auto& j) { j.directory_metadata[1].entry_token = std::string(64, 'f'); }),
                  "the lifecycle parent metadata does not match its expected token"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar::project_layout

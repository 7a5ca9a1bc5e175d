/*
 * Header-only rows that pair one spelling of a file URI with the decoded path it must yield, or
 * with no path where it must be refused, for parameterized suites to share.
 */
#pragma once
// File URIs and the local path each names (none: refused). The platform
// suite checks that GLib reads every one the same way.
#include <optional>
#include <string>

namespace velmar::test {

struct FileUriCase {
  // Serves as the gtest parameter name, so each must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* uri;
  std::optional<std::string> path;
};

// Escapes are decoded in the path but not in the host: %20 gives a space, while %6Cocalhost is not
// taken for localhost. An escape that yields a slash or a NUL refuses the whole URI.
inline const FileUriCase kFileUriCases[] = {
    {"empty_host", "file:///home/a.md", "/home/a.md"},
    {"scheme_in_capitals", "FILE:///home/a.md", "/home/a.md"},
    {"localhost", "file://localhost/home/a.md", "/home/a.md"},
    {"localhost_any_case", "file://LocalHost/home/a.md", "/home/a.md"},
    {"other_host", "file://example.com/home/a.md", std::nullopt},
    {"escaped_host", "file://%6Cocalhost/home/a.md", std::nullopt},
    {"host_with_dot", "file://localhost./home/a.md", std::nullopt},
    {"host_without_path", "file://localhost", std::nullopt},
    {"nothing_after_slashes", "file://", std::nullopt},
    {"one_slash", "file:/home/a.md", "/home/a.md"},
    {"no_slash", "file:home/a.md", std::nullopt},
    {"four_slashes", "file:////server/a.md", "//server/a.md"},
    {"escaped_space", "file:///home/a%20b.md", "/home/a b.md"},
    {"escaped_utf8", "file:///home/%E2%82%AC.md", "/home/\u20ac.md"},
    {"escaped_dots", "file:///home/a%2e%2E/b", "/home/a../b"},
    {"escaped_slash", "file:///home/a%2Fb.md", std::nullopt},
    {"escaped_nul", "file:///home/a%00.md", std::nullopt},
    {"bad_escape", "file:///home/a%2x.md", std::nullopt},
    {"cut_escape", "file:///home/a%2", std::nullopt},
    {"fragment", "file:///home/a.md#top", std::nullopt},
    {"query_is_part_of_the_name", "file:///home/a.md?x", "/home/a.md?x"},
    {"other_scheme", "sftp://host/a.md", std::nullopt},
};

}  // namespace velmar::test

// The file commands read file URIs without GLib; GLib's own reading (as the
// dialogs and the desktop write them) must agree on every case.
#include <glib.h>
#include <gtest/gtest.h>

#include "fs/file_uri.hpp"
#include "fs/file_uri_cases.hpp"

namespace velmar {
namespace {

std::optional<std::string> glib_local_path(const char* uri) {
  gchar* host = nullptr;
  g_autofree gchar* name = g_filename_from_uri(uri, &host, nullptr);
  const bool local = name && (!host || g_ascii_strcasecmp(host, "localhost") == 0);
  g_free(host);
  if (!local) return std::nullopt;
  return std::string(name);
}

class FileUriGlibTest : public ::testing::TestWithParam<test::FileUriCase> {};

TEST_P(FileUriGlibTest, AgreesWithGlib) {
  const auto& c = GetParam();
  EXPECT_EQ(glib_local_path(c.uri), c.path);
  auto ours = local_path_of_file_uri(c.uri);
  EXPECT_EQ(ours ? std::optional<std::string>(ours->string()) : std::nullopt, glib_local_path(c.uri));
}

INSTANTIATE_TEST_SUITE_P(Uris, FileUriGlibTest, ::testing::ValuesIn(test::kFileUriCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar

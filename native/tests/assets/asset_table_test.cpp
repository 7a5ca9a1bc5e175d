// Checks the embedded table against the interface build it was made from.
#include "assets/asset_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/file_bytes.hpp"
#include "test_paths.hpp"

namespace velmar::assets {
namespace {

namespace fs = std::filesystem;

const fs::path kDist = test::web_dist_dir();

using test::read_file;

// Key ("/assets/x.js") to file, for every file of the build.
std::map<std::string, fs::path> dist_files() {
  std::map<std::string, fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kDist)) {
    // The path below the build root gets a leading slash and forward slashes, giving the form that
    // resolve_asset reports in `path`. Directories are skipped, as they have no bytes to compare.
    if (entry.is_regular_file()) files["/" + entry.path().lexically_relative(kDist).generic_string()] = entry.path();
  }
  return files;
}

// Takes the first script in key order. The result is empty when the build has none, so a caller
// must check it before building a request from it.
std::string any_script() {
  for (const auto& [key, path] : dist_files()) {
    if (key.starts_with("/assets/") && key.ends_with(".js")) return key;
  }
  return {};
}

TEST(AssetTable, ServesEveryBuiltFileByteForByte) {
  const auto files = dist_files();
  // Without this check an empty build folder would pass, since the loop below would compare
  // nothing.
  ASSERT_TRUE(files.contains("/index.html")) << "build the interface first";
  for (const auto& [key, path] : files) {
    auto asset = resolve_asset(key);
    ASSERT_TRUE(asset.ok()) << asset.error();
    EXPECT_EQ(asset->path, key);
    // Compared inside EXPECT_TRUE so that a mismatch prints the key instead of two whole files.
    EXPECT_TRUE(asset->bytes == read_file(path)) << key;
  }
}

struct Resolution {
  std::string request;
  std::string served;
  std::string_view content_type;
};

TEST(AssetTable, ResolvesRequestPathsWithFallbacks) {
  const std::string script = any_script();
  // An empty name would turn the script row below into the request "?v=3#top", which names no
  // script.
  ASSERT_FALSE(script.empty());
  const Resolution cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/planner", "/index.html", "text/html"},  // names no asset: the page routes
      {"/index.html/", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/browser-controls", "/browser-controls.html", "text/html"},
      {"/browser%2Dcontrols.html?x=1", "/browser-controls.html", "text/html"},
      {"/assets/", "/index.html", "text/html"},
      {script + "?v=3#top", script, "text/javascript"},
      {"/third-party-licenses.json", "/third-party-licenses.json", "application/json"},
      {"velmar://localhost/browser-controls.html#strip", "/browser-controls.html", "text/html"},
  };
  for (const auto& c : cases) {
    auto asset = resolve_asset(c.request);
    ASSERT_TRUE(asset.ok()) << c.request << ": " << asset.error();
    EXPECT_EQ(asset->path, c.served) << c.request;
    EXPECT_EQ(asset->content_type, c.content_type) << c.request;
    // The flag follows the file served, not the request: "/planner" has no extension but is
    // answered with "/index.html", so it must be true, while the script row must give false.
    EXPECT_EQ(asset->is_html, c.served.ends_with(".html")) << c.request;
  }
}

TEST(AssetTable, LabelsStyleSheets) {
  for (const auto& [key, path] : dist_files()) {
    if (!key.ends_with(".css")) continue;
    auto asset = resolve_asset(key);
    ASSERT_TRUE(asset.ok()) << asset.error();
    EXPECT_EQ(asset->content_type, "text/css");
  }
}

// The digest as OpenSSL's command line computes it, over the script with its
// line endings normalised to line feeds.
std::string openssl_script_hash(const std::string& script) {
  std::string normalised;
  for (std::size_t i = 0; i < script.size(); ++i) {
    // A carriage return becomes one line feed, and a line feed right after it is skipped so that
    // the pair counts once: "a\r\nb\rc" becomes "a\nb\nc".
    if (script[i] == '\r') {
      normalised.push_back('\n');
      if (i + 1 < script.size() && script[i + 1] == '\n') ++i;
    } else {
      normalised.push_back(script[i]);
    }
  }
  const fs::path tmp = fs::path(testing::TempDir()) / "velmar-script-hash-input.js";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before openssl reads it.
  std::ofstream(tmp, std::ios::binary) << normalised;
  // `-w0` keeps base64 from adding line breaks, so the output can go between the quotes of the
  // returned source as it is.
  const std::string command = "openssl dgst -sha256 -binary '" + tmp.string() + "' | base64 -w0";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[128];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
  }
  fs::remove(tmp);
  return "'sha256-" + out + "'";
}

TEST(AssetTable, HashesEveryScriptAsOpenSslDoes) {
  const auto hashes = script_hashes();
  std::size_t scripts = 0;
  for (const auto& [key, path] : dist_files()) {
    if (!key.ends_with(".js")) continue;
    ++scripts;
    const std::string expected = openssl_script_hash(read_file(path));
    EXPECT_NE(std::ranges::find(hashes, expected), hashes.end()) << key << " lacks " << expected;
  }
  // With no scripts the loop would check nothing and the counts below could agree at zero.
  EXPECT_GT(scripts, 0u);
  // Each script's hash was found above, so for scripts of differing content an equal count leaves
  // no room for a hash that belongs to none of them.
  EXPECT_EQ(hashes.size(), scripts);
}

}  // namespace
}  // namespace velmar::assets

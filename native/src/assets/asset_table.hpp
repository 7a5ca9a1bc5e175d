#pragma once
// The interface bundle compiled into the executable: Brotli-compressed files
// looked up by request path. Used by the application scheme only.
#include <span>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar::assets {

struct Asset {
  std::string_view path;          // table key, with a leading "/"
  std::string_view content_type;  // from the file's extension
  bool is_html;                   // served with the content policy; nothing else is
  std::string bytes;              // decompressed
};

// The file a request names, decompressed. `url` is the request's URL or just
// its path, query and fragment allowed.
// Tries the path, the path + ".html", the path + "/index.html", then
// index.html, so every request finds a page while index.html is embedded.
// Decompresses on the calling thread; callers keep it off the main thread.
// Fails with "asset not found: {path}" or a text naming a corrupt entry.
Result<Asset, std::string> resolve_asset(std::string_view url);

// The content-policy sources of every script asset, "'sha256-<base64>'", taken
// over the script's bytes with line endings normalised to line feeds.
std::span<const std::string_view> script_hashes();

}  // namespace velmar::assets

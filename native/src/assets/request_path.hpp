#pragma once
// How a request to the application scheme names a file of the asset table.
#include <string>
#include <string_view>

namespace velmar::assets {

// The table key a request asks for first, without its leading "/": the path of
// the URL (scheme and host dropped when `url` has them) without query and
// fragment, one trailing "/" removed, percent-escapes decoded as UTF-8 (invalid
// sequences become U+FFFD). An empty path names "index.html".
std::string requested_asset_name(std::string_view url);

// `bytes` as valid UTF-8: each maximal invalid subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace velmar::assets

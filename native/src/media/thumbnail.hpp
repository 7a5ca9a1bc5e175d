#pragma once
// Reduced copies of a document's images for the chat log and the Canvas:
// the PNG is decoded, scaled down by area averaging so its longer side fits
// the bound, and encoded again. Small images are returned as they stand.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::media {

struct ThumbnailBounds {
  // The longest side of the result, in pixels.
  std::uint32_t side;
  // The most bytes the encoded result may take.
  std::size_t bytes;
};

// Small previews in lists and message logs.
inline constexpr ThumbnailBounds kThumbnail{256, 1'048'576};
// The larger preview a view shows in place of the full image.
inline constexpr ThumbnailBounds kDisplayPreview{1024, 6'291'456};

// `png` is a whole PNG that passed `check_png`. Fails with
// "Preview exceeds its size limits" when the result would not fit `bounds`.
Result<std::string, NativeError> thumbnail_png(std::string_view png, ThumbnailBounds bounds);

}  // namespace velmar::media

#pragma once
// Reduced copies of a document's images for the chat log (144 pixels on the
// longer side) and the Canvas's display preview (1000), made by the
// renderer's thumbnailer from the whole PNG.
#include <cstdint>
#include <string>
#include <string_view>

#include "media/canvas_renderer.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::media {

inline constexpr std::uint32_t kThumbnailSide = 144;
inline constexpr std::uint32_t kDisplayPreviewSide = 1000;

// The thumbnailer's callback: `context` is the caller's std::string, which
// takes the bytes when there are 1 to 4 MiB of them and is left alone
// otherwise.
void receive_thumbnail(void* context, const std::uint8_t* bytes, std::size_t length);

// `png` is a whole PNG that passed `check_png`. Answers ImageContent
// {data, mimeType "image/png"}, or "The image thumbnail could not be
// prepared".
Result<Json, NativeError> thumbnail(CanvasRenderer& renderer, std::string_view png, bool display_preview);

}  // namespace velmar::media

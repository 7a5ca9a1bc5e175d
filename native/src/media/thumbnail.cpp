/*
 * Has the renderer reduce a PNG and returns the result as Base64 JSON; the callback must run
 * before `renderer.thumbnail` returns, because its context is a local string.
 */
#include "media/thumbnail.hpp"

#include "support/base64.hpp"

namespace velmar::media {

void receive_thumbnail(void* context, const std::uint8_t* bytes, std::size_t length) {
  if (!bytes || length == 0 || length > kMaxPictureBytes) return;
  static_cast<std::string*>(context)->assign(reinterpret_cast<const char*>(bytes), length);
}

Result<Json, NativeError> thumbnail(CanvasRenderer& renderer, std::string_view png, bool display_preview) {
  std::string out;
  renderer.thumbnail(reinterpret_cast<const std::uint8_t*>(png.data()), png.size(),
                     display_preview ? kDisplayPreviewSide : kThumbnailSide, receive_thumbnail, &out);
  // Still empty if the callback never ran or rejected its bytes.
  if (out.empty()) return fail(NativeError::invalid("The image thumbnail could not be prepared"));
  return Json{{"data", encode_base64(out)}, {"mimeType", "image/png"}};
}

}  // namespace velmar::media

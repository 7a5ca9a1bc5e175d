#include "media/thumbnail.hpp"

#include <png.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace velmar::media {

namespace {

constexpr const char* kUnreadable = "Canvas requires a bounded PNG image";
constexpr const char* kTooLarge = "Preview exceeds its size limits";

struct Rgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Frees libpng's decoder state on every path out.
struct ImageGuard {
  png_image* image;
  ~ImageGuard() { png_image_free(image); }
};

Result<Rgba, NativeError> decode(std::string_view png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ImageGuard guard{&image};
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return fail(NativeError::invalid(kUnreadable));
  image.format = PNG_FORMAT_RGBA;
  Rgba out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return fail(NativeError::invalid(kUnreadable));
  return out;
}

// Each target pixel averages the source pixels its area covers, weighted by
// alpha so transparent pixels lend no colour to their neighbours.
Rgba scale_down(const Rgba& src, std::uint32_t width, std::uint32_t height) {
  Rgba out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint32_t y0 = static_cast<std::uint32_t>(std::uint64_t{y} * src.height / height);
    const std::uint32_t y1 = std::max(y0 + 1, static_cast<std::uint32_t>(std::uint64_t{y + 1} * src.height / height));
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t x0 = static_cast<std::uint32_t>(std::uint64_t{x} * src.width / width);
      const std::uint32_t x1 = std::max(x0 + 1, static_cast<std::uint32_t>(std::uint64_t{x + 1} * src.width / width));
      std::uint64_t r = 0, g = 0, b = 0, a = 0;
      for (std::uint32_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* p = &src.pixels[(std::size_t{sy} * src.width + x0) * 4];
        for (std::uint32_t sx = x0; sx < x1; ++sx, p += 4) {
          r += std::uint64_t{p[0]} * p[3];
          g += std::uint64_t{p[1]} * p[3];
          b += std::uint64_t{p[2]} * p[3];
          a += p[3];
        }
      }
      const std::uint64_t count = std::uint64_t{y1 - y0} * (x1 - x0);
      std::uint8_t* q = &out.pixels[(std::size_t{y} * width + x) * 4];
      if (a > 0) {
        q[0] = static_cast<std::uint8_t>((r + a / 2) / a);
        q[1] = static_cast<std::uint8_t>((g + a / 2) / a);
        q[2] = static_cast<std::uint8_t>((b + a / 2) / a);
      }
      q[3] = static_cast<std::uint8_t>((a + count / 2) / count);
    }
  }
  return out;
}

Result<std::string, NativeError> encode(const Rgba& rgba, std::size_t limit) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = rgba.width;
  image.height = rgba.height;
  image.format = PNG_FORMAT_RGBA;
  ImageGuard guard{&image};
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.pixels.data(), 0, nullptr))
    return fail(NativeError::invalid(kUnreadable));
  if (size > limit) return fail(NativeError::invalid(kTooLarge));
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.pixels.data(), 0, nullptr))
    return fail(NativeError::invalid(kUnreadable));
  out.resize(size);
  return out;
}

}  // namespace

Result<std::string, NativeError> thumbnail_png(std::string_view png, ThumbnailBounds bounds) {
  VELMAR_TRY(Rgba source, decode(png));
  const std::uint32_t longer = std::max(source.width, source.height);
  if (longer <= bounds.side) {
    if (png.size() <= bounds.bytes) return std::string(png);
    return encode(source, bounds.bytes);
  }
  // Rounded, and never below one pixel on the shorter side.
  const auto fit = [&](std::uint32_t side) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>((std::uint64_t{side} * bounds.side + longer / 2) / longer));
  };
  return encode(scale_down(source, fit(source.width), fit(source.height)), bounds.bytes);
}

}  // namespace velmar::media

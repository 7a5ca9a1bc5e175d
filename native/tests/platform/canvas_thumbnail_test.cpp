// Thumbnails: real PNGs encoded here with libpng, reduced by the desktop's
// thumbnailer (gdk-pixbuf) and decoded again, so sizes, clamping and the
// averaging are checked on real pixels, also through the command.
#include <gtest/gtest.h>
#include <png.h>

#include <optional>
#include <vector>

#include "catalogue/dispatch_wait.hpp"
#include "conversations/conversation_world.hpp"
#include "media/canvas_images.hpp"
#include "media/media_commands.hpp"
#include "media/thumbnail.hpp"
#include "platform/canvas/desktop_canvas_renderer.hpp"
#include "platform/canvas/pixbuf_thumbnail.hpp"
#include "support/base64.hpp"

namespace velmar {
namespace {

// Import and read must name the same id, since the commands find the stored picture by owner and
// id.
constexpr const char* kThumbId = "0b1c2d3e-4f50-4a61-b728-39404a5b6c7d";

// A decoded picture, four bytes to a pixel, with rows packed without padding.
struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  // No bounds check: x and y must lie inside the picture. At width 144 the pixel (70, 10) starts
  // at (10 * 144 + 70) * 4 = 6040. Widening y first keeps the product from wrapping at 32 bits.
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &rgba[(std::size_t{y} * width + x) * 4]; }
};

// `paint(x, y, pixel)` fills each RGBA pixel.
template <typename Paint>
std::string encode_png(std::uint32_t width, std::uint32_t height, Paint paint) {
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) paint(x, y, &rgba[(std::size_t{y} * width + x) * 4]);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer, libpng only reports how much memory the PNG needs. The second call then writes
  // into a string of that size.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  // `size` now holds the bytes really written, so any unused tail is cut off.
  out.resize(size);
  return out;
}

// The channels all differ, so a mix-up of red and blue would show in a single sample.
std::string plain_png(std::uint32_t width, std::uint32_t height) {
  return encode_png(width, height, [](std::uint32_t, std::uint32_t, std::uint8_t* p) { p[0] = 40, p[1] = 80, p[2] = 120, p[3] = 255; });
}

// The format must be set between the two libpng calls: the first fills in the file's own format,
// and both the buffer size and the conversion follow the one set here.
Pixels decode_png(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
  image.format = PNG_FORMAT_RGBA;
  Pixels out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr));
  return out;
}

// The thumbnailer's answer, or none.
std::optional<std::string> reduce(const std::string& png, std::uint32_t side) {
  std::optional<std::string> out;
  // The lambda captures nothing, so it can pass as a plain function pointer, and the result
  // travels through `context`. `out` is read as soon as the call returns, so the answer has to
  // come before then.
  platform::pixbuf_thumbnail(
      reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), side,
      [](void* context, const std::uint8_t* bytes, std::size_t length) {
        if (bytes) static_cast<std::optional<std::string>*>(context)->emplace(reinterpret_cast<const char*>(bytes), length);
      },
      &out);
  return out;
}

TEST(Thumbnails, LongerSideFitsTheClampedBound) {
  // A side of 0 means 144, and 5000 is held to 1000. The shorter side keeps the proportion:
  // 4096x1024 at 144 gives 1024 * 144 / 4096 = 36. For 8192x1 that would round to 0, so it is held
  // at 1.
  struct Case {
    std::uint32_t width, height, side, want_width, want_height;
  } cases[] = {
      {4096, 1024, 0, 144, 36},     {4096, 1024, 144, 144, 36},   {4096, 1024, 500, 500, 125},
      {4096, 1024, 1000, 1000, 250}, {4096, 1024, 5000, 1000, 250}, {1000, 3000, 144, 48, 144},
      {8192, 1, 144, 144, 1},        {20, 10, 1000, 20, 10},  // never enlarged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.side));
    auto reduced = reduce(plain_png(c.width, c.height), c.side);
    ASSERT_TRUE(reduced);
    const Pixels out = decode_png(*reduced);
    EXPECT_EQ(out.width, c.want_width);
    EXPECT_EQ(out.height, c.want_height);
    // Reducing a single colour must not change it, apart from rounding. Channel 2 is the blue
    // value 120 from plain_png.
    EXPECT_NEAR(out.at(0, 0)[2], 120, 1);
  }
}

TEST(Thumbnails, AveragesAreas) {
  // A black and white checkerboard becomes grey.
  const std::string png = encode_png(1000, 200, [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
    // Neighbours alternate between 0 and 255. Going from 1000 to 144 pixels, each output pixel
    // covers about 7 by 7 of them, so averaging lands near 128, while picking single source pixels
    // would give 0 or 255.
    const std::uint8_t v = (x + y) % 2 ? 255 : 0;
    p[0] = p[1] = p[2] = v, p[3] = 255;
  });
  const Pixels out = decode_png(*reduce(png, 144));
  ASSERT_EQ(out.width, 144u);
  // The height becomes about 29, so row 10 lies inside the picture, away from its borders.
  EXPECT_NEAR(out.at(70, 10)[0], 128, 8);
}

TEST(Thumbnails, WhatIsNoImageGivesNothing) {
  // The header of a real PNG whose image data is garbage.
  std::string broken = plain_png(40, 40).substr(0, 33) + std::string(64, '\x5a');
  // Three kinds of refusal: a valid header with bad data, no PNG at all, and no bytes. The size
  // printed on failure (97, 24 or 0) tells which one it was.
  for (const std::string& bytes : {broken, std::string("plain text, not an image"), std::string()})
    EXPECT_FALSE(reduce(bytes, 144)) << bytes.size();
}

}  // namespace

// Adds the media commands and the desktop renderer to the conversation world, so the tests reach
// the thumbnailer by the command's route.
class ThumbnailCommand : public test::ConversationWorld {
 protected:
  void SetUp() override {
    // The base goes first, since the handlers and the context used below are the world's own.
    ConversationWorld::SetUp();
    media::register_media_handlers(handlers);
    ctx.states().manage(
        std::make_shared<media::CanvasRendering>(media::CanvasRendering{platform::make_desktop_canvas_renderer()}));
  }
};

TEST_F(ThumbnailCommand, ReadsAThumbnailOrADisplayPreview) {
  auto owner = make_owner("notes", false);
  const std::string image = plain_png(3000, 1000);
  auto stored = call("creator_import_image", {{"ownerPath", owner.string()}, {"imageId", kThumbId}, {"imageData", encode_base64(image)}});
  ASSERT_TRUE(stored.ok()) << stored.error().dump();
  // The source is wider than high, so its width is the side that meets the bound: 144 for a
  // thumbnail, 1000 for a display preview.
  for (auto [preview, side] : {std::pair{false, 144u}, std::pair{true, 1000u}}) {
    SCOPED_TRACE(preview);
    auto read = call("creator_read_thumbnail", {{"ownerPath", owner.string()}, {"imageId", kThumbId}, {"displayPreview", preview}});
    ASSERT_TRUE(read.ok()) << read.error().dump();
    EXPECT_EQ((*read)["mimeType"], "image/png");
    const Pixels out = decode_png(*media::decode_base64((*read)["data"].get<std::string>()));
    EXPECT_EQ(out.width, side);
  }
  auto whole = call("creator_read_image", {{"ownerPath", owner.string()}, {"imageId", kThumbId}});
  ASSERT_TRUE(whole.ok());
  // Reading the whole image returns the imported bytes unchanged, so making thumbnails has not
  // replaced the original.
  EXPECT_EQ((*whole)["data"], encode_base64(image));
}

// Only the main window may touch a document's artwork: another window, or a
// call naming none, is refused before its arguments are looked at, and nothing is stored.
TEST_F(ThumbnailCommand, AnotherWindowIsRefused) {
  auto owner = make_owner("notes", false);
  // A valid image and complete arguments, so the window is the only thing wrong with the import.
  const std::string data = encode_base64(plain_png(4, 4));
  const struct {
    const char* name;
    Json payload;
  } cases[] = {
      {"creator_import_image", {{"ownerPath", owner.string()}, {"imageId", kThumbId}, {"imageData", data}}},
      {"creator_read_image", {{"ownerPath", owner.string()}, {"imageId", kThumbId}}},
      {"creator_read_thumbnail", {{"ownerPath", owner.string()}, {"imageId", kThumbId}}},
  };
  for (const auto& c : cases)
    for (const char* window : {"browser-controls", ""}) {
      // The exact error matters: the two reads would fail anyway because nothing is stored, and
      // only the message shows that the window was the reason.
      auto answer = test::dispatch_and_wait(handlers, ctx, c.name, c.payload, window);
      ASSERT_FALSE(answer.ok()) << c.name << " from '" << window << "'";
      EXPECT_EQ(test::error_of(answer), test::invalid("Canvas tools require the main app")) << c.name;
    }
  // Asked through `call`, the route that succeeds in the test above, so this failure means that
  // the image is absent.
  EXPECT_FALSE(call("creator_read_image", cases[1].payload).ok()) << "the refused import stored nothing";
}

}  // namespace velmar

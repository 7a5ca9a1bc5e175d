// Thumbnails: real PNGs encoded here, reduced by the media module and decoded
// again, so sizes, averaging and the byte bound are checked on real pixels.
#include <gtest/gtest.h>
#include <png.h>

#include <vector>

#include "catalogue/dispatch_wait.hpp"
#include "conversations/conversation_world.hpp"
#include "media/canvas_images.hpp"
#include "media/media_commands.hpp"
#include "media/thumbnail.hpp"
#include "support/base64.hpp"

namespace velmar {
namespace {

// Encodes small test images with libpng, passes them through the thumbnail function or the image
// commands, and decodes the result to look at its pixels. `encode_png` and `decode_png` are
// independent of the code under test, so a mistake there cannot cancel itself out. The first tests
// call `thumbnail_png` directly with chosen bounds; the fixture's tests go through import and read
// commands on a real document.
constexpr const char* kThumbId = "0b1c2d3e-4f50-4a61-b728-39404a5b6c7d";

// Rows follow each other without padding, four bytes to a pixel.
struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  // With a width of 256, pixel (10, 0) starts at byte 40 and (0, 1) at byte 1024. Coordinates
  // outside the image are not checked. Widening `y` first keeps the product from overflowing 32
  // bits.
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &rgba[(std::size_t{y} * width + x) * 4]; }
};

// `paint(x, y, pixel)` fills each RGBA pixel.
template <typename Paint>
std::string encode_png(std::uint32_t width, std::uint32_t height, Paint paint) {
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) paint(x, y, &rgba[(std::size_t{y} * width + x) * 4]);
  png_image image{};
  // libpng's simplified API refuses an image structure whose version is not set; the remaining
  // fields must start at zero.
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call only reports the size needed; the second one writes into a buffer of
  // that size.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  // The second call sets `size` to the bytes really written, so a spare tail is cut off.
  out.resize(size);
  return out;
}

std::string plain_png(std::uint32_t width, std::uint32_t height) {
  return encode_png(width, height, [](std::uint32_t, std::uint32_t, std::uint8_t* p) { p[0] = 40, p[1] = 80, p[2] = 120, p[3] = 255; });
}

Pixels decode_png(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
  // Set between the two calls on purpose: the first fills in the file's own format, and replacing
  // it makes libpng convert to four bytes a pixel, which the buffer size below relies on.
  image.format = PNG_FORMAT_RGBA;
  Pixels out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr));
  return out;
}

TEST(Thumbnails, LongerSideFitsTheBound) {
  // The shorter side is scaled and rounded: 1000 × 256 / 3000 = 85.3 gives 85, and 2 × 256 / 300 =
  // 1.7 gives 2. For 8192 × 1 the result would be 0.03, so it is held at one pixel.
  struct Case {
    std::uint32_t width, height, want_width, want_height;
  } cases[] = {
      {3000, 1000, 256, 85}, {1000, 3000, 85, 256}, {257, 257, 256, 256}, {8192, 1, 256, 1}, {300, 2, 256, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto reduced = media::thumbnail_png(plain_png(c.width, c.height), media::kThumbnail);
    ASSERT_TRUE(reduced.ok()) << reduced.error().message;
    const Pixels out = decode_png(*reduced);
    EXPECT_EQ(out.width, c.want_width);
    EXPECT_EQ(out.height, c.want_height);
    // Averaging equal pixels must not shift the colour, so blue is still 120.
    EXPECT_EQ(out.at(0, 0)[2], 120);
  }
}

TEST(Thumbnails, SmallImagesStandAsTheyAre) {
  const std::string small = plain_png(256, 100);
  // 256 is exactly the bound, so the very same bytes come back and nothing is encoded again.
  EXPECT_EQ(*media::thumbnail_png(small, media::kThumbnail), small);
}

TEST(Thumbnails, AveragesAreasAndKeepsTransparentPixelsColourless) {
  // Left half: a black and white checkerboard. Right half: opaque red
  // columns beside fully transparent green ones.
  const std::string png = encode_png(512, 2, [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
    // 512 × 2 shrinks to 256 × 1, so each output pixel averages a block of 2 × 2 source pixels.
    if (x < 256) {
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      p[0] = p[1] = p[2] = v, p[3] = 255;
    } else if (x % 2 == 0) {
      p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
    } else {
      p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 0;
    }
  });
  const Pixels out = decode_png(*media::thumbnail_png(png, media::kThumbnail));
  ASSERT_EQ(out.width, 256u);
  ASSERT_EQ(out.height, 1u);
  // Covers source columns 20 and 21: two black and two white pixels, 510 / 4 = 127.5, hence the
  // tolerance of one.
  const std::uint8_t* grey = out.at(10, 0);
  EXPECT_NEAR(grey[0], 128, 1);
  EXPECT_EQ(grey[3], 255);
  // Covers columns 400 and 401: two opaque red pixels and two transparent green ones. Colour is
  // weighted by alpha, so red stays 255 and green 0, while alpha averages to 127.5. A plain
  // average would give a muddy edge.
  const std::uint8_t* red = out.at(200, 0);
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[1], 0);
  EXPECT_NEAR(red[3], 128, 1);
}

TEST(Thumbnails, RefusesWhatCannotBeReadOrKeptSmall) {
  std::string broken = plain_png(40, 40);
  // Takes away the 12-byte end chunk and the 18 bytes before it, while the header stays intact.
  broken.resize(broken.size() - 30);
  auto unreadable = media::thumbnail_png(broken, media::kThumbnail);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().message, "Canvas requires a bounded PNG image");

  // The bounds are the longer side and the byte count. Signature, header and end chunk already use
  // 8 + 25 + 12 = 45 of the 64 bytes, too many to leave room for a 512 × 512 image.
  auto oversized = media::thumbnail_png(plain_png(2000, 2000), media::ThumbnailBounds{512, 64});
  ASSERT_FALSE(oversized.ok());
  EXPECT_EQ(oversized.error().message, "Preview exceeds its size limits");
  // A small image over the byte bound is encoded again, and checked again.
  auto reencoded = media::thumbnail_png(plain_png(20, 20), media::ThumbnailBounds{256, 10});
  // The side fits, but no PNG fits in 10 bytes: the signature alone takes eight.
  ASSERT_FALSE(reencoded.ok());
  EXPECT_EQ(reencoded.error().message, "Preview exceeds its size limits");
}

}  // namespace

class ThumbnailCommand : public test::ConversationWorld {
 protected:
  void SetUp() override {
    ConversationWorld::SetUp();
    // Comes after the base set-up, which prepares the world these handlers join.
    media::register_media_handlers(handlers);
  }
};

TEST_F(ThumbnailCommand, ReadsAThumbnailOrADisplayPreview) {
  auto owner = make_owner("notes", false);
  const std::string image = plain_png(3000, 1000);
  auto stored = call("creator_import_image", {{"ownerPath", owner.string()}, {"imageId", kThumbId}, {"imageData", encode_base64(image)}});
  ASSERT_TRUE(stored.ok()) << stored.error().dump();
  // The flag selects the bound for the longer side: 3000 × 1000 comes back 256 wide, or 1024 wide
  // as a display preview.
  for (auto [preview, side] : {std::pair{false, 256u}, std::pair{true, 1024u}}) {
    SCOPED_TRACE(preview);
    auto read = call("creator_read_thumbnail", {{"ownerPath", owner.string()}, {"imageId", kThumbId}, {"displayPreview", preview}});
    ASSERT_TRUE(read.ok()) << read.error().dump();
    EXPECT_EQ((*read)["mimeType"], "image/png");
    const Pixels out = decode_png(*media::decode_base64((*read)["data"].get<std::string>()));
    EXPECT_EQ(out.width, side);
  }
  auto whole = call("creator_read_image", {{"ownerPath", owner.string()}, {"imageId", kThumbId}});
  ASSERT_TRUE(whole.ok());
  // Reading reduced versions must not have replaced the stored original.
  EXPECT_EQ((*whole)["data"], encode_base64(image));
}

// Only the main window may touch a document's artwork: another window, or a
// call naming none, is refused before its arguments are looked at, and nothing is stored.
TEST_F(ThumbnailCommand, AnotherWindowIsRefused) {
  auto owner = make_owner("notes", false);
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
      // Three commands from two windows: six refusals, all with the same error.
      auto answer = test::dispatch_and_wait(handlers, ctx, c.name, c.payload, window);
      ASSERT_FALSE(answer.ok()) << c.name << " from '" << window << "'";
      EXPECT_EQ(test::error_of(answer), test::invalid("Canvas tools require the main app")) << c.name;
    }
  // The same read that was refused above, now from an allowed window: it still fails because no
  // image exists under that id.
  EXPECT_FALSE(call("creator_read_image", cases[1].payload).ok()) << "the refused import stored nothing";
}

}  // namespace velmar

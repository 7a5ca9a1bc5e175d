// Canvas images: the PNG and Base64 rules, and the commands that store and
// read a document's images through real folders under a workspace grant.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "conversations/conversation_world.hpp"
#include "fs/path_locks.hpp"
#include "media/canvas_images.hpp"
#include "media/media_commands.hpp"
#include "support/base64.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
// A lower-case version 4 UUID, the only form check_image_id lets through. It also becomes the file
// name, with ".png" added.
constexpr const char* kImageId = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// A PNG header of `width` × `height`, padded to `size` bytes.
std::string png(std::uint32_t width, std::uint32_t height, std::size_t size = 33) {
  // The length 16 is spelled out because the literal contains zero bytes, at which a plain
  // conversion would stop. It covers the 8-byte signature, the chunk length 13 and the name IHDR.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG stores numbers with the highest byte first, so a width of 20 becomes 00 00 00 14 at offset
  // 16, and the height follows at offset 20.
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((v >> shift) & 0xff));
  // The default of 33 bytes is the signature plus one whole header chunk. All that follows the
  // height stays zero, the chunk's checksum too, so these images pass only where nothing beyond
  // the size fields is examined.
  bytes.resize(size, '\0');
  return bytes;
}

// What a shell command prints.
std::string output_of(const std::string& command) {
  // The text stays empty if the command cannot be started, and the exit status is not looked at,
  // so callers have to compare the output itself.
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

TEST(CanvasImageRules, PngBoundsAndDimensions) {
  struct Case {
    std::string bytes;
    // Null means that the image must be accepted.
    const char* error;
  } cases[] = {
      {png(1, 1), nullptr},
      {png(4096, 4096), nullptr},
      {png(8192, 2048), nullptr},
      {png(1, 1).substr(0, 32), "Canvas requires a bounded PNG image"},
      {png(1, 1, media::kMaxPngBytes), nullptr},
      {png(1, 1, media::kMaxPngBytes + 1), "Canvas requires a bounded PNG image"},
      {"GIF89a" + png(1, 1).substr(6), "Canvas requires a bounded PNG image"},
      {png(8193, 1), "Canvas image dimensions exceed 16 megapixels"},
      {png(4097, 4096), "Canvas image dimensions exceed 16 megapixels"},
      {png(0, 10), "Canvas image dimensions exceed 16 megapixels"},
  };
  for (const auto& c : cases) {
    // The area limit is 16,777,216 pixels, which 4096 × 4096 and 8192 × 2048 both meet exactly,
    // while 4097 × 4096 is 4,096 over. 8193 × 1 is tiny in area but has too long a side, and a
    // side of zero gets the same refusal. On length, 33 bytes is the least allowed and
    // kMaxPngBytes the most.
    auto checked = media::check_png(c.bytes);
    if (!c.error) {
      EXPECT_TRUE(checked.ok()) << checked.error().message;
    } else {
      ASSERT_FALSE(checked.ok()) << c.error;
      EXPECT_EQ(checked.error().message, c.error);
    }
  }
}

TEST(CanvasImageRules, IdsAndCanonicalBase64) {
  EXPECT_TRUE(media::check_image_id(kImageId).ok());
  // In turn: upper case, version 3 in place of 4, a fourth group that starts with 7 and so has the
  // wrong variant, a path that would lead out of the folder, and no text.
  for (const char* bad : {"5A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "5a1b2c3d-4e5f-3a6b-8c7d-9e0f1a2b3c4d",
                          "5a1b2c3d-4e5f-4a6b-7c7d-9e0f1a2b3c4d", "../../x", ""})
    EXPECT_FALSE(media::check_image_id(bad).ok()) << bad;

  // "hi" is 16 bits in three letters of 18, so k (100100) ends in two spare zero bits. In the
  // refused "aGl=" the l is 100101: it would decode to the same two bytes, but it is not the
  // canonical spelling.
  EXPECT_EQ(*media::decode_base64("aGk="), "hi");
  EXPECT_EQ(encode_base64(png(3, 2)), encode_base64(*media::decode_base64(encode_base64(png(3, 2)))));
  // Missing padding, a stray character, and leftover bits are other spellings.
  for (const char* bad : {"aGk", "aG!=", "aGl=", "a===", "aGk=\n"}) EXPECT_FALSE(media::decode_base64(bad).ok()) << bad;
}

class CanvasImages : public test::ConversationWorld {
 protected:
  void SetUp() override {
    // The base class has to set up its world first; the media commands are then added to its
    // handlers, where call() finds them.
    ConversationWorld::SetUp();
    media::register_media_handlers(handlers);
  }
  // Sends the image as Base64 only. Tests that need a source path, or both sources, make the call
  // themselves.
  catalogue::Answer import(const fs::path& owner, const std::string& data, const std::string& id = kImageId) {
    return call("creator_import_image", {{"ownerPath", owner.string()}, {"imageId", id}, {"imageData", data}});
  }
  catalogue::Answer read_back(const fs::path& owner, const std::string& id = kImageId) {
    return call("creator_read_image", {{"ownerPath", owner.string()}, {"imageId", id}});
  }
};

TEST_F(CanvasImages, ImportCreatesTheFoldersAndReadsBack) {
  auto owner = make_owner("notes", false);
  const auto image = png(20, 10, 64);
  // Reading before any import must give an error about the folder, and must not create it or
  // return an empty image.
  auto missing = read_back(owner);
  EXPECT_EQ(test::error_of(missing), test::invalid("Canvas image folder is missing"));

  auto stored = import(owner, encode_base64(image));
  ASSERT_TRUE(stored.ok()) << stored.error().dump();
  const auto file = root / "notes" / "Images" / (std::string(kImageId) + ".png");
  EXPECT_EQ(*stored, (Json{{"id", kImageId}, {"path", file.string()}, {"mimeType", "image/png"}}));
  EXPECT_EQ(test::read_file(file), image);
  // The file is readable and writable by its owner alone, mode 0600. The mask drops bits outside
  // the permission set before the comparison.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The import also leaves the marker file, with its fixed content, in the document's folder.
  EXPECT_EQ(test::read_file(root / "notes" / resource_files::kMarkerName), resource_files::kMarkerContent);

  auto read = read_back(owner);
  ASSERT_TRUE(read.ok()) << read.error().dump();
  EXPECT_EQ(*read, (Json{{"data", encode_base64(image)}, {"mimeType", "image/png"}}));
  // chat_image returns the plain bytes, while the read command returns them as Base64.
  EXPECT_EQ(*media::chat_image(owner, kImageId), image);
}

TEST_F(CanvasImages, NeverReplacesAnImage) {
  auto owner = make_owner();
  ASSERT_TRUE(import(owner, encode_base64(png(1, 1))).ok());
  // A different image under the same id, so the final comparison can tell that the first one is
  // still there.
  auto again = import(owner, encode_base64(png(2, 2)));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error()["code"], "io_error");
  EXPECT_EQ(again.error()["operation"], "Create artwork without overwriting");
  EXPECT_EQ(test::read_file(root / "notes" / "Images" / (std::string(kImageId) + ".png")), png(1, 1));
}

TEST_F(CanvasImages, RefusesBadInputBeforeWriting) {
  auto owner = make_owner();
  EXPECT_EQ(test::error_of(import(owner, encode_base64(png(1, 1)), "not-an-id")), test::invalid("Invalid Canvas image ID"));
  EXPECT_EQ(test::error_of(import(owner, "!!!!")), test::invalid("Generated image data is invalid"));
  EXPECT_EQ(test::error_of(import(owner, encode_base64("plain text, not an image at all"))),
            test::invalid("Canvas requires a bounded PNG image"));
  auto neither = call("creator_import_image", {{"ownerPath", owner.string()}, {"imageId", kImageId}});
  EXPECT_EQ(test::error_of(neither), test::invalid("Provide one image source"));
  // The length is judged before decoding; the longest text allowed decodes
  // to one byte more than an image may have.
  EXPECT_EQ(test::error_of(import(owner, std::string(media::kMaxPngBase64 + 1, 'A'))),
            test::invalid("Generated PNG exceeds 32 MiB. Preserve the requested art style; do not substitute a simpler style."));
  // This length passes the first check, so the refusal comes from the PNG check after decoding. 32
  // MiB is 33,554,432 bytes, not a multiple of 3, so the last group rounds up to 33,554,433.
  EXPECT_EQ(test::error_of(import(owner, std::string(media::kMaxPngBase64, 'A'))),
            test::invalid("Canvas requires a bounded PNG image"));
  // A conversation is never an owner of images.
  auto conversation = write_conversation("notes", test::kId, test::ready_transcript());
  // The file exists and the image is good; the kind of document alone is the reason for the
  // refusal.
  EXPECT_EQ(test::error_of(import(conversation, encode_base64(png(1, 1)))),
            test::invalid("Choose the document that owns the artwork"));
  // Not even the folder may appear, so every check above has to run before anything is created.
  EXPECT_FALSE(fs::exists(root / "notes" / "Images"));
}

// A publisher that failed midway poisons the document's lock: later imports
// and generated images are refused as cancelled, and nothing is stored.
TEST_F(CanvasImages, APoisonedOwnerLockCancelsTheImport) {
  // Made canonical so that the path locked here and the one the command arrives at name the same
  // lock.
  auto owner = fs::canonical(make_owner());
  auto held = path_mutex(owner);  // keeps the lock's state alive between holders
  ASSERT_TRUE(held);
  try {
    auto lock = lock_path(owner, "unused");
    ASSERT_TRUE(lock);
    // Thrown while the lock is held: leaving the scope by an exception is what marks it poisoned.
    throw std::runtime_error("publisher failed");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE((*held)->poisoned);
  // The input is good and nobody holds the lock any longer, so the cancellation comes from the
  // poison mark alone.
  EXPECT_EQ(test::error_of(import(owner, encode_base64(png(1, 1)))), (Json{{"code", "cancelled"}}));
  EXPECT_FALSE(fs::exists(root / "notes" / "Images" / (std::string(kImageId) + ".png")));
}

// A store that fails at any step names the image, not the temporary file
// it was being written as, and leaves nothing in the folder.
TEST_F(CanvasImages, AFailedStoreNamesTheImageAndLeavesNothing) {
  // The step is where the error is injected, and the operation is what the caller must be told.
  // They differ for the final rename, which is reported as the create step.
  const struct {
    const char* step;
    int occurrence;  // which call of that step fails
    const char* operation;
  } cases[] = {
      {"Create artwork without overwriting", 1, "Create artwork without overwriting"},
      {"Save artwork", 1, "Save artwork"},  // the write
      {"Save artwork", 2, "Save artwork"},  // the flush
      {"Rename without replacement", 1, "Create artwork without overwriting"},
  };
  auto owner = make_owner();
  // Made beforehand so that the folder exists whichever step fails; is_empty would throw if it did
  // not.
  ASSERT_TRUE(fs::create_directory(root / "notes" / "Images"));
  const auto file = root / "notes" / "Images" / (std::string(kImageId) + ".png");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.occurrence));
    int seen = 0;
    // The hook returns 0 to let a step go on or an error number to make it fail. The counter moves
    // only on steps of the wanted name: for "Save artwork" with occurrence 2, the write passes and
    // the flush gets EIO.
    set_fs_step_hook([&](std::string_view step) { return step == c.step && ++seen == c.occurrence ? EIO : 0; });
    auto stored = import(owner, encode_base64(png(2, 2, 40)));
    // Cleared before the assertions, because a failing ASSERT leaves the test at once and the hook
    // would stay set with references to variables that are gone.
    set_fs_step_hook({});
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error()["code"], "io_error");
    EXPECT_EQ(stored.error()["operation"], c.operation);
    EXPECT_EQ(stored.error()["path"], file.string());
    EXPECT_TRUE(fs::is_empty(root / "notes" / "Images"));
  }
}

// Importing a file the user picked: the bytes ImageMagick wrote are stored
// as they are; a source outside the grants or over 32 MiB is refused.
TEST_F(CanvasImages, ImportsAPickedFile) {
  auto owner = make_owner();
  const auto picked = root / "picked.png";
  // Needs ImageMagick's convert on the path; without it the test stops here.
  ASSERT_EQ(std::system(("convert -size 20x10 xc:red " + picked.string()).c_str()), 0);
  test::TempDir outside;
  const auto ungranted = outside.path() / "elsewhere.png";
  // The same bytes as the granted file, so only the location can explain the refusal.
  fs::copy_file(picked, ungranted);
  const auto huge = root / "huge.png";
  // Still begins with a proper PNG header and lies within the grant, so only its size is wrong.
  test::write_file(huge, test::read_file(picked) + std::string(media::kMaxPngBytes, '\0'));
  auto from = [&](const fs::path& source, const std::string& id) {
    return call("creator_import_image", {{"ownerPath", owner.string()}, {"imageId", id}, {"sourcePath", source.string()}});
  };
  EXPECT_EQ(test::error_of(from(ungranted, kImageId))["code"], "access_denied");
  EXPECT_EQ(test::error_of(from(huge, kImageId)), test::invalid("Canvas requires a bounded PNG image"));
  // Both sources together are refused with the same words as neither: the command wants exactly
  // one.
  auto both = call("creator_import_image", {{"ownerPath", owner.string()}, {"imageId", kImageId},
                                             {"sourcePath", picked.string()}, {"imageData", encode_base64(png(1, 1))}});
  EXPECT_EQ(test::error_of(both), test::invalid("Provide one image source"));
  EXPECT_FALSE(fs::exists(root / "notes" / "Images"));

  auto stored = from(picked, kImageId);
  ASSERT_TRUE(stored.ok()) << stored.error().dump();
  const auto file = root / "notes" / "Images" / (std::string(kImageId) + ".png");
  EXPECT_EQ(test::read_file(file), test::read_file(picked));
  auto read = read_back(owner);
  ASSERT_TRUE(read.ok()) << read.error().dump();
  EXPECT_EQ((*read)["data"], encode_base64(test::read_file(picked)));
  // The format has no line end, so the output can be compared whole. It shows that the stored copy
  // still opens as a 20 by 10 PNG.
  EXPECT_EQ(output_of("identify -format '%m %wx%h' " + file.string()), "PNG 20x10");
}

// The owner must be a regular file before anything asks what kind of
// document it is.
TEST_F(CanvasImages, AnOwnerThatIsNoFileIsRefusedFirst) {
  make_owner();
  // A directory named like a document, inside Conversations. Were its kind judged first, the
  // answer would be the one about choosing the document that owns the artwork.
  const auto folder = root / "notes" / "Conversations" / "folder.md";
  fs::create_directories(folder);
  EXPECT_EQ(test::error_of(import(folder, encode_base64(png(1, 1)))), test::invalid("Path is not a regular file"));
}

TEST_F(CanvasImages, ALinkedImagesFolderIsRefused) {
  auto owner = make_owner();
  fs::create_directories(root / "elsewhere");
  // The link leads to a folder inside the same workspace, so the grant alone would not stop the
  // write; Images has to be refused for being a link.
  fs::create_directory_symlink(root / "elsewhere", root / "notes" / "Images");
  EXPECT_EQ(test::error_of(import(owner, encode_base64(png(1, 1)))),
            test::invalid("Images must be a regular managed directory"));
  // Shows that nothing was written through the link before the refusal.
  EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

}  // namespace
}  // namespace velmar

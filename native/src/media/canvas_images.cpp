/*
 * Stores and reads the PNG images that belong to a document, in an images folder inside that
 * document's resource folder. Publishing validates the ID and the picture, creates the folder if
 * needed, and gives the file its name only once its bytes are flushed. Reads go through the same
 * owner and ID checks but never create a folder. Folders and files are opened relative to
 * directory descriptors and without following links, so paths built here mostly serve for messages
 * and answers.
 */
#include "media/canvas_images.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>

#include "conversations/conversation_path.hpp"
#include "conversations/owner_folder.hpp"
#include "fs/conversation_file.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"

namespace velmar::media {

namespace {

namespace fs = std::filesystem;
using conversations::OpenFolder;

constexpr const char* kBoundedPng = "Canvas requires a bounded PNG image";
constexpr const char* kTooManyPixels = "Canvas image dimensions exceed 16 megapixels";
// The 8-byte signature plus a whole IHDR chunk: 4 bytes length, 4 type, 13 data and 4 checksum.
constexpr std::size_t kMinPngBytes = 33;
constexpr std::uint32_t kMaxSide = 8192;
// Equal to 4096 x 4096. A picture of 8192 x 2048 just fits, while 8192 x 8192 passes the side
// limit but not this one.
constexpr std::uint64_t kMaxPixels = 16'777'216;

// Bytes 00 00 04 00 give 1024. The cast matters where char is signed: a byte of 0x80 or more would
// otherwise spread ones over the higher bits. The caller makes sure four bytes exist at `at`.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The owner must be a saved document, never one of its conversations; what
// is not a regular file is refused as such before either question is asked.
Result<Ok, NativeError> refuse_conversation_owner(const GrantedPath& owner) {
  // Opened only to prove that it is a regular file; the descriptor is dropped at once.
  VELMAR_TRY(UniqueFd opened, open_regular_file_nofollow_at(owner.dir.get(), owner.name, owner.path));
  opened.reset();
  if (conversations::is_conversation_path(owner.path))
    return fail(NativeError::invalid("Choose the document that owns the artwork"));
  VELMAR_TRY(bool conversation, is_conversation_file(owner.at()));
  if (conversation) return fail(NativeError::invalid("Choose the document that owns the artwork"));
  return Ok{};
}

Result<OpenFolder, NativeError> open_images(const OpenFolder& resources) {
  const fs::path folder = resources.path / kImagesFolder;
  auto opened = conversations::open_subfolder(resources.fd.get(), kImagesFolder);
  if (opened) return OpenFolder{std::move(*opened), folder};
  // Something other than a directory, or a link, holds the folder's name. That gets its own
  // message instead of a bare system error.
  if (opened.error() == ENOTDIR || opened.error() == ELOOP)
    return fail(NativeError::invalid("Images must be a regular managed directory"));
  return fail(NativeError::io_errno("Inspect image folder", folder, opened.error()));
}

// With `create` false, a missing folder is an error and the disk is left untouched. With it true,
// both the resource folder and the images folder are made on demand.
Result<OpenFolder, NativeError> image_folder(const GrantedPath& owner, bool create) {
  VELMAR_TRY_VOID(refuse_conversation_owner(owner));
  if (!create) {
    VELMAR_TRY(auto resources, conversations::open_resource_folder(owner));
    if (!resources) return fail(NativeError::invalid("Canvas image folder is missing"));
    return open_images(*resources);
  }
  VELMAR_TRY(OpenFolder resources, conversations::ensure_resource_folder(owner));
  struct stat info {};
  // Looks only for an entry of that name, not at its kind: a file or link standing there skips the
  // creation and is refused by open_images below.
  if (::fstatat(resources.fd.get(), kImagesFolder, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    const fs::path folder = resources.path / kImagesFolder;
    if (int err = fs_step("Create image folder", [&] {
          return sys_errno([&] { return ::mkdirat(resources.fd.get(), kImagesFolder, 0777); });
        }))
      return fail(NativeError::io_errno("Create image folder", folder, err));
    // Flushes the parent directory, so that the new folder's entry survives a crash.
    VELMAR_TRY_VOID(sync_directory_fd(resources.fd.get(), resources.path));
  }
  return open_images(resources);
}

Result<std::string, NativeError> read_png_at(int dir, const std::string& name, const fs::path& path) {
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(dir, name, path));
  // One byte past the limit is asked for, so an oversized file arrives too long and check_png
  // refuses it; reading just the limit would pass off a cut image as whole.
  auto bytes = conversations::read_at_most(file.get(), kMaxPngBytes + 1);
  if (!bytes) return fail(NativeError::io_errno("Read artwork", path, bytes.error()));
  VELMAR_TRY_VOID(check_png(*bytes));
  return std::move(*bytes);
}

// The step's failure as `operation` on the image's own path: the write kit
// names the temporary file, which the user never sees.
NativeError at_image(const char* operation, const fs::path& path, const NativeError& failure) {
  // A taken name is reported as EEXIST, and a failure that carries no error number as EIO, so the
  // result never shows error 0.
  const int err = failure.code == NativeError::Code::AlreadyExists ? EEXIST : failure.sys_errno;
  return NativeError::io_errno(operation, path, err != 0 ? err : EIO);
}

// A new image appears whole or not at all: written and flushed under a
// temporary name, then given its own name only where no entry has it yet
// (a link of that name included), so an image is never replaced and a
// reader never meets half of one.
Result<Ok, NativeError> store_new_png(const OpenFolder& images, const std::string& name, const fs::path& path,
                                      std::string_view bytes) {
  constexpr const char* kCreate = "Create artwork without overwriting";
  constexpr const char* kSave = "Save artwork";
  auto temp = TempFileGuard::create(images.fd.get(), images.path, "artwork", kCreate);
  if (!temp) return fail(at_image(kCreate, path, temp.error()));
  if (auto written = write_temporary(*temp, bytes, kSave); !written) return fail(at_image(kSave, path, written.error()));
  if (auto synced = sync_temporary(*temp, kSave); !synced) return fail(at_image(kSave, path, synced.error()));
  if (auto named = publish_temporary(*temp, EntryAt{temp->dir_fd(), name, path}, Publish::NoReplace); !named)
    return fail(at_image(kCreate, path, named.error()));
  // The file's bytes were flushed above; this flushes the directory entry that names them.
  return sync_directory_fd(images.fd.get(), images.path);
}

}  // namespace

Json to_json(const ImageAsset& asset) {
  return Json{{"id", asset.id}, {"path", asset.path.string()}, {"mimeType", "image/png"}};
}

// Accepts a lower-case version 4 UUID only, with 'V' standing for 8, 9, a or b. The ID becomes a
// file name, and this shape leaves no room for a slash or a dot.
Result<Ok, NativeError> check_image_id(std::string_view id) {
  static constexpr std::string_view kShape = "xxxxxxxx-xxxx-4xxx-Vxxx-xxxxxxxxxxxx";
  bool valid = id.size() == kShape.size();
  for (std::size_t i = 0; valid && i < id.size(); ++i) {
    const char c = id[i], want = kShape[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (want == '-' || want == '4') valid = c == want;
    else if (want == 'V') valid = c == '8' || c == '9' || c == 'a' || c == 'b';
    else valid = hex;
  }
  if (!valid) return fail(NativeError::invalid("Invalid Canvas image ID"));
  return Ok{};
}

// Looks at the header alone; the pixel data is not decoded. It therefore works on a whole file as
// well as on its first 33 bytes, as image_info uses it.
Result<Ok, NativeError> check_png(std::string_view bytes) {
  static constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
  // The length test comes first because the reads after it, up to byte 23, rely on it.
  if (bytes.size() < kMinPngBytes || bytes.size() > kMaxPngBytes || bytes.substr(0, 8) != kSignature ||
      bytes.substr(12, 4) != "IHDR")
    return fail(NativeError::invalid(kBoundedPng));
  const std::uint32_t width = big_endian(bytes, 16), height = big_endian(bytes, 20);
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
      std::uint64_t{width} * height > kMaxPixels)
    return fail(NativeError::invalid(kTooManyPixels));
  return Ok{};
}

Result<std::string, NativeError> decode_base64(std::string_view text) {
  auto bytes = decode_base64_canonical(text);
  if (!bytes) return fail(NativeError::invalid("Generated image data is invalid"));
  return std::move(*bytes);
}

Result<std::string, NativeError> read_png(const GrantedPath& file) {
  return read_png_at(file.dir.get(), file.name, file.path);
}

// The cheap checks run first: overlong text is refused before it is decoded, and no folder is
// created until the picture has passed.
Result<ImageAsset, NativeError> publish(const GrantedPath& owner, const std::string& id, std::string_view base64) {
  VELMAR_TRY_VOID(check_image_id(id));
  if (base64.size() > kMaxPngBase64)
    return fail(NativeError::invalid(
        "Generated PNG exceeds 32 MiB. Preserve the requested art style; do not substitute a simpler style."));
  VELMAR_TRY(std::string bytes, decode_base64(base64));
  VELMAR_TRY_VOID(check_png(bytes));
  VELMAR_TRY(OpenFolder images, image_folder(owner, true));
  const std::string name = id + ".png";
  const fs::path path = images.path / name;
  VELMAR_TRY_VOID(store_new_png(images, name, path, bytes));
  return ImageAsset{id, path};
}

Result<fs::path, NativeError> image_folder_path(const GrantedPath& owner) {
  VELMAR_TRY(OpenFolder images, image_folder(owner, false));
  return images.path;
}

Result<std::string, NativeError> read_image(const GrantedPath& owner, const std::string& id) {
  // Must precede any use of the ID in a file name.
  VELMAR_TRY_VOID(check_image_id(id));
  VELMAR_TRY(OpenFolder images, image_folder(owner, false));
  return read_png_at(images.fd.get(), id + ".png", images.path / (id + ".png"));
}

Json to_json(const ImageInfo& info) { return Json{{"bytes", info.bytes}, {"revision", info.revision}}; }

// Answers from the metadata and the first 33 bytes, without loading the image. Both come from one
// descriptor, so they describe the same file even if the name is given to another meanwhile.
Result<ImageInfo, NativeError> image_info(const GrantedPath& owner, const std::string& id) {
  VELMAR_TRY_VOID(check_image_id(id));
  VELMAR_TRY(OpenFolder images, image_folder(owner, false));
  const std::string name = id + ".png";
  const fs::path path = images.path / name;
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(images.fd.get(), name, path));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(NativeError::io_errno("Inspect artwork", path, errno));
  // The real size is tested here because check_png below sees only the header bytes.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxPngBytes) return fail(NativeError::invalid(kBoundedPng));
  std::string head(kMinPngBytes, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    // A read may return fewer bytes than asked, so the loop continues from `got`; an interrupted
    // one is simply repeated.
    const ssize_t n = ::pread(file.get(), head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(NativeError::io_errno("Inspect artwork", path, errno));
    // A file shorter than its header cannot be inspected.
    if (n == 0) return fail(NativeError::io_errno("Inspect artwork", path, EIO));
    got += static_cast<std::size_t>(n);
  }
  VELMAR_TRY_VOID(check_png(head));
  return ImageInfo{static_cast<std::uint64_t>(info.st_size), entry_token_for_metadata(info)};
}

// For callers that hold a plain path: the owner's parent folder is opened first, and the rest is
// the same as read_image.
Result<std::string, NativeError> chat_image(const fs::path& owner, const std::string& id) {
  VELMAR_TRY(GrantedPath opened, open_parent_by_path(owner));
  return read_image(opened, id);
}

}  // namespace velmar::media

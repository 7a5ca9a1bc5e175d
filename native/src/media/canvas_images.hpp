#pragma once
// The images a document owns for its Canvas and its chats: PNG files named
// by their id in the "Images" folder of the document's resource folder.
// An image, once stored, is never rewritten; every step works through the
// owner's opened folders, so a folder swapped for a link is never followed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fs/granted_path.hpp"
#include "support/base64.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::media {

inline constexpr const char* kImagesFolder = "Images";
inline constexpr std::size_t kMaxPngBytes = 33'554'432;
// The Base64 length of 32 MiB.
inline constexpr std::size_t kMaxPngBase64 = 44'739'244;

struct ImageAsset {
  std::string id;
  std::filesystem::path path;
};
Json to_json(const ImageAsset& asset);

// Lower-case UUID version 4, else "Invalid Canvas image ID".
Result<Ok, NativeError> check_image_id(std::string_view id);
// A bounded PNG: signature, IHDR first, 1..8192 on each side, at most 16 megapixels.
Result<Ok, NativeError> check_png(std::string_view bytes);
// Standard Base64 with canonical padding; anything else is refused.
Result<std::string, NativeError> decode_base64(std::string_view text);

// A whole PNG file (no link followed), checked as above.
Result<std::string, NativeError> read_png(const GrantedPath& file);

// Stores the PNG given as Base64 under `id`, creating the resource folder
// and "Images" when missing. An existing image of that id is left alone.
Result<ImageAsset, NativeError> publish(const GrantedPath& owner, const std::string& id, std::string_view base64);
// The owner's "Images" folder, which must exist already.
Result<std::filesystem::path, NativeError> image_folder_path(const GrantedPath& owner);
// The bytes of the owner's image `id`; the file itself must be a regular file.
Result<std::string, NativeError> read_image(const GrantedPath& owner, const std::string& id);
// The size and entry token of the owner's image `id`, with only its first
// 33 bytes (signature, IHDR and the dimensions) read and checked.
struct ImageInfo {
  std::uint64_t bytes = 0;
  std::string revision;
};
Json to_json(const ImageInfo& info);
Result<ImageInfo, NativeError> image_info(const GrantedPath& owner, const std::string& id);
// The same for an owner path the caller has not authorised (the agent run
// reads the images its own chat attached).
Result<std::string, NativeError> chat_image(const std::filesystem::path& owner, const std::string& id);

}  // namespace velmar::media

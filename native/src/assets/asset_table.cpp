/*
 * Finds an embedded file by request name and decompresses it from the blob linked into the
 * executable. The generated index gives each file's place and sizes, a binary search picks the
 * entry, and the bytes are unpacked afresh for each request.
 */
#include "assets/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "assets/request_path.hpp"

// The compressed files, back to back, from the generated asset_blob.S.
extern "C" const unsigned char velmar_asset_blob_start[];
extern "C" const unsigned char velmar_asset_blob_end[];

namespace velmar::assets {
namespace {

struct AssetEntry {
  std::string_view path;
  std::string_view content_type;
  std::size_t offset;
  std::size_t compressed_length;
  std::size_t original_length;
};

#include "assets/asset_index.inc"

static_assert(std::ranges::is_sorted(kAssetEntries, {}, &AssetEntry::path),
              "the embedder sorts entries by path; lookup bisects them");

const AssetEntry* find_entry(std::string_view key) {
  const auto it = std::ranges::lower_bound(kAssetEntries, key, {}, &AssetEntry::path);
  return it != kAssetEntries.end() && it->path == key ? &*it : nullptr;
}

Result<std::string, std::string> decompress(const AssetEntry& entry) {
  const auto blob_size = static_cast<std::size_t>(velmar_asset_blob_end - velmar_asset_blob_start);
  // Comparing the length with the room left after the offset avoids a sum that could wrap round.
  // In a blob of 100 bytes, offset 90 allows a length of 10 but not 11.
  if (entry.offset > blob_size || entry.compressed_length > blob_size - entry.offset) {
    return fail("asset is outside the embedded blob: " + std::string(entry.path));
  }
  std::string body(entry.original_length, '\0');
  // Goes in as the buffer's capacity and comes back as the count written, so a result shorter than
  // the index states is caught too.
  std::size_t decoded = body.size();
  const auto result = BrotliDecoderDecompress(
      entry.compressed_length, velmar_asset_blob_start + entry.offset, &decoded,
      reinterpret_cast<std::uint8_t*>(body.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.original_length) {
    return fail("asset could not be decompressed: " + std::string(entry.path));
  }
  return body;
}

}  // namespace

Result<Asset, std::string> resolve_asset(std::string_view url) {
  const std::string name = "/" + requested_asset_name(url);
  const AssetEntry* entry = nullptr;
  // The first match wins, so an exact file goes before a page of the same name. A missing "/x.js"
  // ends at "/index.html", not at an error.
  for (const auto& key : {name, name + ".html", name + "/index.html", std::string("/index.html")}) {
    if ((entry = find_entry(key))) break;
  }
  if (!entry) return fail("asset not found: " + name);
  VELMAR_TRY(auto body, decompress(*entry));
  // After a fallback these fields describe the file found, not the name asked for.
  return Asset{entry->path, entry->content_type, entry->path.ends_with(".html"), std::move(body)};
}

std::span<const std::string_view> script_hashes() { return kScriptHashes; }

}  // namespace velmar::assets

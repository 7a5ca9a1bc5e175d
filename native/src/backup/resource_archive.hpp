#pragma once
// Packing chosen files of a Resources folder into a ZIP in its Archive
// folder, removing the packed sources once an archive is proven to hold
// them, and deleting archives again. Callers hold the folder's lock.
#include <cstdint>
#include <string>
#include <vector>

#include "backup/resource_members.hpp"
#include "support/json.hpp"

namespace velmar::backup {

inline constexpr std::size_t kMaxArchiveSources = 500;
inline constexpr int kMaxArchiveNumber = 999;

struct ArchivedFile {
  std::string path;
  std::string entry;
  std::uint64_t bytes = 0;
  std::string token;
};
Json to_json(const ArchivedFile& file);
// All four keys with their types, other keys ignored.
Result<ArchivedFile, std::string> archived_file_from_json(const Json& value);

struct ArchiveReceipt {
  std::string archive_path;
  std::uint64_t archive_bytes = 0;
  std::vector<ArchivedFile> files;
};
Json to_json(const ArchiveReceipt& receipt);

struct RemovalReceipt {
  std::vector<std::string> removed;
  std::vector<std::string> kept;
};
Json to_json(const RemovalReceipt& receipt);

// The archive's base name: letters, digits, space and "-_()," kept, runs of
// anything else become one space, at most 80 characters; "Archive" when
// nothing is left.
std::string sanitize_name(std::string_view name);

// `sources` in request order; a source named twice gives one entry.
Result<ArchiveReceipt, NativeError> create_archive(const ResourceFolder& folder, std::vector<Member> sources,
                                                   std::string_view name);

// Removes each file only while it is unchanged since it was archived (its
// entry token) and an archive in the Archive folder holds an entry of
// that name, size and content; every other file is kept.
Result<RemovalReceipt, NativeError> remove_sources(const ResourceFolder& folder, const std::vector<ArchivedFile>& files);

// Every path must name a ZIP directly in the Archive folder; nothing is
// deleted unless all qualify.
Result<std::vector<std::string>, NativeError> delete_archives(const ResourceFolder& folder,
                                                              const std::vector<std::string>& archive_paths);

}  // namespace velmar::backup

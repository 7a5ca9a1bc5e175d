#pragma once
// Export: every Markdown file of the roots and standalone files, the
// portable app state and the manifest into one archive, written beside the
// destination, inspected like an archive from anyone and only then
// published, never replacing anything.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fs/granted_path.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "transfer/export_sources.hpp"

namespace velmar::transfer {

struct ExportRequest {
  GrantedPath destination;  // authorized, possibly not yet existing: written only through its open folder
  std::vector<DeclaredRoot> roots;
  std::vector<std::filesystem::path> standalone;
  // The page's preconditions at their canonical paths, asked once, on a
  // thread of its own while the documents are read, told which source paths
  // the export opens beneath their roots: those need no resolving again.
  std::function<Result<std::vector<ResolvedPrecondition>, NativeError>(
      const std::function<bool(const std::string& source_path)>& opened)>
      preconditions;
  std::string expected_app_state_revision;
  std::string portable_app_state_text;
  std::vector<TransferGhost> ghosts;
  std::filesystem::path app_state_path;
  // Handed what a finished export held (a library's records are tens of
  // thousands of allocations) to free off the answer's path; without it
  // they are freed in place.
  std::function<void(std::shared_ptr<void>)> let_go;
};

struct TransferExportReceipt {
  std::string destination;
  std::string archive_revision;
  std::size_t document_count = 0;
  std::size_t ghost_count = 0;
  std::uint64_t uncompressed_bytes = 0;
  std::string exported_at;
};
Json to_json(const TransferExportReceipt& receipt);

Result<TransferExportReceipt, NativeError> export_transfer_archive(const ExportRequest& request);

}  // namespace velmar::transfer

#pragma once
// What the page hands an export, checked and turned into manifest records:
// the export roots (declared folders plus one made for the folder of each
// standalone file no root covers), the documents' companions, the
// preconditions and the placeholders, and the recorded layout's folders
// checked on disk with their marker files.
#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "transfer/manifest.hpp"

namespace velmar::transfer {

struct ExportRoot {
  std::string id;
  std::string source_path;  // display form of `directory`
  std::string archive_prefix;
  std::filesystem::path directory;  // canonical
  bool scan = false;                // a declared root: all of its Markdown goes
};

inline constexpr std::size_t kMaxDeclaredRoots = 64;
inline constexpr std::size_t kMaxExportRoots = 64;

using DeclaredRoot = std::pair<TransferSourceRoot, std::filesystem::path>;
using ResolvedPrecondition = std::pair<std::filesystem::path, std::string>;

Result<std::vector<ExportRoot>, NativeError> normalize_export_roots(const std::vector<DeclaredRoot>& roots,
                                                                    const std::vector<std::filesystem::path>& standalone);
const ExportRoot* root_for_path(const std::vector<ExportRoot>& roots, const std::filesystem::path& path);
// `companions` holds each document's resource folder, in document order.
Result<Ok, NativeError> align_companion_documents(std::vector<TransferDocument>& documents,
                                                  const std::vector<std::optional<std::filesystem::path>>& companions,
                                                  const std::vector<ExportRoot>& roots);
// The page's preconditions by their source paths' keys, checked on their
// own: within the limit, digests in their form, no path twice.
using PreconditionIndex = std::unordered_map<std::string, std::size_t>;
Result<PreconditionIndex, NativeError> index_preconditions(const std::vector<ResolvedPrecondition>& preconditions);
// Each document has its precondition, with the digest it was read with.
Result<Ok, NativeError> validate_document_preconditions(const std::vector<TransferDocument>& documents,
                                                        const std::vector<ResolvedPrecondition>& preconditions,
                                                        PreconditionIndex index);
Result<std::vector<TransferCompanion>, NativeError> export_companions(
    const std::vector<TransferDocument>& documents, const std::vector<std::optional<std::filesystem::path>>& companions);
Result<std::vector<TransferGhost>, NativeError> normalize_resource_ghosts(const std::vector<ExportRoot>& roots,
                                                                         const std::vector<TransferDocument>& documents,
                                                                         std::vector<TransferGhost> inputs);
Result<Ok, NativeError> validate_export_hierarchy_sources(const std::vector<ExportRoot>& roots,
                                                          const std::vector<TransferHierarchyEntry>& entries);

}  // namespace velmar::transfer

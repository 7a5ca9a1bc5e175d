#pragma once
// The archive the page inspected last, kept with its private snapshot until
// an import takes it or another inspection replaces it. An import of the
// same bytes then writes exactly what the user was shown without reading,
// inflating and hashing every entry a second time; an archive changed since
// is inspected again from the start.
#include <mutex>
#include <optional>

#include "fs/entry_at.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "transfer/inspection.hpp"

namespace velmar::transfer {

class HeldInspection {
 public:
  // Keeps `archive`, letting go of the one held before.
  void hold(InspectedTransferArchive archive);
  // Lets go of the held archive and its snapshot.
  void release();
  // The archive at `archive` (an authorized entry in its open folder),
  // inspected: the held one when the file holds exactly its bytes now,
  // otherwise a complete inspection of the file. Either way the held one is
  // let go: an import uses it once.
  Result<InspectedTransferArchive, NativeError> take_or_inspect(const EntryAt& archive);

 private:
  std::optional<InspectedTransferArchive> take();

  std::mutex mutex_;
  std::optional<InspectedTransferArchive> held_;
};

}  // namespace velmar::transfer

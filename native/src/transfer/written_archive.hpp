#pragma once
// The export's own archive read back before it is published. What the
// export made and checked in memory is not derived again: the manifest was
// checked where it was made and the app state parsed before it was added,
// so their entries are compared byte for byte with what was written. The
// ZIP records and names, and every document's size and digest, are read
// from the file as any reader would.
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "transfer/manifest.hpp"

namespace velmar::transfer {

struct WrittenArchive {
  std::string_view manifest_bytes;
  std::string_view app_state_text;
  const std::vector<TransferDocument>& documents;
  // The entry names the checked manifest requires, or why it was refused;
  // asked for only once the archive's own names are known.
  std::function<Result<std::set<std::string>, NativeError>()> required;
  // Handed the archive's records once they are checked, to free off the
  // answer's path; without it they are freed in place.
  std::function<void(std::shared_ptr<void>)> let_go;
};

// The archive's revision, once the file open at `fd` (shown as `shown`)
// holds exactly `written`; positioned reads only, the file's offset is left
// alone.
Result<std::string, NativeError> check_written_archive(int fd, const std::filesystem::path& shown,
                                                       const WrittenArchive& written);

}  // namespace velmar::transfer

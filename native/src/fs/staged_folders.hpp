#pragma once
// Part of the write kit: a folder tree being built beneath an open folder
// (a private stage before it is published by rename). Each folder is made
// once, opened through its parent's descriptor without following a link,
// and held open until all of them are flushed.
#include <filesystem>
#include <map>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar {

class StagedFolders {
 public:
  StagedFolders(UniqueFd root, std::filesystem::path shown);

  // The folder `relative` beneath the root, made with its missing parents
  // as the step `step` (failures name `shown`); an existing one is reused.
  // The descriptor lives as long as this.
  Result<int, NativeError> folder(const std::filesystem::path& relative, std::string_view step,
                                  const std::filesystem::path& shown);

  // Deepest first, the root last: every staged name is on the device
  // before the folder that holds it is published.
  Result<Ok, NativeError> sync_all();

 private:
  struct Folder {
    UniqueFd fd;
    std::filesystem::path shown;
  };
  // Ordered by path: a folder sorts before everything inside it; the root is "".
  std::map<std::filesystem::path, Folder> folders_;
};

}  // namespace velmar

#pragma once
// open_granted for many entries in a few folders, as a batch of reads meets
// them: each folder is opened beneath its grant root once and every entry in
// it gets a duplicate of that descriptor. Only the last few folders are
// kept, which serves entries that come folder by folder and bounds the
// descriptors held. Safe to use from several threads.
#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "fs/granted_path.hpp"

namespace velmar {

class GrantedFolders {
 public:
  // What open_granted(root, target) answers; the folder may have been opened
  // for an earlier entry of this batch.
  Result<GrantedPath, NativeError> open(const std::filesystem::path& root, const std::filesystem::path& target);

 private:
  struct Kept {
    std::string root, folder;
    std::shared_ptr<const UniqueFd> dir;
  };
  std::shared_ptr<const UniqueFd> find(const std::string& root, const std::string& folder);

  std::mutex mutex_;
  std::array<Kept, 8> kept_;
  std::size_t next_ = 0;
};

}  // namespace velmar

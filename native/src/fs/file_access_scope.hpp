#pragma once
// The shell's file-access scope: the exact paths the user handed to the
// application by dropping them onto one of its windows or choosing them in
// one of its dialogs. Resource drops may only take paths from here, so a
// page cannot name an arbitrary file and have it copied, moved or granted.
#include <filesystem>
#include <mutex>
#include <set>
#include <memory>
#include <string>

#include "support/state_registry.hpp"

namespace velmar {

class FileAccessScope {
 public:
  // Records one path exactly as the drop or dialog gave it (only repeated
  // and trailing separators and "." parts are normalised away).
  void allow(const std::filesystem::path& path);
  // True only for a path recorded earlier; nothing beneath or around it.
  bool allows(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> paths_;
};

// The process-wide scope, created on first use.
std::shared_ptr<FileAccessScope> file_access_scope(StateRegistry& states);

}  // namespace velmar

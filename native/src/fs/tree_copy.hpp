#pragma once
// Part of the write kit: an exact copy of a folder tree, made through folder
// descriptors without following any link. Folders and regular files keep
// their bytes, mode, owner, group, extended attributes (ACLs included) and
// modification times; anything else stops the copy.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "fs/revision_cache.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

// Copies the folder `source` to the new entry `name` in the open folder
// `to_dir` (shown as `destination`); already_exists when `name` is taken.
// A failure is an io_error named `operation`, and what was copied stays
// for the caller to remove. Files are not flushed. With `written`, each
// file's bytes are hashed as they are copied, its attributes are read back
// once set (their digest taken with the provenance set aside) where its
// change time shows that a later change would move it, and both are kept
// there under its path in the copy. `deepest`: how many levels below
// `source` its deepest entry lies (a file in one of its folders lies 2
// deep); the copy starts no more threads than the descriptors they hold at
// that depth leave room for.
Result<Ok, NativeError> copy_tree_exact(const std::filesystem::path& source, int to_dir,
                                        const std::filesystem::path& destination, std::string_view operation,
                                        std::size_t deepest, RevisionCache* written = nullptr);

}  // namespace velmar

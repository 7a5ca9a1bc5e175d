#pragma once
// Which files a listing found to be conversations, remembered by device,
// inode, size and modification and change times: an edit changes the size
// or a time, a replacement the inode, so an unchanged tree is listed again
// without opening any of its files.
#include <sys/stat.h>

#include <optional>

namespace velmar {

// The answer remembered for the file that has the metadata `st`, if any.
std::optional<bool> remembered_conversation(const struct stat& st);
// Bounded: past about 200,000 files (two whole listings) older answers go.
void remember_conversation(const struct stat& st, bool answer);

}  // namespace velmar

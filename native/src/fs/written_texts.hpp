#pragma once
// The texts this process published last, by the identity of the file that
// holds them, with their revisions. A save on condition of the revision it
// was handed back reads that file again: finding the same bytes in the
// same file, it compares them instead of hashing them, which costs a
// tenth. Only exact bytes count, so a file changed in any way is hashed.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace velmar {

// A copy of `bytes` to remember once they are published, made in a kept
// buffer where one is free; none for a text past a few MiB.
std::optional<std::string> copy_to_remember(std::string_view bytes);

// Remembers `bytes` (a copy from copy_to_remember), published as the file
// `st` describes, whose revision is `revision`.
void remember_written_text(const struct stat& st, std::string bytes, std::string revision);

// The revision of `bytes` read from the file `st` describes, when that file
// was published by this process with exactly these bytes.
std::optional<std::string> written_text_revision(const struct stat& st, std::string_view bytes);

}  // namespace velmar

#pragma once
// Saved AI conversations are Markdown files too; they are told apart by
// their first bytes so that they never get a resource folder of their own.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "fs/entry_at.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

// Whether a file's head (any bytes, possibly cut off) is a conversation's:
// it starts with the "# Conversation" heading, a blank line and the
// "<!-- velmar-conversation/v" identity comment (LF or CRLF, after any byte
// order marks or after a front matter), or its front matter mentions
// `velmarConversation` (also spelt with escapes), or a front matter is still
// open at the end of a head longer than 131,072 bytes.
bool has_conversation_marker(std::string_view bytes);
// The same for a text already checked to be valid UTF-8 (a search reads
// only such texts), without checking it again.
bool has_conversation_marker_in_utf8(std::string_view text);

// Reads at most the first 131,073 bytes of the regular file `entry` (a
// final link is not followed) and applies has_conversation_marker.
Result<bool, NativeError> is_conversation_file(const EntryAt& entry);
// The same for a listing that holds `listed`, the entry's own metadata: a
// file too short for either mark is answered without opening it, and answers
// are remembered by device, inode, size and modification and change times,
// so listing an unchanged tree again opens none of its files.
Result<bool, NativeError> is_conversation_file(const EntryAt& entry, const struct stat& listed);
// The same for the entry `name` of the open folder `dir`, shown in messages
// as `shown_folder`/`name`; that path is only made when the file is opened,
// as a listing of an unchanged tree opens none.
Result<bool, NativeError> is_conversation_file_at(int dir, const std::string& name, std::string_view shown_folder,
                                                  const struct stat& listed);

}  // namespace velmar

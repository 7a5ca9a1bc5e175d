#pragma once
// Large byte buffers backed by huge pages where the kernel offers them on
// request: filling a 64 MiB text page by page takes 16,384 page faults,
// which costs more than reading and hashing it.
#include <cstddef>
#include <string>

namespace velmar {

// Resizes `s` to `size` bytes as std::string::resize does (the kept prefix
// stays, new bytes are zero), asking for huge pages before a new buffer is
// first touched.
void resize_large(std::string& s, std::size_t size);
// Reserves room for `size` bytes the same way, for text appended piece by
// piece.
void reserve_large(std::string& s, std::size_t size);

}  // namespace velmar

#pragma once
// Large byte buffers backed by huge pages where the kernel offers them on
// request: filling a 64 MiB text page by page takes 16,384 page faults,
// which costs more than reading and hashing it.
#include <cstddef>
#include <string>

namespace velmar {

// Asks for huge pages over the whole 2 MiB pages inside [data, data + size),
// before they are first touched. Only a hint: where it is refused the buffer
// is simply slower to fill.
void advise_huge_pages(void* data, std::size_t size);

// Resizes `s` to `size` bytes as std::string::resize does (the kept prefix
// stays, new bytes are zero), asking for huge pages before a new buffer is
// first touched.
void resize_large(std::string& s, std::size_t size);
// Reserves room for `size` bytes the same way, for text appended piece by
// piece.
void reserve_large(std::string& s, std::size_t size);

}  // namespace velmar

#pragma once
// Unpacks an update archive (a gzip-compressed tar of the install
// directory's contents) below a directory, accepting only plain files and
// directories under relative names: absolute names, "..", links, devices
// and other special entries fail the whole archive.
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar::update {

// Everything written is flushed to disk before this returns.
Result<Ok, std::string> unpack_archive(std::string_view archive, int dir_fd);

}  // namespace velmar::update

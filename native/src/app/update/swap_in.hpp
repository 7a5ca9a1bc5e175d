#pragma once
// Replaces the installation with the contents of a verified archive: the
// archive is unpacked into a staging folder beside the install directory,
// flushed, and exchanged with it in one rename. The replaced tree stays
// under the staging name until the new version has started.
#include <string>
#include <string_view>

#include "app/update/install_location.hpp"

namespace velmar::update {

// A failure leaves the installation as it was.
Result<Ok, std::string> swap_in(const InstallLocation& where, std::string_view archive);

}  // namespace velmar::update

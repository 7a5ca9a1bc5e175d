#pragma once

// Folders the suites read fixtures from. They are fixed when the build is
// configured and kept in one small generated file, so that the suites
// themselves compile to the same objects in every checkout folder and the
// compiler cache serves a clone in a new folder.
namespace velmar::test {

const char* source_dir();    // native/ of this checkout
const char* binary_dir();    // the build tree
const char* web_dist_dir();  // the interface bundle the executable embeds

}  // namespace velmar::test

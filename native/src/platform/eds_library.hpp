#pragma once
// The desktop's calendar and contact libraries, loaded when first wanted:
// linked into the program, they and the thirty-odd libraries they bring
// took a tenth of every start, for services most sessions never touch.
// Their functions that the entries call are defined in eds_functions.cpp,
// each looking itself up here on its first call.

namespace velmar::eds {

// Whether the libraries are loaded, loading them on the first call. False
// when this desktop lacks them (said once on standard error): calendars and
// contacts are then restricted, as without a data server.
bool libraries_loaded();

// One of their functions. A loaded library that lacks it is a build for
// another version of them: the process ends naming it, as the loader would
// have at start.
void* library_function(const char* name);

}  // namespace velmar::eds

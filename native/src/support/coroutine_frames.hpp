#pragma once
// Included by a file whose Asio coroutines are inlined into it: GCC 12 takes
// Asio's matching operator new/delete pair for coroutine frames as
// mismatched there (a false positive). The pragma holds for the rest of the
// including file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

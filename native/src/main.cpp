#include <cstdio>
#include <exception>

#include "app/run.hpp"

// The last guard: a start-up that cannot go on (no thread to be had, say)
// ends with its reason rather than an abort.
int main(int argc, char** argv) {
  try {
    return velmar::app::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Velmar could not start: %s\n", e.what());
    return 1;
  }
}

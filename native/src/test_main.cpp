// The test app: the product with the test hooks installed, driven by the
// end-to-end tests (--automation) and the interface benchmarks.
#include "app/run.hpp"
#include "test_hooks/app/install.hpp"

int main(int argc, char** argv) {
  velmar::test_hooks::install();
  return velmar::app::run(argc, argv);
}

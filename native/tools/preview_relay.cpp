// The preview relay alone, for the sandbox tests: the same code the
// application runs under `--preview-relay`, without the rest of it.
#include "sandbox/relay.hpp"

int main(int argc, char** argv) { return velmar::sandbox::run_relay_from_arguments(argc, argv).value_or(2); }

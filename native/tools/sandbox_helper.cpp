// The sandbox's first program alone (the preview relay and the check
// entry): the same code the application runs under `--preview-relay` and
// `--check-entry`, without the rest of it.
#include "sandbox/relay.hpp"

int main(int argc, char** argv) { return velmar::sandbox::run_relay_from_arguments(argc, argv).value_or(2); }

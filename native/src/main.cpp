#include "app/run.hpp"

int main(int argc, char** argv) { return velmar::app::run(argc, argv); }

// vp: the virtual platform's command line tool.
#include <iostream>

#include "Tools/VpCli/Verbs.h"

int main(int argc, char **argv) {
  vp::cli::Args args(argv + 1, argv + argc);
  return vp::cli::runVerb(args, std::cout, std::cerr);
}

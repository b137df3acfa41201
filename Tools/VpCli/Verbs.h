// Verbs of the `vp` command line tool; each takes the words after the verb.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vp::cli {

using Args = std::vector<std::string>;

struct Verb {
  const char *name;
  const char *summary;
  int (*run)(const Args &args, std::ostream &out, std::ostream &err);
};

int runVerb(const Args &args, std::ostream &out, std::ostream &err);

} // namespace vp::cli

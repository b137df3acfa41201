/*
 * Dispatches the command line to one verb from a fixed table. The first word must match a verb
 * name exactly; the remaining words go to that verb's run function, whose result becomes the exit
 * code. With no words, usage goes to the error stream and the code is 2. With -h or --help, usage
 * goes to the output and the code is 0. An unknown verb gets usage on the error stream and code 2.
 */
#include "Tools/VpCli/Verbs.h"

namespace vp::cli {

extern const Verb runVerbEntry;
extern const Verb engineVerbEntry;
extern const Verb flashVerbEntry;
extern const Verb packageVerbEntry;
extern const Verb imageVerbEntry;
extern const Verb profileVerbEntry;

namespace {
const Verb *const verbs[] = {&runVerbEntry,     &engineVerbEntry, &flashVerbEntry,
                             &packageVerbEntry, &imageVerbEntry,  &profileVerbEntry};

void usage(std::ostream &out) {
  out << "usage: vp VERB [ARGS...]\n";
  for (const auto *verb : verbs) {
    out << "  " << verb->name << "  " << verb->summary << "\n";
  }
  out << "Run 'vp VERB --help' for a verb's options.\n";
}
} // namespace

int runVerb(const Args &args, std::ostream &out, std::ostream &err) {
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    usage(args.empty() ? err : out);
    return args.empty() ? 2 : 0;
  }
  for (const auto *verb : verbs) {
    if (args[0] == verb->name) {
      return verb->run(Args(args.begin() + 1, args.end()), out, err);
    }
  }
  err << "vp: unknown verb '" << args[0] << "'\n";
  usage(err);
  return 2;
}

} // namespace vp::cli

// `vp package build`: make a front-end package from a front-end application,
// an image, a configuration text, resources and extraction images.
#include <fstream>
#include <iterator>

#include "Tools/PackageTool/PackageTool.h"
#include "Tools/VpCli/Verbs.h"

namespace vp::cli {

namespace {

constexpr const char *packageUsage = "usage: vp package build --app FILE --out FILE [--rom FILE] [--ini FILE]\n"
                                     "                        [--options TEXT] [--permit 'SWITCHES'] [--restrict]\n"
                                     "                        [--resource NAME=FILE]... [--extract NAME=FILE]...\n"
                                     "Appends the package blocks to the application. The first --extract image is\n"
                                     "also the package's ROM image (do not give --rom with --extract).\n";

// Reads a whole file as raw bytes. On failure it throws PackageError, the one type build catches,
// so a missing input ends with exit 1 and its message.
std::vector<uint8_t> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw package::PackageError("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

package::NamedFile namedFile(const std::string &value) {
  // The name is the text before the first '='. A missing '=' or an empty name is refused before
  // any file is read, and the path after the '=' may itself contain '='.
  size_t equals = value.find('=');
  if (equals == std::string::npos || equals == 0)
    throw package::PackageError("expected NAME=FILE, got " + value);
  return {value.substr(0, equals), readFile(value.substr(equals + 1))};
}

// Parses the options in one pass, and --restrict is the only option without a value. Repeated
// --resource and --extract options keep their order, while a repeated single-value option keeps
// its last value. Usage errors return 2 with the usage text; read, build and write failures return
// 1.
int build(const Args &args, std::ostream &out, std::ostream &err) {
  package::PackageContents contents;
  std::string app;
  std::string output;
  try {
    for (size_t i = 0; i < args.size(); i++) {
      const std::string &arg = args[i];
      if (arg == "-h" || arg == "--help") {
        out << packageUsage;
        return 0;
      }
      if (arg == "--restrict") {
        contents.restrictSwitches = true;
        continue;
      }
      if (i + 1 >= args.size()) {
        err << "vp package: " << arg << " needs a value\n" << packageUsage;
        return 2;
      }
      const std::string &value = args[++i];
      if (arg == "--app") {
        app = value;
      } else if (arg == "--out") {
        output = value;
      } else if (arg == "--rom") {
        contents.rom = readFile(value);
      } else if (arg == "--ini") {
        std::vector<uint8_t> text = readFile(value);
        // The configuration file's bytes become the text unchanged.
        contents.ini = std::string(text.begin(), text.end());
      } else if (arg == "--options") {
        contents.options = value;
      } else if (arg == "--permit") {
        contents.permitted = value;
      } else if (arg == "--resource") {
        contents.resources.push_back(namedFile(value));
      } else if (arg == "--extract") {
        contents.extract.push_back(namedFile(value));
      } else {
        err << "vp package: unknown option " << arg << "\n" << packageUsage;
        return 2;
      }
    }
    if (app.empty() || output.empty()) {
      err << "vp package: --app and --out are required\n" << packageUsage;
      return 2;
    }
    // The application is read only after both required names are known, so a missing --out is
    // reported before this file is opened.
    contents.application = readFile(app);
    std::vector<uint8_t> package = package::buildPackage(contents);
    // The file is opened only once the package is built, and trunc then replaces any existing
    // file.
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(package.data()), static_cast<std::streamsize>(package.size()));
    if (!file) {
      err << "vp package: cannot write " << output << "\n";
      return 1;
    }
  } catch (const package::PackageError &error) {
    err << "vp package: " << error.what() << "\n";
    return 1;
  }
  out << "package " << output << " written\n";
  return 0;
}

// With no arguments the usage goes to err and the verb returns 2; help returns 0. "build" gets the
// remaining words.
int packageVerb(const Args &args, std::ostream &out, std::ostream &err) {
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    (args.empty() ? err : out) << packageUsage;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "build")
    return build(Args(args.begin() + 1, args.end()), out, err);
  err << "vp package: unknown command " << args[0] << "\n" << packageUsage;
  return 2;
}

} // namespace

// The extern declaration gives this const object external linkage, so other files can name it.
extern const Verb packageVerbEntry;
const Verb packageVerbEntry{"package", "build a front-end package", &packageVerb};

} // namespace vp::cli

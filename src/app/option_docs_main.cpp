// Writes the options of the manual page, the README and the bash completion anew from the
// options table (make docs), or with --check fails when one of them is not as the table makes
// it.
//
//   ppm_option_docs [--check] SOURCE_DIR

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/option_docs.h"
#include "app/window_width.h"

namespace {

Result<std::string> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return Error{"cannot read " + path};
  return text.str();
}

Status writeWhole(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return Error{"cannot write " + path};
  return success();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::cerr << "usage: ppm_option_docs [--check] SOURCE_DIR\n";
    return 2;
  }
  const std::string sourceDirectory = argv[argc - 1];
  int status = 0;
  for (const GeneratedPart& part : optionDocuments(optionTable(), windowUnitNames())) {
    const std::string path = sourceDirectory + "/" + part.path;
    Result<std::string> document = readWhole(path);
    Result<std::string> made = document ? withPart(*document, part) : document.error();
    if (!made) {
      std::cerr << "ppm_option_docs: " << made.error().text << "\n";
      return 2;
    }
    if (*made == *document) continue;
    if (check) {
      std::cerr << part.path << ": its options are not as the options table makes them; "
                << "make docs writes them anew\n";
      status = 1;
    } else if (Status written = writeWhole(path, *made); !written) {
      std::cerr << "ppm_option_docs: " << written.error().text << "\n";
      return 2;
    } else {
      std::cout << "wrote the options of " << part.path << "\n";
    }
  }
  return status;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the end-to-end tests.
#include "support/test_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dorvane::testing {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string findProgram(const std::string& name) {
  // PATH is tested before use because building a std::string from a null pointer is undefined.
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The system directories come last, so a program found through PATH wins.
  dirs += ":/usr/local/sbin:/usr/sbin:/sbin:/usr/local/bin:/usr/bin:/bin";
  std::istringstream in(dirs);
  std::string dir;
  while (std::getline(in, dir, ':')) {
    const std::string path = dir + "/" + name;
    // An empty PATH entry is skipped rather than tried as "/name".
    if (!dir.empty() && access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

std::string at(int column, const std::string& text) {
  // Column 1 adds nothing and column 26 adds 25 spaces; the column must be at least 1.
  return std::string(column - 1, ' ') + text;
}

TempDir::TempDir() {
  // mkdtemp fills in the X's in place, so this must be a writable array.
  char pattern[] = "/tmp/dorvane-test.XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace dorvane::testing

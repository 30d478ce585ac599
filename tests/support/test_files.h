// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the end-to-end tests: files, programs on the machine, screen rows.
#pragma once

#include <string>

namespace dorvane::testing {

// The whole content of a file; "" when it cannot be read.
std::string readFile(const std::string& path);
// The path of an installed program found in PATH or the system directories; "" when missing.
std::string findProgram(const std::string& name);
// A screen row as tmux shows it: text standing from the given column (counted from 1).
std::string at(int column, const std::string& text);

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace dorvane::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// Installing the build: `cmake --install` into a fresh prefix puts both programs in bin/, both
// manual pages gzipped in share/man/man1 and the copyright and changelog in share/doc/dorvane; the
// pages render cleanly with `man -l` and cover what the programs offer, and cpack makes a .deb
// with the same files and the control fields Debian wants.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using testing::findProgram;
using testing::Process;
using testing::readFile;

constexpr int kWait = 60000;  // ms: installing and packaging on a loaded machine

// The directory the programs were built in: the top of the build tree.
std::string buildDir() {
  const std::string bin = DORVANE_BIN;
  return bin.substr(0, bin.rfind('/'));
}

struct Outcome {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs a shell command line, waiting for it to end.
Outcome run(const std::string& commandLine) {
  Process child({"/bin/sh", "-c", commandLine + " 2>&1"});
  Outcome result;
  while (auto line = child.readLine(kWait)) result.output += *line + "\n";
  const auto status = child.waitExit(kWait);
  if (status && !status->signaled) result.status = status->code;
  return result;
}

std::string shellQuoted(const std::string& s) {
  return "'" + s + "'";
}

// Blanks and line ends in a row made one blank, so that phrases survive filling.
std::string squeezed(const std::string& text) {
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

bool executable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cmake = findProgram("cmake");
    if (cmake.empty()) GTEST_SKIP() << "cmake is not in PATH";
    char pattern[] = "/tmp/dorvane-install.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    if (!dir.empty()) std::system(("rm -rf " + shellQuoted(dir)).c_str());
  }
  // The page as man renders it, unhyphenated and unjustified, with groff's warnings on.
  Outcome renderPage(const std::string& page) {
    return run("LC_ALL=C MANWIDTH=100 " + shellQuoted(man) + " --warnings --nh --nj -l " +
               shellQuoted(page));
  }

  std::string cmake;
  std::string man;
  std::string dir;
};

TEST_F(InstallTest, InstallPutsProgramsAndPagesUnderThePrefix) {
  const std::string prefix = dir + "/prefix";
  const Outcome install = run(shellQuoted(cmake) + " --install " + shellQuoted(buildDir()) +
                              " --prefix " + shellQuoted(prefix));
  ASSERT_EQ(install.status, 0) << install.output;
  EXPECT_TRUE(executable(prefix + "/bin/dorvane"));
  EXPECT_TRUE(executable(prefix + "/bin/dorvane-radio"));
  // The installed radio runs from where it was put.
  const Outcome help = run(shellQuoted(prefix + "/bin/dorvane-radio") + " --help");
  EXPECT_EQ(help.status, 0) << help.output;
  EXPECT_NE(help.output.find("--relay DEVICE"), std::string::npos) << help.output;

  const std::string pages = prefix + "/share/man/man1/";
  // gzip -t: each page is there and is a whole gzip stream.
  const Outcome gzipped = run("gzip -t " + shellQuoted(pages + "dorvane.1.gz") + " " +
                              shellQuoted(pages + "dorvane-radio.1.gz"));
  ASSERT_EQ(gzipped.status, 0) << gzipped.output;
  const std::string docs = prefix + "/share/doc/dorvane/";
  const std::string copyright = readFile(docs + "copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/"
                            "copyright-format/1.0/\n",
                            0),
            0u)
      << copyright;
  EXPECT_NE(copyright.find("\nLicense: GPL-3+\n"), std::string::npos) << copyright;
  EXPECT_NE(copyright.find("/usr/share/common-licenses/GPL-3"), std::string::npos) << copyright;
  const Outcome changelog = run("gzip -dc " + shellQuoted(docs + "changelog.gz"));
  EXPECT_EQ(changelog.output.rfind("dorvane (" DORVANE_PROJECT_VERSION ") ", 0), 0u)
      << changelog.output;

  man = findProgram("man");
  if (man.empty()) GTEST_SKIP() << "man is not installed; the pages were not rendered";
  for (const char* page : {"dorvane.1.gz", "dorvane-radio.1.gz"}) {
    SCOPED_TRACE(page);
    const Outcome shown = renderPage(pages + page);
    EXPECT_EQ(shown.status, 0) << shown.output;
    // groff's warnings come out as "<standard input>:LINE: warning: ..." or "troff: ...".
    EXPECT_EQ(shown.output.find("warning"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("NAME"), std::string::npos) << shown.output;
  }

  const std::string dorvanePage = squeezed(renderPage(pages + "dorvane.1.gz").output);
  for (const char* text :
       {"DORVANE_COM1", "DORVANE_COM2", "DORVANE_COM1_NO_DSR", "DORVANE_COM1_NO_CTS",
        "ERROR - Check COM port, IF-232, and Radio!", "Alt-X", "4800", "dialout"}) {
    EXPECT_NE(dorvanePage.find(text), std::string::npos) << text << "\n" << dorvanePage;
  }

  // Every option of the radio's --help is in its page.
  const std::string radioPage = squeezed(renderPage(pages + "dorvane-radio.1.gz").output);
  const std::regex option("\\n  (--[a-z-]+)");
  std::set<std::string> options;
  for (std::sregex_iterator it(help.output.begin(), help.output.end(), option), end; it != end;
       ++it) {
    options.insert((*it)[1].str());
  }
  EXPECT_GT(options.size(), 3u) << help.output;
  for (const auto& name : options) {
    EXPECT_NE(radioPage.find(name), std::string::npos) << name << " is not in the page";
  }
}

// The options dorvane's --help lists, as "--name".
std::set<std::string> helpOptions(const std::string& help) {
  const std::regex option("\\n {2,6}(?:-[a-zA-Z], )?(--[a-z-]+)");
  std::set<std::string> options;
  for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
    options.insert((*it)[1].str());
  }
  return options;
}

TEST_F(InstallTest, EveryOptionOfDorvanesHelpIsInItsPageAndTheReadmesTable) {
  const Outcome help = run(shellQuoted(DORVANE_BIN) + " --help");
  ASSERT_EQ(help.status, 0) << help.output;
  const std::set<std::string> options = helpOptions(help.output);
  EXPECT_GT(options.size(), 5u) << help.output;
  const std::string readme = readFile(DORVANE_SOURCE_DIR "/README.md");
  const std::size_t start = readme.find("| option | what it does |");
  ASSERT_NE(start, std::string::npos) << "the README has no option table";
  const std::string table = readme.substr(start, readme.find("\n\n", start) - start);
  const std::string page = readFile(DORVANE_SOURCE_DIR "/man/dorvane.1");
  for (const auto& name : options) {
    EXPECT_TRUE(std::regex_search(table, std::regex("`" + name + "[ `]")))
        << name << " is not in the README's option table";
    // The page escapes its hyphens: \-\-no\-dsr.
    EXPECT_NE(page.find(std::regex_replace(name, std::regex("-"), "\\-")), std::string::npos)
        << name << " is not in the page";
  }
}

TEST_F(InstallTest, CpackMakesADebWithTheProgramsAndPages) {
  const std::string cpack = findProgram("cpack");
  const std::string dpkgDeb = findProgram("dpkg-deb");
  if (cpack.empty() || dpkgDeb.empty()) GTEST_SKIP() << "cpack or dpkg-deb is not installed";
  const Outcome pack =
      run(shellQuoted(cpack) + " --config " + shellQuoted(buildDir() + "/CPackConfig.cmake") +
          " -G DEB -B " + shellQuoted(dir));
  ASSERT_EQ(pack.status, 0) << pack.output;
  const Outcome found = run("ls " + shellQuoted(dir) + "/*.deb");
  ASSERT_EQ(found.status, 0) << found.output;
  const std::string deb = found.output.substr(0, found.output.find('\n'));

  const Outcome fields =
      run(shellQuoted(dpkgDeb) + " -f " + shellQuoted(deb) + " Package Version Section");
  EXPECT_EQ(fields.output,
            "Package: dorvane\nVersion: " DORVANE_PROJECT_VERSION "\nSection: hamradio\n");
  // A named maintainer at an address off this machine, and Depends as dpkg-shlibdeps found them
  // (with versions), not a fixed list.
  const Outcome maintainer = run(shellQuoted(dpkgDeb) + " -f " + shellQuoted(deb) + " Maintainer");
  EXPECT_TRUE(std::regex_match(maintainer.output, std::regex("[A-Z][^<@]+ <[^@<>]+@[^@<>]+>\n")))
      << maintainer.output;
  EXPECT_EQ(maintainer.output.find("localhost"), std::string::npos) << maintainer.output;
  const Outcome depends = run(shellQuoted(dpkgDeb) + " -f " + shellQuoted(deb) + " Depends");
  EXPECT_TRUE(std::regex_search(depends.output, std::regex("libc6 \\(>= [0-9.]+\\)")))
      << depends.output;
  const Outcome contents = run(shellQuoted(dpkgDeb) + " -c " + shellQuoted(deb));
  ASSERT_EQ(contents.status, 0) << contents.output;
  for (const char* path :
       {"./usr/bin/dorvane\n", "./usr/bin/dorvane-radio\n", "./usr/share/man/man1/dorvane.1.gz\n",
        "./usr/share/man/man1/dorvane-radio.1.gz\n", "./usr/share/doc/dorvane/copyright\n",
        "./usr/share/doc/dorvane/changelog.gz\n"}) {
    EXPECT_NE(contents.output.find(path), std::string::npos) << path << "\n" << contents.output;
  }
}

}  // namespace
}  // namespace dorvane

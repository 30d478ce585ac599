// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page and the README against the table of options: every option and setting is
// described in both, and every example command line and settings file in them reads without a
// usage error.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "settings_file.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using testing::readFile;

const std::string kReadme = DORVANE_SOURCE_DIR "/README.md";
const std::string kPage = DORVANE_SOURCE_DIR "/man/dorvane.1";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of the README's fenced code blocks, a block at a time.
std::vector<std::vector<std::string>> readmeBlocks() {
  std::vector<std::vector<std::string>> blocks;
  bool inBlock = false;
  for (const std::string& line : linesOf(readFile(kReadme))) {
    if (line.find_first_not_of(' ') != std::string::npos &&
        line.compare(line.find_first_not_of(' '), 3, "```") == 0) {
      inBlock = !inBlock;
      if (inBlock) blocks.emplace_back();
    } else if (inBlock) {
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

// A page's text as man shows it: its hyphens and backslashes unescaped.
std::string unescaped(std::string line) {
  line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
  return std::regex_replace(line, std::regex(R"(\\e)"), "\\");
}

// A section of the page, from its .SH line to the next.
std::string pageSection(const std::string& name) {
  const std::string page = readFile(kPage);
  const std::size_t start = page.find(".SH " + name + "\n");
  if (start == std::string::npos) return "";
  return page.substr(start, page.find("\n.SH ", start + 1) - start);
}

// The lines of the .nf/.fi blocks of a text of the page, a block at a time.
std::vector<std::vector<std::string>> pageBlocks(const std::string& text) {
  std::vector<std::vector<std::string>> blocks;
  bool inBlock = false;
  for (const std::string& line : linesOf(text)) {
    if (line == ".nf") {
      inBlock = true;
      blocks.emplace_back();
    } else if (line == ".fi") {
      inBlock = false;
    } else if (inBlock) {
      blocks.back().push_back(unescaped(line));
    }
  }
  return blocks;
}

struct Examples {
  std::vector<std::string> settingsFiles;              // each as a file's text
  std::vector<std::vector<std::string>> commandLines;  // each as dorvane's arguments
};

const std::regex kSettingLine(R"([a-z][a-z-]* *=.*)");
// A dorvane command line as an example gives it: variables set in front, ./build/ or not.
const std::regex kCommand(R"((?:[A-Z_0-9]+=\S+ +)*(?:\S*/)?dorvane( .*)?)");

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The arguments of a dorvane command line, nothing for a line that is none or a synopsis.
std::optional<std::vector<std::string>> commandArguments(std::string line) {
  line = std::regex_replace(line, std::regex(R"(\s+(#.*|&)?$)"), "");
  line = std::regex_replace(line, std::regex(R"(^\s+)"), "");
  std::smatch match;
  if (!std::regex_match(line, match, kCommand)) return std::nullopt;
  if (line.find('[') != std::string::npos || line.find("...") != std::string::npos) {
    return std::nullopt;
  }
  return words(match[1].str());
}

// Runs of settings lines (with the comments among them) make settings files; dorvane command
// lines make command lines.
void collect(const std::vector<std::vector<std::string>>& blocks, Examples& examples) {
  for (const std::vector<std::string>& block : blocks) {
    std::string file;
    bool settingSeen = false;
    const auto endFile = [&] {
      if (settingSeen) examples.settingsFiles.push_back(file);
      file.clear();
      settingSeen = false;
    };
    for (const std::string& line : block) {
      const bool setting = std::regex_match(line, kSettingLine);
      if (setting || (line.rfind("#", 0) == 0 && !line.starts_with("#!"))) {
        file += line + "\n";
        settingSeen = settingSeen || setting;
        continue;
      }
      endFile();
      if (const auto arguments = commandArguments(line))
        examples.commandLines.push_back(*arguments);
    }
    endFile();
  }
}

TEST(ManualTest, EveryExampleCommandLineAndSettingsFileReads) {
  Examples examples;
  collect(readmeBlocks(), examples);
  // The README's commands in its running text, too.
  const std::string readme = readFile(kReadme);
  const std::regex span("`([^`\n]+)`");
  for (std::sregex_iterator it(readme.begin(), readme.end(), span), end; it != end; ++it) {
    if (const auto arguments = commandArguments((*it)[1].str())) {
      examples.commandLines.push_back(*arguments);
    }
  }
  const std::size_t readmeFiles = examples.settingsFiles.size();
  // The page's other blocks show messages, some of which begin with "dorvane".
  collect(pageBlocks(pageSection("FILES")), examples);
  collect(pageBlocks(pageSection("EXAMPLES")), examples);
  // The README's settings file, the probe's lines and the page's FILES example at least.
  EXPECT_GE(readmeFiles, 2u);
  EXPECT_GE(examples.settingsFiles.size(), readmeFiles + 1);
  EXPECT_GE(examples.commandLines.size(), 10u);
  for (const std::string& file : examples.settingsFiles) {
    Settings settings;
    EXPECT_EQ(readSettings(file, "example", settings), "") << file;
  }
  for (const std::vector<std::string>& arguments : examples.commandLines) {
    std::string shown = "dorvane";
    for (const std::string& word : arguments) shown += " " + word;
    EXPECT_EQ(readCommandLine(arguments).usageError, "") << shown;
  }
}

// Whether the page's text has an item (a .B, .BI or .BR line) naming the option.
bool pageItem(const std::string& page, const std::string& option) {
  for (const std::string& line : linesOf(page)) {
    if (line.rfind(".B", 0) != 0) continue;
    const std::string shown = unescaped(line);
    for (std::size_t at = shown.find(option); at != std::string::npos;
         at = shown.find(option, at + 1)) {
      const std::size_t after = at + option.size();
      if (after == shown.size() || std::string(" \"\\").find(shown[after]) != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

TEST(ManualTest, EveryOptionAndSettingIsInThePageAndTheReadme) {
  const std::string page = pageSection("OPTIONS");
  const std::string readme = readFile(kReadme);
  ASSERT_FALSE(page.empty()) << "the page has no OPTIONS";
  const std::size_t table = readme.find("| option | what it does |");
  ASSERT_NE(table, std::string::npos) << "the README has no option table";
  const std::string options = readme.substr(table, readme.find("\n\n", table) - table);
  const std::string filesSection = unescaped(pageSection("FILES"));
  ASSERT_FALSE(filesSection.empty()) << "the page has no FILES";
  const std::size_t settings = readme.find("### The settings file");
  ASSERT_NE(settings, std::string::npos) << "the README has no settings section";
  const std::string settingsSection =
      readme.substr(settings, readme.find("\n## ", settings) - settings);
  for (const Option& option : dorvane::options()) {
    if (isDevice(option)) continue;
    const std::string name = std::string("--") + option.name;
    SCOPED_TRACE(name);
    EXPECT_TRUE(pageItem(page, name)) << "not an item of the page's OPTIONS";
    EXPECT_TRUE(std::regex_search(options, std::regex("`" + name + "[ `]")))
        << "not in the README's option table";
    if (option.letter != 0) {
      EXPECT_NE(options.find(std::string("`-") + option.letter + "`"), std::string::npos);
    }
  }
  for (const Option* option : settingsFileOptions()) {
    SCOPED_TRACE(option->name);
    EXPECT_TRUE(
        std::regex_search(filesSection, std::regex("\n" + std::string(option->name) + " = ")))
        << "not in the page's settings example";
    EXPECT_NE(settingsSection.find(std::string("`") + option->name + "`"), std::string::npos)
        << "not named in the README's settings section";
  }
}

}  // namespace
}  // namespace dorvane

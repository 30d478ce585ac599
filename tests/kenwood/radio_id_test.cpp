// SPDX-License-Identifier: GPL-3.0-or-later
// The answer to ID; found in what came back, and the radio it names.
#include "kenwood/radio_id.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::kenwood {
namespace {

TEST(RadioIdTest, TheAnswerIsIdThreeDigitsAndASemicolonAnywhereInWhatCame) {
  struct Case {
    std::string received;
    std::optional<std::string> code;
  };
  const std::vector<Case> cases = {
      {"ID019;", "019"},
      {"\xff\x80ID009;", "009"},          // noise of a speed change ahead of it
      {"?;ID021;FA00014195000;", "021"},  // other replies around it
      {"IDID005;", "005"},
      {"ID01;", std::nullopt},
      {"ID0199;", std::nullopt},
      {"ID01a;", std::nullopt},
      {"ID019", std::nullopt},  // not all of it came
      {"id019;", std::nullopt},
      {"", std::nullopt},
      {std::string("ID\0"
                   "19;",
                   6),
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(findIdAnswer(c.received), c.code) << c.received;
}

TEST(RadioIdTest, CodesNameTheirRadiosAndAnyOtherIsKenwoodCompatible) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"001", "TS-940S"},
      {"006", "TS-140S / TS-680S"},
      {"009", "TS-850S"},
      {"017", "TS-570D or compatible"},
      {"019", "TS-2000"},
      {"024", "TS-890S"},
      {"014", "Kenwood-compatible radio, ID 014"},
      {"999", "Kenwood-compatible radio, ID 999"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(radioName(code), name) << code;
}

TEST(RadioIdTest, AutoInformationByModel) {
  struct Case {
    const char* code;  // nullptr: the radio did not say
    bool infoAlone;
    std::string switchOn;
  };
  const Case cases[] = {
      {"004", true, "AI1;"},   // TS-440S: the older family, IF alone
      {"009", true, "AI1;"},   // TS-850S
      {"011", true, "AI1;"},   // TS-690S
      {"015", false, "AI1;"},  // TS-870S: each changed answer, AI1
      {"018", false, "AI1;"},  // TS-570S
      {"019", false, "AI2;"},  // TS-2000 and later take AI2
      {"020", false, "AI2;"},  {"022", false, "AI2;"}, {"024", false, "AI2;"},
      {"099", true, "AI1;"},  // unknown: followed by either kind of report, with AI1
      {nullptr, true, "AI1;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code == nullptr ? "none" : c.code);
    const AutoInformation info = autoInformation(c.code);
    EXPECT_EQ(info.infoAlone, c.infoAlone);
    EXPECT_EQ(info.switchOn, c.switchOn);
  }
}

}  // namespace
}  // namespace dorvane::kenwood

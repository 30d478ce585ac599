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

}  // namespace
}  // namespace dorvane::kenwood

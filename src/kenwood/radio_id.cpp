// SPDX-License-Identifier: GPL-3.0-or-later
// The ID codes of Kenwood's radios.
#include "kenwood/radio_id.h"

#include <cctype>

namespace dorvane::kenwood {

namespace {

// Finds an ID code in received text, then turns a code into a name and into the way that radio
// reports by itself. The name table and the code lists in autoInformation are separate, so a new
// model may need an entry in both; a code missing from either gets a default instead of an error.
struct Model {
  const char* code;
  const char* name;
};

constexpr Model kModels[] = {
    {"001", "TS-940S"}, {"002", "TS-811"},  {"003", "TS-711"},
    {"004", "TS-440S"}, {"005", "R-5000"},  {"006", "TS-140S / TS-680S"},
    {"007", "TS-790"},  {"008", "TS-950S"}, {"009", "TS-850S"},
    {"010", "TS-450S"}, {"011", "TS-690S"}, {"012", "TS-950SDX"},
    {"013", "TS-50S"},  {"015", "TS-870S"}, {"017", "TS-570D or compatible"},
    {"018", "TS-570S"}, {"019", "TS-2000"}, {"020", "TS-480"},
    {"021", "TS-590S"}, {"022", "TS-990S"}, {"023", "TS-590SG"},
    {"024", "TS-890S"},
};

// The cast matters where char is signed: a negative value other than EOF is undefined for isdigit.
bool digit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::optional<std::string> findIdAnswer(const std::string& received) {
  for (std::size_t at = received.find("ID"); at != std::string::npos;
       at = received.find("ID", at + 1)) {
    // The length test comes first, so an answer cut short is not read past its end. In "IDID019;"
    // the first "ID" fails and the second gives "019".
    if (at + 6 <= received.size() && digit(received[at + 2]) && digit(received[at + 3]) &&
        digit(received[at + 4]) && received[at + 5] == ';') {
      return received.substr(at + 2, 3);
    }
  }
  return std::nullopt;
}

std::string radioName(const std::string& code) {
  for (const Model& model : kModels) {
    if (code == model.code) return model.name;
  }
  return "Kenwood-compatible radio, ID " + code;
}

AutoInformation autoInformation(const char* code) {
  // Must come before the std::string below, which cannot be built from a null pointer.
  if (code == nullptr) return {};
  const std::string id = code;
  // The older family: the TS-940S to the TS-690S, the TS-950SDX and the TS-50S.
  for (const char* older : {"001", "004", "006", "008", "009", "010", "011", "012", "013"}) {
    if (id == older) return {true, "AI1;"};
  }
  for (const char* newer : {"015", "017", "018"}) {
    if (id == newer) return {false, "AI1;"};
  }
  for (const char* later : {"019", "020", "021", "022", "023", "024"}) {
    if (id == later) return {false, "AI2;"};
  }
  // 002, 003, 005 and 007 have names but stand in no list, so they end here too.
  return {};
}

}  // namespace dorvane::kenwood

// SPDX-License-Identifier: MIT
#include "source_kind.h"

#include <cctype>

namespace eztw {

namespace {

enum Kind : unsigned { kFeeder = 1, kDuplex = 2, kTransparency = 4 };

// Words as drivers spell them, lower case, matched at the start of a word
// of the name: "adf" in "ADF Front", not inside another word. A name with
// none of them is the flatbed ("Flatbed", "Document Table", "Platen").
struct Word {
  std::string_view text;
  unsigned kinds;
};
constexpr Word kWords[] = {
    {"feeder", kFeeder},
    {"adf", kFeeder},
    {"automatic document", kFeeder},
    {"duplex", kFeeder | kDuplex},
    {"transparen", kTransparency},
    {"film", kTransparency},
    {"slide", kTransparency},
    {"negative", kTransparency},
    {"tma", kTransparency},
    {"tpu", kTransparency},
};

bool isLetter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool startsWordAt(const std::string& name, std::string_view word, std::size_t at) {
  return (at == 0 || !isLetter(name[at - 1])) && name.compare(at, word.size(), word) == 0;
}

bool hasWord(const std::string& name, std::string_view word) {
  for (std::size_t at = name.find(word); at != std::string::npos; at = name.find(word, at + 1))
    if (startsWordAt(name, word, at)) return true;
  return false;
}

bool plays(const SourceKind& k, SourceRole role) {
  switch (role) {
    case SourceRole::Feeder:
      return k.feeder;
    case SourceRole::Duplex:
      return k.duplex;
    case SourceRole::OneSided:
      return k.feeder && !k.duplex;
    case SourceRole::Transparency:
      return k.transparency;
    case SourceRole::Flatbed:
      return k.flatbed();
  }
  return false;
}

std::optional<std::string> first(const std::vector<std::string>& entries, SourceRole role) {
  for (const auto& e : entries)
    if (plays(classifySource(e), role)) return e;
  return std::nullopt;
}

}  // namespace

SourceKind classifySource(std::string_view name) {
  std::string lower(name);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  unsigned kinds = 0;
  for (const auto& w : kWords)
    if (hasWord(lower, w.text)) kinds |= w.kinds;
  return {(kinds & kFeeder) != 0, (kinds & kDuplex) != 0, (kinds & kTransparency) != 0};
}

std::optional<std::string> pickSource(const std::vector<std::string>& entries, SourceRole role) {
  switch (role) {
    case SourceRole::Feeder:
      // One side unless asked for both: the duplex entry only when it is
      // the only feeder.
      if (auto e = first(entries, SourceRole::OneSided)) return e;
      return first(entries, SourceRole::Feeder);
    case SourceRole::OneSided:
      if (auto e = first(entries, SourceRole::OneSided)) return e;
      return first(entries, SourceRole::Flatbed);
    default:
      return first(entries, role);
  }
}

}  // namespace eztw

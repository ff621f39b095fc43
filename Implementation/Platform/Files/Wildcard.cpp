// Wildcard matching of file names for FindFirstFileW.
#include "Files/Wildcard.h"

#include "Text/PlatformText.h"

namespace Platform {
namespace {

// True when the rest of the pattern is "." followed by one or more '*'s only.
bool MatchesEnd(std::u16string_view rest) {
  if (rest.size() < 2 || rest[0] != u'.') return false;
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] != u'*') return false;
  }
  return true;
}

}  // namespace

bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  if (pattern.size() > 1 && pattern.back() == u'.' && pattern.find_first_not_of(u'.') != std::u16string_view::npos) {
    if (name.find(u'.') != std::u16string_view::npos) return false;
    pattern.remove_suffix(1);
  }
  // Greedy matching with one back-tracking point for the last '*' seen.
  size_t p = 0;
  size_t n = 0;
  size_t starP = std::u16string_view::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size() || MatchesEnd(pattern.substr(p));
}

}  // namespace Platform

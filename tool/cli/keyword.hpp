#pragma once
// The two keyword comparisons of the command line. Case is folded in one
// fixed way: two characters match when they are equal, or equal once bit 20h
// is set in both, so "v1" matches "V1" and "VIEW" matches "view".

#include <cstddef>
#include <string_view>

namespace kavrex::tool {

// Two characters of a word and a keyword.
constexpr bool keywordCharsMatch(char wordChar, char keywordChar) {
  return wordChar == keywordChar || (wordChar | 0x20) == (keywordChar | 0x20);
}

// Every character pair matches and both end at the same place.
bool keywordMatches(std::string_view word, std::string_view keyword);

// The first prefixLength characters of the word match those of the keyword;
// a word shorter than prefixLength does not match.
bool keywordPrefixMatches(std::string_view word, std::string_view keyword,
                          std::size_t prefixLength);

}  // namespace kavrex::tool

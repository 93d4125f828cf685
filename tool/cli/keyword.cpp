/*
 * Compares command-line words with keywords, whole or by prefix, through one shared character
 * loop.
 */
#include "tool/cli/keyword.hpp"

namespace kavrex::tool {

namespace {

// Does no bounds check: length must not exceed either size, which both callers test before the &&
// reaches this call.
bool charsMatch(std::string_view word, std::string_view keyword, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (!keywordCharsMatch(word[i], keyword[i])) return false;
  }
  return true;
}

}  // namespace

bool keywordMatches(std::string_view word, std::string_view keyword) {
  return word.size() == keyword.size() && charsMatch(word, keyword, word.size());
}

bool keywordPrefixMatches(std::string_view word, std::string_view keyword,
                          std::size_t prefixLength) {
  return word.size() >= prefixLength && keyword.size() >= prefixLength &&
         charsMatch(word, keyword, prefixLength);
}

}  // namespace kavrex::tool

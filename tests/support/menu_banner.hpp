#pragma once
// The V2 block's banner: the first row of its menu, centred, and the first
// line of the tool's usage text. The tests' own copy, apart from the
// block's and the tool's, so that a slip in either shows.

#include <string>

namespace kavrex::test {

inline const std::string kMenuBanner = "Quorvane IPL Ver 2.01";
// Row 0 of the menu's screen: 14 blanks, then the banner.
inline const std::string kMenuBannerRow = std::string(14, ' ') + kMenuBanner;

}  // namespace kavrex::test

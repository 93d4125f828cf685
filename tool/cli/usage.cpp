/*
 * Assembles the usage text from a fixed head, the lines of the command table and a fixed tail, and
 * takes the banner from the head's first line. A command's help therefore changes in its table
 * row, not here.
 */
#include "tool/cli/usage.hpp"

#include <string>

#include "tool/cli/command_table.hpp"

namespace kavrex::tool {

namespace {

// The first line is also what blockBanner returns, so it must keep its one leading blank and its
// newline.
constexpr char kUsageHead[] =
    " Quorvane IPL Ver 2.01\n"
    " KAVREX [ V1 or V2 ] [HDD#] Command [file] [other-options] \n"
    "   V1      : old type KAVREX (single-sector) \n"
    "   V2      : new type KAVREX (multi-sectors), is default.\n"
    "   HDD#    : 1 2 ... ( default 1 )\n"
    "   Command :\n";

constexpr char kUsageTail[] =
    "   other-options: \n"
    "     systemID=xx,xx,xx : hidden partition ID pair\n"
    "                         default 'systemID=06,07,0B'\n"
    "                         (V1 'fdinst' and V1 'inst' only)\n"
    "     bu=bfile       : keep a copy overwrite sector\n"
    "     buonly         : backup to bu=bfile only. don't write to hdd \n"
    "                      (bu=bfile and buonly to V2 tohdd,inst only)\n";

}  // namespace

void printUsage(std::FILE* out) {
  // One zero-terminated block, so it prints through a single "%s".
  std::string block = kUsageHead;
  // Rows without usage lines, "size" and "--boot", add an empty string.
  for (const CommandRow& row : commandTable()) block += row.usage;
  block += kUsageTail;
  std::fprintf(out, "%s", block.c_str());
}

std::string_view blockBanner() {
  // Drops the leading blank and stops before the newline, giving "Quorvane IPL Ver 2.01". The view
  // points into a static array, so it stays valid after the return.
  const std::string_view firstLine = std::string_view(kUsageHead).substr(1);
  return firstLine.substr(0, firstLine.find('\n'));
}

}  // namespace kavrex::tool

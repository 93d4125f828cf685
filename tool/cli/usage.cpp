#include "tool/cli/usage.hpp"

namespace kavrex::tool {

namespace {

// Kept as one zero-terminated block so it prints through a single "%s".
constexpr char kUsageBlock[] =
    " Quorvane IPL Ver 2.01\n"
    " KAVREX [ V1 or V2 ] [HDD#] Command [file] [other-options] \n"
    "   V1      : old type KAVREX (single-sector) \n"
    "   V2      : new type KAVREX (multi-sectors), is default.\n"
    "   HDD#    : 1 2 ... ( default 1 )\n"
    "   Command :\n"
    "     fdinst         : install to FD (A:)\n"
    "     inst           : install to HDD#\n"
    "     view [file]    : view HDD#(or file) partition table\n"
    "    (viewall [file] : view HDD#(or file) full data)\n"
    "     dump [file]    : hex dump HDD#(or file) full data\n"
    "     tofile file    : backup HDD partition table to DOS file\n"
    "     tohdd file     : restore HDD partition table from DOS file\n"
    "     quorvane2      : partition boot menu test mode\n"
    "   other-options: \n"
    "     systemID=xx,xx,xx : hidden partition ID pair\n"
    "                         default 'systemID=06,07,0B'\n"
    "                         (V1 'fdinst' and V1 'inst' only)\n"
    "     bu=bfile       : keep a copy overwrite sector\n"
    "     buonly         : backup to bu=bfile only. don't write to hdd \n"
    "                      (bu=bfile and buonly to V2 tohdd,inst only)\n";

}  // namespace

void printUsage(std::FILE* out) { std::fprintf(out, "%s", kUsageBlock); }

std::string_view blockBanner() {
  const std::string_view firstLine = std::string_view(kUsageBlock).substr(1);
  return firstLine.substr(0, firstLine.find('\n'));
}

}  // namespace kavrex::tool

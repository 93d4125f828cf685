// The V2 segment as built: every fixed address holds its label, the carried
// bytes of the MBR sector and the option sector are the installed defaults,
// and the checksum rule's C++ reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.hpp"
#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "ipl2/ipl2_image.hpp"
#include "tests/boot/v2_symbol_map.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex {
namespace {

using Symbols = std::map<std::string, std::uint32_t>;

// A file that cannot be opened is reported with EXPECT_TRUE, since ASSERT_TRUE cannot be used in a
// function that returns a value. The caller then goes on with an empty string and has to notice
// that itself.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Symbols mapLabels() { return test::loadV2SymbolMap(); }

// The constants the assembly was built with: "at_<name> equ 0x<value>".
Symbols generatedConstants() {
  Symbols constants;
  std::string text = readText(KAVREX_BUILD_DIR "/ipl2/generated/v2_layout.inc");
  std::regex line(R"(^at_([A-Za-z0-9_]+) equ 0x([0-9A-Fa-f]+)$)");
  std::istringstream lines(text);
  for (std::string row; std::getline(lines, row);) {
    std::smatch m;
    // regex_match has to cover the whole row, so a row in another form, such as a decimal value or
    // a trailing comment, is skipped without a word. The tests therefore check that the names they
    // need did arrive.
    if (std::regex_match(row, m, line)) constants[m[1]] = static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16));
  }
  return constants;
}

// A view of the embedded array, not a copy. Iterators taken from two separate calls point into the
// same storage, which is what lets the helpers below pair a begin from one call with an end from
// another.
std::span<const std::uint8_t> segment() { return images::ipl2Segment; }

// Copies count bytes from offset. Nothing checks the range, so offset + count must not pass the
// end of the segment.
std::vector<std::uint8_t> bytesAt(std::uint16_t offset, std::size_t count) {
  return {segment().begin() + offset, segment().begin() + offset + count};
}

// The bytes of a text as the assembly stores it, with one closing zero added. Zeros already inside
// the view are kept.
std::vector<std::uint8_t> textBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// The range is half open: the byte at `to` is not looked at, and from == to counts as all zero.
bool allZero(std::uint16_t from, std::uint16_t to) {
  return std::all_of(segment().begin() + from, segment().begin() + to, [](std::uint8_t b) { return b == 0; });
}

TEST(V2Layout, EveryFixedAddressOfTheSegmentHoldsItsLabel) {
  // Addresses that only bound a block, or lie outside the segment, have no label.
  const std::set<std::string> boundaries = {"EntryTableEnd", "SecondExtraSector", "SecondExtraSectorEnd",
                                            "ChecksumEnd",   "ExtraImageEnd",     "ExtraSectorsEnd",     "SlotData",
                                            "SegmentEnd",    "BootScratch",       "BootSector",
                                            "StackTopStage", "StackTopMenu", "BootBufferKeep"};
  Symbols labels = mapLabels();
  Symbols constants = generatedConstants();
  // Guards the loop below: if the include file were missing or its rows changed form, the map
  // would be empty and the loop would pass without checking anything.
  ASSERT_GT(constants.size(), 60u);
  for (const auto& [name, address] : constants) {
    if (boundaries.count(name)) continue;
    auto label = labels.find(name);
    // Has to end the test here, because the next line dereferences the iterator.
    ASSERT_NE(label, labels.end()) << name << " has no label in the assembly";
    EXPECT_EQ(label->second, address) << name;
  }
}

TEST(V2Layout, TheAssemblyUsesTheToolsConstants) {
  // A constant the header gives in another form would not reach the
  // assembly: tie the C++ values to what the assembly was built with.
  const std::map<std::string, std::uint16_t> cpp = {
      {"getCodeSegment", v2::getCodeSegment}, {"runMenuTest", v2::runMenuTest},
      {"scanDriveEntry", v2::scanDriveEntry}, {"ScanDriveNo", v2::ScanDriveNo},
      {"ScanOverflow", v2::ScanOverflow},     {"readSectorEntry", v2::readSectorEntry},
      {"ReadResult", v2::ReadResult},         {"writeSectorEntry", v2::writeSectorEntry},
      {"WriteResult", v2::WriteResult},       {"updateChecksumEntry", v2::updateChecksumEntry},
      {"iplDrive", v2::iplDrive},             {"extraSectorCount", v2::extraSectorCount},
      {"iplChecksumOf", v2::iplChecksumOf},   {"putString", v2::putString},
      {"OptionBytes", v2::OptionBytes},       {"HidePairTable", v2::HidePairTable},
      {"iplChecksum", v2::iplChecksum},       {"menuEntry", v2::menuEntry},
      {"UnderDos", v2::UnderDos},             {"scrollRow", v2::scrollRow},
      {"pairCursor", v2::pairCursor},         {"optionRow", v2::optionRow},
      {"OptionTable", v2::OptionTable},       {"savedInt13", v2::savedInt13},
      {"OptionsChanged", v2::OptionsChanged}, {"DiskAddressPacket", v2::DiskAddressPacket},
      {"SlotLimit", v2::SlotLimit},           {"SlotOverflow", v2::SlotOverflow},
      {"ChecksumEnd", v2::ChecksumEnd},       {"SlotList", v2::SlotList},
      {"ImageDescriptor", v2::ImageDescriptor}, {"SegmentEnd", v2::SegmentEnd},
  };
  Symbols constants = generatedConstants();
  for (const auto& [name, value] : cpp) {
    // Comes before constants[name], which would insert a missing name with the value 0. For
    // getCodeSegment, which is fixed at 0000h, that 0 would look like a match.
    ASSERT_TRUE(constants.count(name)) << name;
    EXPECT_EQ(constants[name], value) << name;
  }
}

TEST(V2Layout, EmbeddedImageIsTheBuiltSegment) {
  std::ifstream in(KAVREX_BUILD_DIR "/ipl2.bin", std::ios::binary);
  std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  // std::equal below takes its length from the file alone, so an empty or cut-off file would
  // compare equal without this size check.
  ASSERT_EQ(file.size(), 0x5996u);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), segment().begin()));
}

TEST(V2Layout, MbrSectorCarriesItsTextsAndDefaults) {
  // The explicit length 7 keeps the zero written in the literal, and textBytes adds another: six
  // characters and two zeros make the 8 bytes. Without the length the view would end at the first
  // zero and give only 7.
  EXPECT_EQ(bytesAt(v2::ipl2IdText, 8), textBytes(std::string_view("vek200\0", 7)));
  EXPECT_EQ(segment()[v2::iplDrive], 0x80);
  EXPECT_EQ(segment()[v2::extraSectorCount], 13);
  // Little endian: the low byte 80h is the drive and the high byte 0Dh is the count of 13. This
  // holds only while extraSectorCount directly follows iplDrive.
  EXPECT_EQ(load16(segment(), v2::iplDrive), 0x0D80) << "one load gives drive and count";
  EXPECT_EQ(bytesAt(v2::checksumErrorMessage, 80),
            textBytes("\r\nextraMBR sector read or checksum error,\r\nbootup default active partition...\r\n"));
  EXPECT_EQ(bytesAt(v2::notFoundMessage, 29), textBytes("not found bootable partition"));
  EXPECT_TRUE(allZero(v2::MbrStageEnd, v2::BootSignature)) << "no stage byte beyond 404";
  EXPECT_EQ(load16(segment(), v2::BootSignature), 0xAA55);
}

TEST(V2Layout, OptionSectorCarriesTheInstalledDefaults) {
  const std::vector<std::uint8_t> expected = {
      'k',  'a',  'v',  'r',  'e',  'x',  '2',  '0',  '0',  0x00, 0x87, 0xDB, 0x87, 0xDB, 0x87, 0xDB,
      0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0x01, 0x00, 0x00, 0x87, 0xDB, 0x87, 0xDB,
      0x00, 0x87, 0xDB, 0x87, 0xDB, 0x87, 0xDB, 0x87, 0xDB, 0x87, 0xDB, 0x87, 0xDB, 0x87, 0xDB, 0x90,
      0x06, 0x16, 0x07, 0x17, 0x04, 0x14, 0x0B, 0x1B, 0x0C, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x87, 0xDB, 0x87, 0xDB, 0x87, 0xDB, 0x87, 0xDB, 0x87, 0xDB, 0x87, 0xDB, 0x87, 0xDB,
  };
  EXPECT_EQ(bytesAt(v2::OptionSector, 0x50), expected);

  auto sector = segment().subspan(v2::OptionSector, kOptionSectorBytes);
  // Ties the default member values of the C++ struct to the assembled bytes, so a default changed
  // on one side only fails here.
  EXPECT_EQ(loadOptionBytes(sector), OptionBytes{});
  EXPECT_TRUE(std::equal(kOptionSignature.begin(), kOptionSignature.end(), sector.begin()));
  for (std::size_t pair = 0; pair < kHidePairCount; ++pair) {
    HidePair carried{sector[option_offset::hidePairTable + 2 * pair],
                     sector[option_offset::hidePairTable + 2 * pair + 1]};
    EXPECT_EQ(carried, kDefaultHidePairs[pair]) << "pair " << pair + 1;
  }
}

TEST(V2Layout, AreasOutsideTheCodeAreZeroAndTheDescriptorNamesTheImage) {
  EXPECT_TRUE(allZero(v2::EntryTableEnd, v2::MbrSector));
  EXPECT_TRUE(allZero(v2::SlotList, v2::ImageDescriptor));
  EXPECT_EQ(load16(segment(), v2::ImageDescriptor), 0);
  EXPECT_EQ(load16(segment(), v2::ImageDescriptor + 2), 0x0600);
  EXPECT_EQ(load16(segment(), v2::ImageDescriptor + 4), 0x21F0);
  EXPECT_TRUE(allZero(v2::UnderDos, v2::UnderDos + 1)) << "UnderDos is 0 at boot";
  EXPECT_EQ(load16(segment(), v2::SlotLimit), 0xF000);
  EXPECT_EQ(segment()[v2::SlotOverflow], 0);
  EXPECT_EQ(bytesAt(v2::DiskAddressPacket, 4), (std::vector<std::uint8_t>{0x10, 0x00, 0x01, 0x00}));
}

// Runs NASM on the segment with `prefix` assembled in front of it, in a
// temporary folder (the assembly writes its symbol map where it runs);
// returns what NASM said, with its exit status.
std::pair<int, std::string> assembleWithPrefix(const std::string& prefix) {
  test::TempDir dir;
  {
    // The inner block closes the stream, so the prefix is flushed to disk before NASM reads it.
    std::ofstream out(dir / "prefix.inc");
    out << prefix;
  }
  // The cd makes prefix.inc, segment.bin and the symbol map land in the temporary folder, while
  // the sources are found through the -I paths. 2>&1 is needed because popen passes on standard
  // output only, and NASM's errors go to standard error.
  const std::string command = "cd '" + dir.path().string() + "' && nasm -f bin -I" KAVREX_SOURCE_DIR
                              "/common/ -I" KAVREX_SOURCE_DIR "/ipl2/ -I" KAVREX_BUILD_DIR
                              "/ipl2/generated/ -I" KAVREX_BUILD_DIR "/generated/ -p prefix.inc -o segment.bin " KAVREX_SOURCE_DIR
                              "/ipl2/segment.asm 2>&1";
  std::string said;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
  // pclose waits for the shell and returns its wait status, not the plain exit code: an exit code
  // of 1 arrives as 256 on Linux. Compare it with 0 only.
  return {pclose(pipe), said};
}

TEST(V2Layout, CodeThatPassesAFixedAddressFailsTheAssemblyWithTheExcess) {
  // getCodeSegment is fixed at offset 0, so each byte put in front of it is excess: five bytes of
  // prefix must be reported as 5.
  auto [status, said] = assembleWithPrefix("times 5 db 90h\n");
  EXPECT_NE(status, 0) << said;
  EXPECT_NE(said.find("getCodeSegment is fixed at 0000h but the code before it runs over by 5 bytes"),
            std::string::npos)
      << said;
  // The counter-check: the same command with a prefix that emits no bytes must succeed, which
  // shows that the failure above came from the five bytes and not from the paths or options.
  auto [cleanStatus, cleanSaid] = assembleWithPrefix("; nothing\n");
  EXPECT_EQ(cleanStatus, 0) << cleanSaid;
}

TEST(V2Checksum, ReferenceRuleOnSmallRanges) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint16_t checksum;
  };
  // The first case traced: 61h is not below the low byte 00h, so it is rotated right to B0h, sum
  // 00B0h. 62h is below B0h and is added as it is, sum 0112h. 63h is not below 12h, so it is
  // rotated to B1h, sum 01C3h.
  const std::vector<Case> cases = {
      {{'a', 'b', 'c'}, 0x01C3},
      {{0x01}, 0x0080},
      {{}, 0x0000},
      {{0x02, 0x01}, 0x0081},  // 02h rotates to 01h; then low byte 01h equals 01h: rotated to 80h
      {{0xFF, 0x10}, 0x010F},  // low byte FFh is above 10h: added as it is, carrying into the high byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(iplChecksumOf(c.bytes), c.checksum) << c.bytes.size() << " bytes";
  }
}

TEST(V2Checksum, OptionBytesAndPairsLieOutsideTheRange) {
  // A copy, because the embedded segment is read-only and the test changes bytes.
  std::vector<std::uint8_t> image(segment().begin(), segment().end());
  const std::uint16_t before = iplChecksumOfSegment(image);
  for (std::uint16_t offset = v2::OptionSector; offset < v2::ChecksumStart; ++offset) {
    // XOR with a nonzero value changes the byte whatever it holds, so no offset is tested with its
    // old value.
    image[offset] ^= 0x5A;
  }
  EXPECT_EQ(iplChecksumOfSegment(image), before);
  image[v2::ChecksumEnd - 1] ^= 0x01;
  EXPECT_NE(iplChecksumOfSegment(image), before) << "the last byte of the range counts";
  // Puts the byte back, so that the next check sees only the change at ChecksumEnd, the first
  // offset that no longer counts.
  image[v2::ChecksumEnd - 1] ^= 0x01;
  image[v2::ChecksumEnd] ^= 0x01;
  EXPECT_EQ(iplChecksumOfSegment(image), before) << "the filler behind the range does not";
}

}  // namespace
}  // namespace kavrex

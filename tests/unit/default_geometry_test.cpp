// The default geometry: the values SeaBIOS under QEMU reported for blank
// images and for images with a table, and the standard diskette formats.

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/drives/default_geometry.hpp"
#include "tests/support/disk_image.hpp"

namespace kavrex::platform {
namespace {

// Holds the geometry rules against rows of sizes and expected counts, with first sectors built in
// memory and no drive involved. A hard disk is ruled by its size alone or by its size and
// partition table; the result carries the counts 08h reports, the cylinders C/H/S can address and
// the table entry that decided, if one did. The rows by size come first because a table that
// cannot be used falls back to them. Diskettes are looked up by size and by geometry, and an
// explicit geometry skips the rules.
struct MeasuredCase {
  std::uint64_t sectors;
  GeometryCounts reported;  // 08h: last cylinder + 1, last head + 1, sectors per track
};

// Rows written as multiples of this sit on the steps of the translation: the heads double at 1088,
// 2112 and 4160 such cylinders and become 255 at 8256. One sector below 2112 there are 2111 whole
// cylinders, halved to 1055, cut to 1024 and reported as 1023 with 32 heads; at 2112 a quarter is
// 528, reported as 527 with 64 heads.
constexpr std::uint64_t kTrack16 = 16 * 63;  // sectors of one cylinder on 16 heads

// Every row was read from function 08h by the disk probe under SeaBIOS.
constexpr MeasuredCase kMeasured[] = {
    {1, {1, 16, 63}},
    {20, {1, 16, 63}},
    {1007, {1, 16, 63}},
    {2016, {1, 16, 63}},
    {3023, {1, 16, 63}},
    {3024, {2, 16, 63}},
    {10240, {9, 16, 63}},         // 5 MiB
    {32768, {31, 16, 63}},        // 16 MiB
    {131072, {129, 16, 63}},      // 64 MiB
    {1024000, {1014, 16, 63}},    // 500 MiB
    {1032192, {1023, 16, 63}},    // 1024 x 16 x 63
    {1033200, {1023, 16, 63}},    // more cylinders than CHS holds, still no translation
    {1087 * kTrack16 + 1007, {1023, 16, 63}},
    {1088 * kTrack16, {543, 32, 63}},
    {2048256, {1015, 32, 63}},
    {2097152, {1023, 32, 63}},    // 1 GiB
    {2112 * kTrack16 - 1, {1023, 32, 63}},
    {2112 * kTrack16, {527, 64, 63}},
    {2175 * kTrack16, {542, 64, 63}},
    {4160 * kTrack16 - 1, {1023, 64, 63}},
    {4160 * kTrack16, {519, 128, 63}},
    {4194304, {519, 128, 63}},    // 2 GiB
    {5000 * kTrack16, {624, 128, 63}},
    {8256 * kTrack16 - 1, {1023, 128, 63}},
    {8256 * kTrack16, {517, 255, 63}},
    {8388608, {521, 255, 63}},    // 4 GiB
    {8467199, {526, 255, 63}},    // by sectors / (255 x 63), not by cylinders
    {9765625, {606, 255, 63}},    // 5 GB
    {16515072, {1023, 255, 63}},
    {268435456, {1023, 255, 63}},  // 128 GiB
    {1048576000, {1023, 255, 63}},  // 500 GiB
    {6442450944, {1023, 255, 63}},  // 3 TiB
};

// The row of 8467199 sectors tells two ways of counting apart. Divided by 255 x 63 it has 527
// cylinders, reported as 526; going through its 8399 cylinders of 16 heads, 8399 x 16 / 255 would
// give 526 and a report of 525.
TEST(DefaultGeometry, HardDisksAsSeaBiosReportsThem) {
  for (const MeasuredCase& measured : kMeasured) {
    const RuledGeometry ruled = defaultHardDiskGeometry(measured.sectors);
    EXPECT_EQ(ruled.geometry.reported, measured.reported) << measured.sectors << " sectors";
    // CHS reaches the cylinder that 08h keeps back.
    EXPECT_EQ(ruled.geometry.addressableCylinders, measured.reported.cylinders + 1)
        << measured.sectors << " sectors";
    // No first sector was passed, so no entry can have decided.
    EXPECT_EQ(ruled.entry, std::nullopt);
  }
}

// An entry end gives the last head and the raw sector byte, then optionally a size and a type.
// Heads are the last head plus one, and sectors are the low six bits of the byte: {3, 17} means 4
// heads of 17 sectors, 0xFF means 63 sectors and 0xC0 means sector 0.
std::vector<std::uint8_t> tableOf(std::initializer_list<test::EntryEnd> entries, bool signature = true) {
  return test::mbrWithEntryEnds(std::vector<test::EntryEnd>(entries), signature);
}

struct TableCase {
  const char* what;
  std::uint64_t sectors;
  std::vector<std::uint8_t> mbr;
  GeometryCounts reported;
  // Listed apart because it is not always the reported count plus one. In the row of 20 sectors
  // with 4 heads of 5 there is one cylinder; keeping one back leaves a last cylinder of -1, which
  // in ten bits is 1023, so 1024 are reported while one can be addressed.
  std::uint32_t addressableCylinders;
  // The index of the deciding entry, from 0, or nothing where the size decided. An entry with size
  // 0, end head 0 or end sector 0 passes the choice on to the next one.
  std::optional<std::size_t> entry;
};

// In 512-byte sectors, as are the two below. With 2 heads of 1 sector this size makes 16384
// cylinders, one more than a table is followed for; the row of 32766 sectors makes 16383 and is
// still followed.
constexpr std::uint64_t k16MiB = 32768;
// 2080 cylinders of 16 x 63. Without a table they are halved once to 1040 and cut to 1024; with an
// entry ending on head 254 the halving goes on until they fit, giving 520 cylinders of 64 heads,
// reported as 519.
constexpr std::uint64_t k1GiB = 2097152;
constexpr std::uint64_t k2GiB = 4194304;

// Every row was read from function 08h by the disk probe under SeaBIOS on an
// image with this size and table (tests/qemu/bios_disk_seabios_test.cpp
// checks the rule there again). Linux tools end entries on head 254.
TEST(DefaultGeometry, ImagesWithATableAsSeaBiosReportsThem) {
  // Up to 16 heads the entry's own counts are used: 32768 / (4 x 17) gives 481 whole cylinders, of
  // which 08h reports 480. More than 1024 are cut to 1024 without translation, and a disk smaller
  // than one cylinder goes by size.
  const std::vector<TableCase> cases = {
      {"few heads: as recorded", k16MiB, tableOf({{3, 17}}), {480, 4, 17}, 481, 0},
      {"sfdisk's end on 16 MiB", k16MiB, tableOf({{10, 8}}), {371, 11, 8}, 372, 0},
      {"type 0 counts", k16MiB, tableOf({{3, 17, 1000, 0}}), {480, 4, 17}, 481, 0},
      {"16 heads, 32 sectors", 131072, tableOf({{15, 32}}), {255, 16, 32}, 256, 0},
      {"cylinder bits ignored", k16MiB, tableOf({{15, 0xFF}}), {31, 16, 63}, 32, 0},
      {"16 heads past 1024 cylinders: no translation", k1GiB, tableOf({{15, 63}}), {1023, 16, 63}, 1024, 0},
      {"16 heads on 2 GiB", k2GiB, tableOf({{15, 63}}), {1023, 16, 63}, 1024, 0},
      {"16 heads on 6 GiB", 12582912, tableOf({{15, 63}}), {1023, 16, 63}, 1024, 0},
      {"16 heads on 20 GiB: too many cylinders, by size", 41943040, tableOf({{15, 63}}),
       {1023, 255, 63}, 1024, std::nullopt},
      {"end head 0 skipped", k16MiB, tableOf({{0, 63}, {7, 32}}), {127, 8, 32}, 128, 1},
      {"empty entry skipped", k16MiB, tableOf({{7, 32, 0}, {3, 17}}), {480, 4, 17}, 481, 1},
      {"end sector 0 skipped", k16MiB, tableOf({{7, 0xC0}, {3, 17}}), {480, 4, 17}, 481, 1},
      {"no signature: by size", k16MiB, tableOf({{7, 32}}, false), {31, 16, 63}, 32, std::nullopt},
      {"under one cylinder: by size", 20, tableOf({{15, 63}}), {1, 16, 63}, 2, std::nullopt},
      {"2 heads, 1 sector", 20, tableOf({{1, 1}}), {9, 2, 1}, 10, 0},
      {"one cylinder: 08h wraps", 20, tableOf({{3, 5}}), {1024, 4, 5}, 1, 0},
      {"16384 cylinders: by size", k16MiB, tableOf({{1, 1}}), {31, 16, 63}, 32, std::nullopt},
      {"16383 cylinders", 32766, tableOf({{1, 1}}), {1023, 2, 1}, 1024, 0},
      // More than 16 heads: the size's geometry, "large" translation.
      {"17 heads", k16MiB, tableOf({{16, 63}}), {31, 16, 63}, 32, 0},
      {"255 heads on 16 MiB", k16MiB, tableOf({{254, 63}}), {31, 16, 63}, 32, 0},
      {"255 heads on 1024 x 1008", 1032192, tableOf({{254, 63}}), {1023, 16, 63}, 1024, 0},
      {"255 heads on 1025 x 1008", 1033200, tableOf({{254, 63}}), {511, 32, 63}, 512, 0},
      {"32 heads on 1025 x 1008", 1033200, tableOf({{31, 32}}), {511, 32, 63}, 512, 0},
      {"255 heads on 1087 x 1008", 1087 * 1008 + 1007, tableOf({{254, 63}}), {542, 32, 63}, 543, 0},
      {"255 heads on 1 GiB", k1GiB, tableOf({{254, 63}}), {519, 64, 63}, 520, 0},
      {"255 heads on 2048 x 1008", 2064385, tableOf({{254, 63}}), {1023, 32, 63}, 1024, 0},
      {"255 heads on 4096 x 1008", 4128769, tableOf({{254, 63}}), {1023, 64, 63}, 1024, 0},
      {"255 heads on 2 GiB", k2GiB, tableOf({{254, 63}}), {519, 128, 63}, 520, 0},
      {"255 heads on 8192 x 1008", 8257536, tableOf({{254, 63}}), {1023, 128, 63}, 1024, 0},
      // Past 8192 cylinders, "lba" as without a table.
      {"255 heads on 8234 x 1008", 8300000, tableOf({{254, 63}}), {1023, 128, 63}, 1024, 0},
      {"255 heads on 20 GiB", 41943040, tableOf({{254, 63}}), {1023, 255, 63}, 1024, 0},
      {"255 heads on 130 GiB: too many cylinders", 272629760, tableOf({{254, 63}}), {1023, 255, 63}, 1024,
       std::nullopt},
      {"255 heads under one cylinder: by size", 20, tableOf({{254, 63}}), {1, 16, 63}, 2, std::nullopt},
  };
  for (const TableCase& c : cases) {
    const RuledGeometry ruled = defaultHardDiskGeometry(c.sectors, c.mbr);
    EXPECT_EQ(ruled.geometry.reported, c.reported) << c.what;
    EXPECT_EQ(ruled.geometry.addressableCylinders, c.addressableCylinders) << c.what;
    EXPECT_EQ(ruled.entry, c.entry) << c.what;
  }
}

TEST(DefaultGeometry, AShortFirstSectorCountsAsNoTable) {
  const std::vector<std::uint8_t> mbr = tableOf({{3, 17}});
  // 511 bytes lack the last signature byte. Had the table counted, the entry would have given 4
  // heads of 17 sectors instead of 16 of 63; the whole results are compared, so the deciding entry
  // must be absent too.
  EXPECT_EQ(defaultHardDiskGeometry(k16MiB, std::span(mbr).first(511)),
            defaultHardDiskGeometry(k16MiB));
}

TEST(DefaultGeometry, StandardDisketteFormats) {
  struct Format {
    // Equals cylinders x heads x sectors x 512, as in 80 x 2 x 18 x 512 = 1440 x 1024, which lets
    // the lookups by size and by geometry be checked against each other.
    std::uint64_t bytes;
    GeometryCounts geometry;
    DisketteType type;
  };
  constexpr Format kFormats[] = {
      {360 * 1024, {40, 2, 9}, DisketteType::k360},
      {720 * 1024, {80, 2, 9}, DisketteType::k720},
      {1200 * 1024, {80, 2, 15}, DisketteType::m1200},
      {1440 * 1024, {80, 2, 18}, DisketteType::m1440},
      {2880 * 1024, {80, 2, 36}, DisketteType::m2880},
  };
  for (const Format& format : kFormats) {
    const auto found = standardDisketteFormat(format.bytes);
    ASSERT_TRUE(found.has_value()) << format.bytes;
    EXPECT_EQ(found->geometry, format.geometry);
    EXPECT_EQ(found->type, format.type);
    EXPECT_EQ(disketteTypeOf(format.geometry), format.type);
    EXPECT_EQ(disketteFormatFor(format.bytes).geometry, format.geometry);
  }
  // 1 MiB lies between two formats: the exact lookup finds none, while disketteFormatFor rounds it
  // up to 1200 KiB in the next test.
  EXPECT_FALSE(standardDisketteFormat(1024 * 1024).has_value());
  EXPECT_EQ(disketteTypeOf(GeometryCounts{80, 2, 10}), DisketteType::none);
}

TEST(DefaultGeometry, OtherDisketteSizesTakeTheSmallestFormatThatHoldsThem) {
  EXPECT_EQ(disketteFormatFor(160 * 1024).type, DisketteType::k360);
  EXPECT_EQ(disketteFormatFor(360 * 1024 + 1).type, DisketteType::k720);
  EXPECT_EQ(disketteFormatFor(1024 * 1024).type, DisketteType::m1200);
  // Larger than every format, so none holds it and the largest is taken.
  EXPECT_EQ(disketteFormatFor(10 * 1024 * 1024).type, DisketteType::m2880);
}

TEST(DefaultGeometry, AnExplicitGeometryIsReportedAndAddressedAsGiven) {
  const ServedGeometry geometry = explicitGeometry(GeometryCounts{100, 4, 17});
  EXPECT_EQ(geometry.reported, (GeometryCounts{100, 4, 17}));
  // No cylinder is kept back here: 100 are reported and 100 addressed, where the rule by size
  // would report one fewer than it addresses.
  EXPECT_EQ(geometry.addressableCylinders, 100u);
}

}  // namespace
}  // namespace kavrex::platform

// The default geometry: the values SeaBIOS under QEMU reported for blank
// images of these sizes, and the standard diskette formats.

#include <gtest/gtest.h>

#include "platform/default_geometry.hpp"

namespace kavrex::platform {
namespace {

struct MeasuredCase {
  std::uint64_t sectors;
  Geometry reported;  // 08h: last cylinder + 1, last head + 1, sectors per track
};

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

TEST(DefaultGeometry, HardDisksAsSeaBiosReportsThem) {
  for (const MeasuredCase& measured : kMeasured) {
    const DriveGeometry geometry = defaultHardDiskGeometry(measured.sectors);
    EXPECT_EQ(geometry.reported, measured.reported) << measured.sectors << " sectors";
    // CHS reaches the cylinder that 08h keeps back.
    EXPECT_EQ(geometry.addressableCylinders, measured.reported.cylinders + 1)
        << measured.sectors << " sectors";
  }
}

TEST(DefaultGeometry, StandardDisketteFormats) {
  struct Format {
    std::uint64_t bytes;
    Geometry geometry;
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
  EXPECT_FALSE(standardDisketteFormat(1024 * 1024).has_value());
  EXPECT_EQ(disketteTypeOf(Geometry{80, 2, 10}), DisketteType::none);
}

TEST(DefaultGeometry, OtherDisketteSizesTakeTheSmallestFormatThatHoldsThem) {
  EXPECT_EQ(disketteFormatFor(160 * 1024).type, DisketteType::k360);
  EXPECT_EQ(disketteFormatFor(360 * 1024 + 1).type, DisketteType::k720);
  EXPECT_EQ(disketteFormatFor(1024 * 1024).type, DisketteType::m1200);
  EXPECT_EQ(disketteFormatFor(10 * 1024 * 1024).type, DisketteType::m2880);
}

TEST(DefaultGeometry, AnExplicitGeometryIsReportedAndAddressedAsGiven) {
  const DriveGeometry geometry = explicitGeometry(Geometry{100, 4, 17});
  EXPECT_EQ(geometry.reported, (Geometry{100, 4, 17}));
  EXPECT_EQ(geometry.addressableCylinders, 100u);
}

}  // namespace
}  // namespace kavrex::platform

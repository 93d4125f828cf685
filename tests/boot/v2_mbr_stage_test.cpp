// The V2 MBR stage on the in-process PC: the load from iplDrive whatever DL
// the BIOS passed, the checksum test, the fallback with its message, wait,
// drive walk, boot-flag rule and drive-number patch, the key loop when
// nothing is bootable; and the boot code's checksum against the C++ one.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/bios_console_calls.hpp"
#include "common/bios_disk_calls.hpp"
#include "common/boot_sector.hpp"
#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "common/option_sector.hpp"
#include "common/v2_layout.hpp"
#include "ipl2/ipl2_image.hpp"
#include "platform/drives/drive_map.hpp"
#include "platform/pc/pc.hpp"
#include "tests/boot/image_pc.hpp"
#include "tests/boot/ipl_test_machine.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/menu_banner.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::platform {
namespace {

using test::DiskImage;
using test::ImagePc;

constexpr std::uint64_t kDiskSectors = 16384;
constexpr std::uint32_t kPartitionLba = 2016;
constexpr std::uint32_t kPartitionSectors = 4032;
constexpr std::uint64_t kFloppySectors = 2880;

using test::kMenuBanner;
const std::string kFallbackMessage =
    "extraMBR sector read or checksum error,\nbootup default active partition...";
const std::string kNotFound = "not found bootable partition";

// A V2 install whose checksummed range has one byte changed after the
// stamp. The sum is weak (some changes leave it as it was), so the change
// is checked to spoil it.
void installDamagedV2(DiskImage& disk, std::uint8_t iplDrive) {
  auto segment = test::preparedV2Segment(iplDrive);
  segment[v2::ChecksumEnd - 1] ^= 0x01;
  EXPECT_NE(iplChecksumOfSegment(segment), load16(segment, v2::iplChecksum)) << "the change keeps the checksum";
  test::writeV2Install(disk, segment);
}

// The 13-sector load of the stage: INT 13h 02h with AL = 13.
std::optional<BiosCall> extraSectorLoad(const Pc& pc) {
  for (const BiosCall& call : pc.calls().of(kDiskInterrupt, kDiskRead)) {
    if (lowByte(call.in.ax) == v2::kExtraSectors) return call;
  }
  return std::nullopt;
}

class V2MbrStage : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(V2MbrStage, GoodInstallReachesTheMenuEntryWithSegmentsZero) {
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  test::installV2(disk, 0x80);
  ImagePc machine({&disk});

  const RunResult result = machine.pc.powerOn(0x80);

  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_EQ(machine.pc.video().row(0).substr(14, kMenuBanner.size()), kMenuBanner) << "the menu's grid";
  EXPECT_EQ(machine.pc.debugPort(), "");
  auto load = extraSectorLoad(machine.pc);
  ASSERT_TRUE(load);
  EXPECT_EQ(load->in.cx, 0x0002) << "cylinder 0, sector 2";
  EXPECT_EQ(highByte(load->in.dx), 0) << "head 0";
  EXPECT_EQ(load->in.es, 0);
  EXPECT_EQ(load->in.bx, v2::OptionSector);
  // The moved stage and the loaded sectors are the install's bytes (up to
  // the menu's variables, which it has set by now).
  auto segment = test::preparedV2Segment(0x80);
  EXPECT_EQ(machine.pc.read(0, v2::OptionSector, v2::UnderDos - v2::OptionSector),
            std::vector<std::uint8_t>(segment.begin() + v2::OptionSector, segment.begin() + v2::UnderDos));
  EXPECT_EQ(machine.pc.read(0, v2::MbrSector, v2::kMbrStageBytes),
            std::vector<std::uint8_t>(segment.begin() + v2::MbrSector, segment.begin() + v2::MbrStageEnd));
  EXPECT_TRUE(machine.pc.wait().waits_us().empty());
}

TEST_F(V2MbrStage, LoadsFromIplDriveWhateverDriveTheBiosBooted) {
  // The BIOS starts disk 81h, whose sector 1 holds the stage with iplDrive
  // 80h and nothing behind it; the extraMBR sectors come from 80h.
  DiskImage first(dir_ / "first.img", kDiskSectors);
  test::installV2(first, 0x80);
  DiskImage second(dir_ / "second.img", kDiskSectors);
  {
    auto segment = test::preparedV2Segment(0x80);
    auto mbr = second.readSector(0);
    std::copy_n(segment.begin() + v2::MbrSector, 512, mbr.begin());
    second.writeSector(0, mbr);
  }
  ImagePc machine({&first, &second});

  const RunResult result = machine.pc.powerOn(0x81);

  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_NE(machine.pc.video().text().find(kMenuBanner), std::string::npos);
  auto load = extraSectorLoad(machine.pc);
  ASSERT_TRUE(load);
  EXPECT_EQ(lowByte(load->in.dx), 0x80);
}

struct FallbackCase {
  const char* name;
  bool damageChecksum;      // else the extraMBR read fails
  bool waitServiceMissing;
};

class V2MbrStageFallback : public V2MbrStage, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(V2MbrStageFallback, BootsTheFirstActivePartitionOfTheNextDisk) {
  const FallbackCase& c = GetParam();
  // Disk 80h: entries with boot flags 81h and 00h, neither counts. Disk 81h:
  // entry 2 active, type 06h, its boot sector holding 80h at 24h.
  DiskImage first(dir_ / "first.img", kDiskSectors);
  first.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors});
  first.setPrimary(1, {.type = 0x07, .startLba = 2 * kPartitionLba, .sizeSectors = kPartitionSectors});
  {
    auto mbr = first.readSector(0);
    mbr[0x1BE] = 0x81;
    first.writeSector(0, mbr);
  }
  if (c.damageChecksum) {
    installDamagedV2(first, 0x80);
  } else {
    test::installV2(first, 0x80);
  }
  DiskImage second(dir_ / "second.img", kDiskSectors);
  second.setPrimary(1, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors, .active = true});
  second.placeBootSector(kPartitionLba, test::fixturePbr(0x80, 0x80));
  std::vector<Fault> faults;
  if (!c.damageChecksum) faults.push_back({FaultKind::readSector, 9});
  ImagePc machine({&first, &second}, nullptr, faults);
  machine.pc.wait().setAbsent(c.waitServiceMissing);

  const RunResult result = machine.pc.powerOn(0x80);

  EXPECT_EQ(result.reason, StopReason::handOff) << result.error;
  ASSERT_TRUE(machine.pc.handOffRegisters());
  const Registers& at = *machine.pc.handOffRegisters();
  EXPECT_EQ(lowByte(at.dx), 0x81);
  EXPECT_EQ(at.si, v2::OptionSector + 0x1CE) << "entry 2 of the MBR copy at 0800h";
  EXPECT_EQ(at.ds, 0);
  EXPECT_EQ(at.es, 0);
  EXPECT_EQ(at.ss, 0);
  EXPECT_EQ(machine.pc.read8(0, v2::BootSector + kBootSectorDosDriveOffset), 0x81) << "drive patch of the type 06h sector";
  EXPECT_EQ(machine.pc.read8(0, v2::BootSector + 0x40), 0x80) << "byte 40h is not the stage's";
  EXPECT_EQ(machine.pc.video().text(), "\n" + kFallbackMessage) << "the message, then the jump";
  EXPECT_EQ(machine.pc.debugPort(), "");

  // The walk read the MBR of 80h, then of 81h, each once.
  std::vector<std::uint8_t> mbrReads;
  for (const BiosCall& call : machine.pc.calls().of(kDiskInterrupt, kDiskRead)) {
    if (call.in.cx == 0x0001 && highByte(call.in.dx) == 0 && lowByte(call.in.ax) == 1) mbrReads.push_back(lowByte(call.in.dx));
  }
  EXPECT_EQ(mbrReads, (std::vector<std::uint8_t>{0x80, 0x81}));

  ASSERT_EQ(machine.pc.calls().count(kSystemInterrupt, kSystemWait), 1u);
  const BiosCall wait = machine.pc.calls().of(kSystemInterrupt, kSystemWait).front();
  EXPECT_EQ(wait.in.cx, 0x0030);
  EXPECT_EQ(wait.in.dx, 0x0000);
  if (c.waitServiceMissing) {
    EXPECT_TRUE(machine.pc.wait().waits_us().empty());
  } else {
    EXPECT_EQ(machine.pc.wait().waits_us(), (std::vector<std::uint32_t>{3'145'728}));
  }
}

INSTANTIATE_TEST_SUITE_P(Causes, V2MbrStageFallback,
                         ::testing::Values(FallbackCase{"ChangedByte", true, false},
                                           FallbackCase{"UnreadableExtraSector", false, false},
                                           FallbackCase{"ChangedByteNoWaitService", true, true}),
                         [](const ::testing::TestParamInfo<FallbackCase>& test) { return std::string(test.param.name); });

struct PatchCase {
  std::uint8_t type;
  std::uint8_t byte24;
  std::uint8_t expected24;
};

class V2MbrStagePatch : public V2MbrStage, public ::testing::WithParamInterface<PatchCase> {};

TEST_P(V2MbrStagePatch, DriveNumberAtByte24OnlyForDosAndNtfsTypesHolding80h) {
  const PatchCase& c = GetParam();
  DiskImage first(dir_ / "first.img", kDiskSectors);
  installDamagedV2(first, 0x80);
  DiskImage second(dir_ / "second.img", kDiskSectors);
  second.setPrimary(3, {.type = c.type, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors, .active = true});
  second.placeBootSector(kPartitionLba, test::fixturePbr(c.byte24, 0x80));
  ImagePc machine({&first, &second});

  const RunResult result = machine.pc.powerOn(0x80);

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  EXPECT_EQ(machine.pc.handOffRegisters()->si, v2::OptionSector + 0x1EE);
  EXPECT_EQ(machine.pc.read8(0, v2::BootSector + kBootSectorDosDriveOffset), c.expected24);
  EXPECT_EQ(machine.pc.read8(0, v2::BootSector + 0x40), 0x80) << "FAT32's byte is never the stage's";
}

INSTANTIATE_TEST_SUITE_P(Types, V2MbrStagePatch,
                         ::testing::Values(PatchCase{0x04, 0x80, 0x81}, PatchCase{0x06, 0x80, 0x81},
                                           PatchCase{0x07, 0x80, 0x81}, PatchCase{0x06, 0x00, 0x00},
                                           PatchCase{0x06, 0x81, 0x81}, PatchCase{0x05, 0x80, 0x80},
                                           PatchCase{0x0B, 0x80, 0x80}, PatchCase{0x0C, 0x80, 0x80},
                                           PatchCase{0x16, 0x80, 0x80}, PatchCase{0x01, 0x80, 0x80}),
                         [](const ::testing::TestParamInfo<PatchCase>& test) {
                           char name[32];
                           std::snprintf(name, sizeof name, "Type%02XHolding%02X", test.param.type, test.param.byte24);
                           return std::string(name);
                         });

TEST_F(V2MbrStage, NoActivePartitionOnAnyDiskSwallowsEveryKey) {
  DiskImage first(dir_ / "first.img", kDiskSectors);
  first.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors});
  installDamagedV2(first, 0x80);
  DiskImage second(dir_ / "second.img", kDiskSectors);
  second.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors});
  ImagePc machine({&first, &second});
  machine.pc.keyboard().pushText("a\r");
  machine.pc.keyboard().push(keys::escape);

  const RunResult result = machine.pc.powerOn(0x80);

  EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
  EXPECT_EQ(machine.pc.video().text(), kNotFound);
  EXPECT_EQ(machine.pc.calls().count(kKeyboardInterrupt, kKeyboardRead), 4u)
      << "three keys read, then the wait for a fourth";
  EXPECT_EQ(machine.pc.calls().count(kSystemInterrupt, kSystemWait), 0u);
  EXPECT_FALSE(machine.pc.handOffRegisters());
  // The walk ended at the first drive that is not there.
  auto reads = machine.pc.calls().of(kDiskInterrupt, kDiskRead);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(lowByte(reads.back().in.dx), 0x82);
  EXPECT_TRUE(reads.back().carry());
}

TEST_F(V2MbrStage, ChosenBootSectorThatIsUnreadableOrUnsignedIsNotStarted) {
  for (bool unreadable : {true, false}) {
    SCOPED_TRACE(unreadable ? "unreadable" : "no 55h AAh");
    test::TempDir dir;
    DiskImage disk(dir / "disk.img", kDiskSectors);
    disk.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors, .active = true});
    installDamagedV2(disk, 0x80);
    std::vector<Fault> faults;
    if (unreadable) {
      disk.placeBootSector(kPartitionLba, test::fixturePbr());
      faults.push_back({FaultKind::readSector, kPartitionLba});
    }
    ImagePc machine({&disk}, nullptr, faults);

    const RunResult result = machine.pc.powerOn(0x80);

    EXPECT_EQ(result.reason, StopReason::keyWaitEmpty) << result.error;
    EXPECT_FALSE(machine.pc.handOffRegisters());
    EXPECT_EQ(machine.pc.video().text(), "\n" + kFallbackMessage + "\n" + kNotFound);
  }
}

// The area the stage loads must carry the option sector's signature before
// its checksum counts: a stage written over sectors 2-14 that are still
// zero (the checksum of zeros is the zero a blank iplChecksum holds), or an
// image whose signature is gone while its checksum still passes, boots the
// active partition through the fallback.
TEST_F(V2MbrStage, AnAreaWithoutTheSignatureMarkFallsBackWhateverItsChecksum) {
  struct MarkCase {
    const char* name;
    bool zeroArea;  // else the carried image with its first signature byte changed
  };
  for (const MarkCase& c : {MarkCase{"sectors 2-14 zero", true}, MarkCase{"signature changed", false}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    DiskImage disk(dir / "disk.img", kDiskSectors);
    disk.setPrimary(1, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors, .active = true});
    disk.placeBootSector(kPartitionLba, test::fixturePbr());
    auto segment = test::preparedV2Segment(0x80);
    if (c.zeroArea) {
      std::fill(segment.begin() + v2::OptionSector, segment.begin() + v2::ExtraSectorsEnd, 0);
    } else {
      segment[v2::OptionSector] ^= 0x20;  // 'K': outside the checksummed range
      ASSERT_EQ(iplChecksumOfSegment(segment), load16(segment, v2::iplChecksum));
    }
    test::writeV2Install(disk, segment);
    ImagePc machine({&disk});

    const RunResult result = machine.pc.powerOn(0x80);

    ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
    EXPECT_EQ(machine.pc.handOffRegisters()->si, v2::OptionSector + 0x1CE);
    EXPECT_EQ(machine.pc.video().text(), "\n" + kFallbackMessage);
    EXPECT_EQ(load32(machine.pc.read(0, v2::BootSector, 512), kBootSectorHiddenSectorsOffset), kPartitionLba);
  }
}

// The fallback reads the chosen boot sector at the entry's start LBA through
// the extensions where the BIOS has them, else at its recorded C/H/S. The
// entry's C/H/S name another sector here (as tables made for another
// geometry do), which holds a boot sector of its own.
TEST_F(V2MbrStage, TheFallbackReadsTheBootSectorByLbaWhereTheBiosHasExtensions) {
  constexpr std::uint32_t kChsNamedLba = 3 * kPartitionLba;
  for (const bool extensions : {true, false}) {
    SCOPED_TRACE(extensions ? "extensions" : "no extensions");
    test::TempDir dir;
    DiskImage disk(dir / "disk.img", kDiskSectors);
    disk.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors, .active = true});
    auto mbr = disk.readSector(0);
    const Chs named = disk.chsOf(kChsNamedLba);
    mbr[0x1BF] = static_cast<std::uint8_t>(named.head);
    store16(mbr, 0x1C0, packChsCx(named));
    disk.writeSector(0, mbr);
    disk.placeBootSector(kPartitionLba, test::fixturePbr());
    disk.placeBootSector(kChsNamedLba, test::fixturePbr());
    installDamagedV2(disk, 0x80);
    platform::DriveConfig drives = ImagePc::config({&disk}, nullptr, {});
    drives.hardDisks[0].noExtensions = !extensions;
    ImagePc machine(drives);

    const RunResult result = machine.pc.powerOn(0x80);

    ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
    const std::uint32_t loaded = load32(machine.pc.read(0, v2::BootSector, 512), kBootSectorHiddenSectorsOffset);
    EXPECT_EQ(loaded, extensions ? kPartitionLba : kChsNamedLba);
    const auto extended = machine.pc.calls().of(kDiskInterrupt, kDiskExtendedRead);
    ASSERT_EQ(extended.size(), 1u) << "one extended read, refused without the extensions";
    EXPECT_EQ(extended[0].carry(), !extensions);
    EXPECT_EQ(lowByte(extended[0].in.dx), 0x80);
    // The CHS read of the boot sector follows only a refused extended read.
    std::size_t bootSectorReads = 0;
    for (const BiosCall& call : machine.pc.calls().of(kDiskInterrupt, kDiskRead)) {
      bootSectorReads += call.in.bx == v2::BootSector;
    }
    EXPECT_EQ(bootSectorReads, extensions ? 0u : 1u);
    EXPECT_EQ(machine.pc.handOffRegisters()->si, v2::OptionSector + 0x1BE) << "the entry in the MBR copy";
  }
}

TEST_F(V2MbrStage, DamagedFloppyInstallSearchesTheHardDisks) {
  DiskImage floppy(dir_ / "floppy.img", kFloppySectors, {.heads = 2, .sectorsPerTrack = 18});
  installDamagedV2(floppy, 0x00);
  DiskImage disk(dir_ / "disk.img", kDiskSectors);
  disk.setPrimary(0, {.type = 0x06, .startLba = kPartitionLba, .sizeSectors = kPartitionSectors, .active = true});
  disk.placeBootSector(kPartitionLba, test::fixturePbr());
  ImagePc machine({&disk}, &floppy);

  const RunResult result = machine.pc.powerOn(0x00);

  ASSERT_EQ(result.reason, StopReason::handOff) << result.error;
  auto load = extraSectorLoad(machine.pc);
  ASSERT_TRUE(load);
  EXPECT_EQ(lowByte(load->in.dx), 0x00) << "the extraMBR sectors come from the floppy";
  EXPECT_EQ(lowByte(machine.pc.handOffRegisters()->dx), 0x80);
  for (const BiosCall& call : machine.pc.calls().of(kDiskInterrupt, kDiskRead)) {
    if (lowByte(call.in.ax) == 1) {
      EXPECT_GE(lowByte(call.in.dx), 0x80) << "the walk never reads the floppy";
    }
  }
}

// The boot code's checksum, reached through updateChecksumEntry in the
// segment loaded as the tool loads it.
class V2Checksum : public ::testing::Test {
 protected:
  std::uint16_t stampedByBootCode() {
    Registers in;
    in.ds = 0x2345;  // the caller's own segments
    in.es = 0x3456;
    in.ax = 0x1111;
    machine_.callEntry(v2::updateChecksumEntry, in);
    return machine_.wordAt(v2::iplChecksum);
  }

  std::vector<std::uint8_t> segmentInMemory() { return machine_.pc().read(test::kIplSeg, 0, v2::kSegmentBytes); }

  test::IplTestMachine machine_{{}};
};

TEST_F(V2Checksum, BootCodeAndReferenceAgreeOnTheWholeImage) {
  auto expected = segmentInMemory();  // as loaded, before the stamp
  const std::uint16_t stamped = stampedByBootCode();
  EXPECT_EQ(stamped, iplChecksumOfSegment(images::ipl2Segment));
  EXPECT_NE(stamped, 0);
  auto after = segmentInMemory();
  store16(expected, v2::iplChecksum, stamped);
  EXPECT_EQ(after, expected) << "the entry writes iplChecksum and nothing else";
}

TEST_F(V2Checksum, OptionBytesAndPairsDoNotChangeTheStamp) {
  const std::uint16_t original = stampedByBootCode();
  for (std::uint16_t offset = v2::OptionBytes; offset < v2::OptionBytesEnd; ++offset) {
    machine_.setByte(offset, 0xC8);
  }
  machine_.setByte(v2::HidePairTable + 10, 0x83);
  machine_.setByte(v2::HidePairTable + 11, 0x93);
  EXPECT_EQ(stampedByBootCode(), original);
  EXPECT_EQ(iplChecksumOfSegment(segmentInMemory()), original);

  machine_.setByte(v2::SlotLimit, 0x80);  // a byte inside the range
  const std::uint16_t changed = stampedByBootCode();
  EXPECT_NE(changed, original);
  EXPECT_EQ(changed, iplChecksumOfSegment(segmentInMemory()));
}

TEST_F(V2Checksum, ImageStampedByTheBootCodeBoots) {
  stampedByBootCode();
  auto segment = segmentInMemory();
  segment[v2::iplDrive] = 0x80;
  test::TempDir dir;
  DiskImage disk(dir / "disk.img", kDiskSectors);
  test::writeV2Install(disk, segment);
  ImagePc machine({&disk});
  EXPECT_EQ(machine.pc.powerOn(0x80).reason, StopReason::keyWaitEmpty);
  EXPECT_NE(machine.pc.video().text().find(kMenuBanner), std::string::npos);
}

}  // namespace
}  // namespace kavrex::platform

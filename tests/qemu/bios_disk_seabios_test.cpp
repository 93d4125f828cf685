// The BIOS disk service against the real thing: the disk probe boot sector
// runs a table of INT 13h requests under SeaBIOS in QEMU, and the same
// requests go to our service on identical images. Geometry, statuses, the
// registers callers read and the data must agree.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "common/partition_entry.hpp"
#include "platform/bios/bios_disk.hpp"
#include "tests/qemu/harness/qemu_machine.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::qemu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::BiosDisk;
using platform::ChsRequest;
using platform::DiskReply;
using platform::DriveConfig;
using platform::DriveMap;
using platform::DriveSpec;

// The probe's table (see tests/fixtures/disk_probe.asm).
constexpr std::uint32_t kTableAddress = 0x7E00;
// Packets share the loaded area with the table, 0x9000 - 0x7E00 = 4608 bytes into it. That leaves
// 288 entries of 16 bytes before them, the end marker's included, and 3072 bytes, or 192 packets,
// from there to the end of the 15 sectors.
constexpr std::uint32_t kPacketAddress = 0x9000;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kTableSectors = 15;
constexpr std::uint16_t kEndMarker = 0xFFFF;
// Set in the control word of every request but the writes, which must send what an earlier read
// left in the buffer.
constexpr std::uint16_t kControlClearData = 1;
// Transfers start at offset 0 of this segment, so the largest run, 128 * 512 = 65536 bytes, fills
// it exactly and never wraps.
constexpr std::uint16_t kDataSegment = 0x2000;
constexpr std::size_t kDataBytes = 128 * kSectorBytes;  // the largest run a call moves
constexpr std::uint64_t kProbeImageBytes = 1024 * 1024;
constexpr std::uint32_t kStampTag = 0x5A000000;
constexpr std::uint64_t kFloppySectors = 2880;

// The order matters: describe() uses the enumerator's value as an index into its list of function
// numbers.
enum class Call { read, write, parameters, extensions, extendedRead, extendedWrite };

// One INT 13h call in neutral form. probeImage turns it into registers and a packet for SeaBIOS,
// Replay::run into a call of our service, so both sides work from the same values.
struct Request {
  Call call = Call::read;
  std::uint8_t drive = 0x81;
  Chs chs{};
  std::uint8_t count = 1;  // AL for 02h/03h, the packet's count for 42h/43h
  std::uint64_t lba = 0;
};

Request chsRead(std::uint8_t drive, std::uint16_t c, std::uint8_t h, std::uint8_t s,
                std::uint8_t count = 1) {
  return Request{Call::read, drive, Chs{c, h, s}, count, 0};
}
Request chsWrite(std::uint8_t drive, std::uint16_t c, std::uint8_t h, std::uint8_t s,
                 std::uint8_t count = 1) {
  return Request{Call::write, drive, Chs{c, h, s}, count, 0};
}
Request parameters(std::uint8_t drive) { return Request{Call::parameters, drive, {}, 0, 0}; }
Request extensions(std::uint8_t drive) { return Request{Call::extensions, drive, {}, 0, 0}; }
Request lbaRead(std::uint8_t drive, std::uint64_t lba, std::uint8_t count = 1) {
  return Request{Call::extendedRead, drive, {}, count, lba};
}
Request lbaWrite(std::uint8_t drive, std::uint64_t lba, std::uint8_t count = 1) {
  return Request{Call::extendedWrite, drive, {}, count, lba};
}

// What the probe printed for one entry.
struct Answer {
  // Bit 0 of the flags is the carry flag, the only one compared. Replay fills in just that bit,
  // while the probe reports the whole word.
  std::uint16_t flags = 0, ax = 0, bx = 0, cx = 0, dx = 0;
  // The first four bytes of the data buffer after the call: the sector's stamp when a read
  // succeeded.
  std::uint32_t data = 0;
  std::uint16_t packetCount = 0;  // the packet's count word after 42h/43h
  bool carry() const { return (flags & 1) != 0; }
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
};

// Lays out the probe disk: the boot sector from the fixture, then the request table, then the
// packets, with zeros up to 1 MiB. Each request becomes eight words in the order the probe loads
// them.
std::vector<std::uint8_t> probeImage(const std::vector<Request>& requests) {
  std::vector<std::uint8_t> image = test::loadFixture("disk_probe");
  image.resize(kProbeImageBytes);
  std::span<std::uint8_t> table(image.data() + kSectorBytes, kTableSectors * kSectorBytes);
  const std::size_t packetOffset = kPacketAddress - kTableAddress;
  // The extra entry is the end marker. At most 287 requests fit, as 288 * 16 = 4608 bytes reach
  // exactly to the first packet; one more would overwrite it, so the build of the image throws
  // instead.
  if ((requests.size() + 1) * kEntryBytes > packetOffset) throw std::length_error("probe table");
  std::size_t packets = 0;
  for (std::size_t index = 0; index < requests.size(); ++index) {
    const Request& r = requests[index];
    const std::size_t at = index * kEntryBytes;
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = r.drive, si = 0, es = kDataSegment;
    std::uint16_t control = kControlClearData;
    switch (r.call) {
      // A write differs from a read only in AH and in leaving the buffer alone, so it clears the
      // control word and falls through to the shared register setup.
      case Call::write: control = 0; [[fallthrough]];
      case Call::read:
        ax = static_cast<std::uint16_t>(((r.call == Call::read ? 0x02 : 0x03) << 8) | r.count);
        // CX carries the cylinder's low eight bits in CH and its upper two in bits 6-7 of CL,
        // above the sector. Cylinder 500, sector 5 gives F445h.
        cx = packChsCx(r.chs);
        dx = static_cast<std::uint16_t>((r.chs.head << 8) | r.drive);
        break;
      case Call::parameters: ax = 0x0800; es = 0; break;
      // 41h wants 55AAh in BX; a BIOS with the extensions answers with the two bytes swapped,
      // which is why BX is compared later.
      case Call::extensions: ax = 0x4100; bx = 0x55AA; es = 0; break;
      case Call::extendedWrite: control = 0; [[fallthrough]];
      case Call::extendedRead: {
        ax = r.call == Call::extendedRead ? 0x4200 : 0x4300;
        // Packets are numbered apart from the entries, since only 42h and 43h use one. The second
        // lies at table offset 4608 + 16 = 4624, and its entry gets SI = 9010h.
        const std::size_t packet = packetOffset + packets++ * 16;
        table[packet] = 0x10;
        store16(table, packet + 2, r.count);
        store16(table, packet + 4, 0);
        store16(table, packet + 6, kDataSegment);
        // The 64-bit LBA goes in as two halves, low first. For 2^32 + 1008 they are 1008 and 1, so
        // a BIOS that dropped the upper half would find a valid sector.
        store32(table, packet + 8, static_cast<std::uint32_t>(r.lba));
        store32(table, packet + 12, static_cast<std::uint32_t>(r.lba >> 32));
        si = static_cast<std::uint16_t>(kPacketAddress + packet - packetOffset);
        break;
      }
    }
    // Eight words of two bytes make up the 16 bytes of an entry. Their order is a contract with
    // the probe, so a change here needs the same change in its assembly source.
    const std::uint16_t words[] = {ax, bx, cx, dx, si, 0, es, control};
    for (std::size_t w = 0; w < 8; ++w) store16(table, at + 2 * w, words[w]);
  }
  // The marker stands where the next entry would have its AX. No request can be taken for it,
  // because AH is never FFh in the calls built above.
  store16(table, requests.size() * kEntryBytes, kEndMarker);
  return image;
}

// Picks the "R " lines out of the debug output and ignores the rest, such as the closing END. Each
// holds eleven hexadecimal words: flags, AX to DX, three that are not used here, the data's low
// and high word, and the packet's count. A field missing from a short line reads as 0.
std::vector<Answer> parseAnswers(const std::string& output) {
  std::vector<Answer> answers;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("R ")) continue;
    std::istringstream fields(line.substr(2));
    std::uint32_t words[11] = {};
    for (std::uint32_t& word : words) fields >> std::hex >> word;
    Answer answer;
    answer.flags = static_cast<std::uint16_t>(words[0]);
    answer.ax = static_cast<std::uint16_t>(words[1]);
    answer.bx = static_cast<std::uint16_t>(words[2]);
    answer.cx = static_cast<std::uint16_t>(words[3]);
    answer.dx = static_cast<std::uint16_t>(words[4]);
    answer.data = words[8] | (words[9] << 16);
    answer.packetCount = static_cast<std::uint16_t>(words[10]);
    answers.push_back(answer);
  }
  return answers;
}

// A sparse image whose chosen sectors carry their LBA (tagged, so that a
// zero sector never passes for LBA 0), and sector 0 the given MBR bytes
// from its table on (the stamp stays in bytes 0-3).
void makeImage(const fs::path& path, std::uint64_t sectors, const std::vector<std::uint64_t>& stamped,
               std::span<const std::uint8_t> mbr = {}) {
  { std::ofstream create(path, std::ios::binary); }
  // Growing the empty file leaves a hole that reads as zeros, so even the 3 TB image takes up
  // little real space on a file system with sparse files.
  fs::resize_file(path, sectors * kSectorBytes);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  if (!mbr.empty()) {
    ASSERT_EQ(mbr.size(), kSectorBytes);
    ASSERT_EQ(::pwrite(fd, mbr.data() + kPartitionTableOffset, kSectorBytes - kPartitionTableOffset,
                       kPartitionTableOffset),
              static_cast<ssize_t>(kSectorBytes - kPartitionTableOffset));
  }
  std::uint8_t stamp[4];
  for (std::uint64_t lba : stamped) {
    // Writing past the end would make the file longer and so change the geometry under test; such
    // a stamp is dropped.
    if (lba >= sectors) continue;
    // LBA 1008 (3F0h), for example, is stamped 5A0003F0h, so a read that lands on the wrong sector
    // shows which one it hit.
    store32(stamp, 0, kStampTag ^ static_cast<std::uint32_t>(lba));
    ASSERT_EQ(::pwrite(fd, stamp, 4, static_cast<off_t>(lba * kSectorBytes)), 4);
  }
  ::close(fd);
}

// Our service, fed as the probe feeds the BIOS: one data buffer that reads
// fill and writes send.
class Replay {
 public:
  // The drives are opened once and kept for all requests, so what one request writes is there for
  // the next to read.
  explicit Replay(DriveConfig config) : map_(std::move(config), stderr), disk_(map_) {}

  Answer run(const Request& r) {
    Answer answer;
    // Spoils the start of the buffer before a read, so that a stamp left by the previous one
    // cannot pass for fresh data. Writes skip this because they send the buffer's contents.
    if (r.call == Call::read || r.call == Call::extendedRead) store32(data_, 0, 0xFFFFFFFF);
    switch (r.call) {
      case Call::read:
      case Call::write: {
        const ChsRequest request{r.drive, packChsCx(r.chs), r.chs.head, r.count};
        const DiskReply reply = r.call == Call::read ? disk_.readSectors(request, data_)
                                                     : disk_.writeSectors(request, data_);
        setStatus(answer, reply.carry(), static_cast<std::uint8_t>(reply.status), reply.sectorsDone);
        break;
      }
      case Call::parameters: {
        const auto reply = disk_.getParameters(r.drive);
        setStatus(answer, reply.carry(), static_cast<std::uint8_t>(reply.status), 0);
        // The packed registers are rebuilt as 08h returns them: the drive type in BX, and in DX
        // the highest head (DH) above the number of drives (DL).
        answer.bx = reply.floppyType;
        answer.cx = reply.cx;
        answer.dx = static_cast<std::uint16_t>((reply.dh << 8) | reply.driveCount);
        break;
      }
      case Call::extensions: {
        const auto reply = disk_.checkExtensions(r.drive, 0x55AA);
        setStatus(answer, reply.carry(), static_cast<std::uint8_t>(reply.status), 0);
        // On success 41h returns the version in AH instead of a status, so the AX that setStatus
        // made is replaced. On failure it must stay, for AH then holds the error.
        answer.ax = static_cast<std::uint16_t>(reply.carry() ? answer.ax : reply.version << 8);
        answer.bx = reply.bx;
        answer.cx = reply.cx;
        break;
      }
      case Call::extendedRead:
      case Call::extendedWrite: {
        const DiskReply reply = r.call == Call::extendedRead
                                    ? disk_.extendedRead(r.drive, r.lba, r.count, data_)
                                    : disk_.extendedWrite(r.drive, r.lba, r.count, data_);
        // AL is given as 0 because expectSameAnswer does not compare it for the packet calls.
        setStatus(answer, reply.carry(), static_cast<std::uint8_t>(reply.status), 0);
        break;
      }
    }
    // Taken after every call, whatever it did; only a successful read makes this value meaningful,
    // and only then is it compared.
    answer.data = load32(data_, 0);
    return answer;
  }

 private:
  static void setStatus(Answer& answer, bool carry, std::uint8_t status, std::uint8_t al) {
    answer.flags = carry ? 1 : 0;
    answer.ax = static_cast<std::uint16_t>((status << 8) | al);
  }

  // map_ must stay declared before disk_: members are built in this order, and disk_ is
  // constructed from map_.
  DriveMap map_;
  BiosDisk disk_;
  std::vector<std::uint8_t> data_ = std::vector<std::uint8_t>(kDataBytes);
};

// Names the request in a failure message. The int{...} conversions matter, as a stream would print
// an 8-bit value as a character.
std::string describe(const Request& r) {
  std::ostringstream text;
  static const char* const names[] = {"02h", "03h", "08h", "41h", "42h", "43h"};
  text << names[static_cast<int>(r.call)] << " drive " << std::hex << int{r.drive} << std::dec;
  if (r.call == Call::read || r.call == Call::write) {
    text << " C/H/S " << r.chs.cylinder << "/" << int{r.chs.head} << "/" << int{r.chs.sector}
         << " count " << int{r.count};
  } else if (r.call == Call::extendedRead || r.call == Call::extendedWrite) {
    text << " LBA " << r.lba << " count " << int{r.count};
  }
  return text.str();
}

// What callers read from each call must agree.
void expectSameAnswer(const Request& r, const Answer& bios, const Answer& ours) {
  const std::string what = describe(r);
  EXPECT_EQ(ours.carry(), bios.carry()) << what;
  EXPECT_EQ(ours.ah(), bios.ah()) << what;
  switch (r.call) {
    case Call::read:
      EXPECT_EQ(ours.al(), bios.al()) << what;
      if (!bios.carry()) {
        EXPECT_EQ(ours.data, bios.data) << what;
      }
      break;
    case Call::write:
      // After a failed transfer SeaBIOS's AL is no count of what was written
      // (0 for a run past the end, which it writes up to the end); ours is.
      if (!bios.carry() || bios.ah() == 0x01) {
        EXPECT_EQ(ours.al(), bios.al()) << what;
      }
      break;
    case Call::parameters:
      if (bios.carry()) break;
      EXPECT_EQ(ours.cx, bios.cx) << what;
      EXPECT_EQ(ours.dx, bios.dx) << what;
      // Only diskettes have a drive type, in BL; for hard disks BX is not compared at all.
      if (r.drive < 0x80) {
        EXPECT_EQ(ours.bx & 0xFF, bios.bx & 0xFF) << what;
      }
      break;
    case Call::extensions:
      if (bios.carry()) break;
      EXPECT_EQ(ours.bx, bios.bx) << what;
      // Bit 0 says that the packet calls 42h and 43h are supported. The other bits name optional
      // subsets and may differ.
      EXPECT_EQ(ours.cx & 1, bios.cx & 1) << what;
      break;
    case Call::extendedRead:
      if (!bios.carry()) {
        EXPECT_EQ(ours.data, bios.data) << what;
      }
      break;
    // Carry and AH are checked above; whether the data landed in the right place shows in the
    // comparison of the images at the end.
    case Call::extendedWrite:
      break;
  }
  // A packet SeaBIOS refuses keeps its count, as our INT 13h leaves it
  // (tests/boot/bios_services_test.cpp); Replay calls the service below the
  // packet, so this is SeaBIOS's side of that rule.
  const bool packetCall = r.call == Call::extendedRead || r.call == Call::extendedWrite;
  if (packetCall && bios.carry() && bios.ah() == 0x01) {
    EXPECT_EQ(bios.packetCount, r.count) << what;
  }
}

// One disk or diskette to compare on. The name becomes part of two file names in a shared
// directory, so it must be unique within a comparison, the diskette's included.
struct Target {
  std::string name;
  std::uint64_t sectors;
  std::vector<std::uint64_t> stamped;
  std::vector<std::uint8_t> mbr = {};  // 512 bytes, or none: a blank sector 0
};

// Builds each target twice, boots the probe on one set and replays the
// requests on the other; then compares every answer and the written images.
void compareWithSeaBios(const std::vector<Target>& hardDisks, const Target* floppy,
                        const std::vector<Request>& requests) {
  // A missing QEMU fails the test instead of skipping it, so the comparison cannot silently drop
  // out of a run.
  ASSERT_TRUE(qemuAvailable()) << "qemu-system-i386 is missing (scripts/setup.sh)";
  test::TempDir dir;
  const fs::path probe = dir / "probe.img";
  {
    const std::vector<std::uint8_t> image = probeImage(requests);
    std::ofstream(probe, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  QemuOptions options;
  // The probe comes first, as the disk to boot from, drive 80h. The targets follow in list order
  // from 81h, which is how the requests address them.
  options.hardDisks = {probe};
  options.deadline = 60s;
  DriveConfig ours;
  for (const Target& target : hardDisks) {
    makeImage(dir / ("bios-" + target.name), target.sectors, target.stamped, target.mbr);
    makeImage(dir / ("ours-" + target.name), target.sectors, target.stamped, target.mbr);
    options.hardDisks.push_back(dir / ("bios-" + target.name));
  }
  // Our HDD#1 is the probe disk too, so that numbers and drive counts agree.
  ours.hardDisks.push_back(DriveSpec{probe.string(), std::nullopt, false, {}});
  for (const Target& target : hardDisks) {
    ours.hardDisks.push_back(DriveSpec{(dir / ("ours-" + target.name)).string(), std::nullopt, false, {}});
  }
  if (floppy != nullptr) {
    makeImage(dir / ("bios-" + floppy->name), floppy->sectors, floppy->stamped);
    makeImage(dir / ("ours-" + floppy->name), floppy->sectors, floppy->stamped);
    options.floppy = dir / ("bios-" + floppy->name);
    ours.floppy = DriveSpec{(dir / ("ours-" + floppy->name)).string(), std::nullopt, false, {}};
  }

  std::string output;
  {
    // The inner scope ends the machine before its images are read back; the output is copied out
    // first because it is needed afterwards.
    QemuMachine machine(options);
    ASSERT_TRUE(machine.waitForDebugOutput("END\n", 30s)) << machine.debugOutput();
    output = machine.debugOutput();
  }
  const std::vector<Answer> bios = parseAnswers(output);
  // Answers are matched to requests by position alone, so a lost or extra line has to stop the
  // test before the loop indexes them.
  ASSERT_EQ(bios.size(), requests.size()) << output;

  // A single Replay takes the requests in the probe's order. Order is part of the test: a write
  // sends what the reads before it left in the buffer and changes what later reads find.
  Replay replay(ours);
  for (std::size_t index = 0; index < requests.size(); ++index) {
    expectSameAnswer(requests[index], bios[index], replay.run(requests[index]));
  }
  std::vector<const Target*> all;
  for (const Target& target : hardDisks) all.push_back(&target);
  if (floppy != nullptr) all.push_back(floppy);
  for (const Target* target : all) {
    // 65536 sectors are 32 MiB. A write to a larger target would be checked by its status only, so
    // new write requests belong on the small images.
    if (target->sectors > 65536) continue;  // the written images are the small ones
    std::ifstream a(dir / ("bios-" + target->name), std::ios::binary);
    std::ifstream b(dir / ("ours-" + target->name), std::ios::binary);
    const std::string bytesA{std::istreambuf_iterator<char>(a), {}};
    const std::string bytesB{std::istreambuf_iterator<char>(b), {}};
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of binary data, as
    // EXPECT_EQ would.
    EXPECT_TRUE(bytesA == bytesB) << target->name << " differs after the writes";
  }
}

constexpr std::uint64_t k16MiB = 32768;  // 31/16/63 reported, 32 cylinders by CHS
constexpr std::uint64_t kTiny = 20;       // one reported cylinder, far more than the image
constexpr std::uint64_t k1GiB = 2097152;  // 1023/32/63

TEST(BiosDiskSeaBios, SmallDisksAndADisketteAnswerAlike) {
  // The stamps sit where the requests below land. On the 16 MiB disk of 16 heads and 63 sectors,
  // 0/15/60 is 15 * 63 + 59 = 1004 and 2/3/4 is 2016 + 189 + 3 = 2208. On the 1 GiB disk, 500/17/5
  // is 500 * 2016 + 17 * 63 + 4 = 1009075.
  const std::vector<Target> disks = {
      {"16m.img", k16MiB, {0, 62, 63, 1008, 1004, 31247, 31248, 32255, 32256, 32767, 2208}},
      {"tiny.img", kTiny, {0, 18, 19}},
      {"1g.img", k1GiB, {0, 2015, 2016, 1009075, 2062367, 2062368, 2064383, 2097151}},
  };
  const Target floppy{"fd.img", kFloppySectors, {0, 17, 18, 2879}};
  // Order counts around the writes. The read of 0/1/1 loads the stamp of LBA 63, which the write
  // to 1/15/62 then puts at LBA 2014, its three sectors running on into cylinder 2; the read of
  // LBA 1008 likewise supplies the write to 32767. Drive 84h is one past the last disk, so it
  // stands for an absent drive. On the 20-sector image, three sectors from 0/0/19 start at LBA 18
  // and run one past the end.
  std::vector<Request> requests = {
      parameters(0x81), parameters(0x82), parameters(0x83), parameters(0x00),
      parameters(0x84), extensions(0x81), extensions(0x84), extensions(0x00),
      // 16 MiB: addressing, runs, the cylinder 08h keeps back, bad requests
      chsRead(0x81, 0, 0, 1), chsRead(0x81, 0, 0, 63), chsRead(0x81, 0, 1, 1),
      chsRead(0x81, 1, 0, 1), chsRead(0x81, 0, 15, 60, 100), chsRead(0x81, 30, 15, 63),
      chsRead(0x81, 31, 0, 1), chsRead(0x81, 31, 15, 63, 2), chsRead(0x81, 2, 3, 4, 128),
      chsRead(0x81, 0, 0, 0), chsRead(0x81, 0, 16, 1), chsRead(0x81, 32, 0, 1),
      chsRead(0x81, 1023, 0, 1), chsRead(0x81, 0, 0, 1, 0), chsRead(0x81, 0, 0, 1, 129),
      chsRead(0x84, 0, 0, 1), chsRead(0x01, 0, 0, 1),
      lbaRead(0x81, 0), lbaRead(0x81, 32256), lbaRead(0x81, 32767), lbaRead(0x81, 32768),
      lbaRead(0x81, 32767, 2), lbaRead(0x81, 0, 0), lbaRead(0x81, 32768, 0), lbaRead(0x81, 0, 129),
      lbaRead(0x84, 0), lbaRead(0x00, 0),
      // past the end by the upper half of the LBA alone
      lbaRead(0x81, (1ull << 32) + 1008), lbaRead(0x81, (1ull << 63) + 62),
      // writes: what lands where, and what is refused
      chsRead(0x81, 0, 1, 1), chsWrite(0x81, 1, 15, 62, 3), chsWrite(0x81, 31, 0, 1),
      chsWrite(0x81, 0, 0, 0), chsWrite(0x81, 32, 0, 1), chsWrite(0x81, 0, 0, 1, 0),
      lbaRead(0x81, 1008), lbaWrite(0x81, 32767), lbaWrite(0x81, 32768), lbaWrite(0x81, 32767, 2),
      lbaWrite(0x81, (1ull << 32) + 1008),
      // an image smaller than its geometry
      chsRead(0x82, 0, 0, 19), chsRead(0x82, 0, 0, 20), chsRead(0x82, 0, 0, 21),
      chsRead(0x82, 0, 0, 19, 3), chsRead(0x82, 0, 1, 1), chsWrite(0x82, 0, 0, 19, 3),
      chsWrite(0x82, 0, 0, 21), lbaRead(0x82, 19), lbaRead(0x82, 20), lbaRead(0x82, 19, 2),
      // 1 GiB: 32 heads, cylinder bits 8 and 9, and cylinder 1023
      chsRead(0x83, 0, 31, 63), chsRead(0x83, 1, 0, 1), chsRead(0x83, 500, 17, 5),
      chsRead(0x83, 1022, 31, 63), chsRead(0x83, 1023, 0, 1), chsRead(0x83, 1023, 31, 63),
      chsRead(0x83, 0, 32, 1), lbaRead(0x83, 2097151),
      // the diskette
      chsRead(0x00, 0, 0, 1), chsRead(0x00, 0, 0, 18), chsRead(0x00, 0, 1, 1),
      chsRead(0x00, 79, 1, 18), chsRead(0x00, 0, 0, 17, 3), chsRead(0x00, 0, 0, 19),
      chsRead(0x00, 0, 2, 1), chsRead(0x00, 80, 0, 1), chsRead(0x00, 0, 0, 1, 0),
      chsRead(0x00, 0, 0, 18), chsWrite(0x00, 0, 0, 2), chsWrite(0x00, 0, 0, 19),
  };
  compareWithSeaBios(disks, &floppy, requests);
}

TEST(BiosDiskSeaBios, TranslatedGeometriesOfLargerDisksAnswerAlike) {
  constexpr std::uint64_t kLarge = 1088 * 1008;   // the first size with 32 heads
  constexpr std::uint64_t kLba = 8256 * 1008;     // the first with 255 heads
  constexpr std::uint64_t k5GB = 9765625;
  // Each disk has a stamp on its last sector within reach of CHS. For 5g.img, 9765625 / (255 * 63)
  // gives 607 whole cylinders, so 606/254/63 is LBA 9751454, and the sectors from 9751455 on can
  // be reached by LBA only.
  const std::vector<Target> disks = {
      {"large.img", kLarge, {0, 2016, 543 * 2016 + 2015, 1096703}},
      {"lba.img", kLba, {0, 16065, 517 * 16065 + 16064}},
      {"5g.img", k5GB, {0, 16064, 16065, 4825806, 9751454, 9751455, 9765624}},
  };
  // Each disk is read at the start of cylinder 1, which shows the sectors per cylinder, then at
  // its last CHS address and one cylinder beyond, such as 543/31/63 and 544/0/1 on the first.
  const std::vector<Request> requests = {
      parameters(0x81), parameters(0x82), parameters(0x83), extensions(0x83),
      chsRead(0x81, 1, 0, 1), chsRead(0x81, 543, 31, 63), chsRead(0x81, 544, 0, 1),
      lbaRead(0x81, 1096703),
      chsRead(0x82, 1, 0, 1), chsRead(0x82, 517, 254, 63), chsRead(0x82, 518, 0, 1),
      chsRead(0x83, 0, 254, 63), chsRead(0x83, 1, 0, 1), chsRead(0x83, 300, 100, 7),
      chsRead(0x83, 606, 254, 63), chsRead(0x83, 607, 0, 1), lbaRead(0x83, 9765624),
      lbaRead(0x83, 9765625),
  };
  compareWithSeaBios(disks, nullptr, requests);
}

TEST(BiosDiskSeaBios, HugeDisksAndA288MDisketteAnswerAlike) {
  constexpr std::uint64_t kPastCylinders = 1025 * 1008;  // too many cylinders, no translation
  // 2^28 sectors, so the last LBA is the highest that 28 bits can hold.
  constexpr std::uint64_t k128GiB = 268435456;
  // More than 2^32 sectors, so that LBAs needing a 33rd bit exist on the disk and must be
  // readable.
  constexpr std::uint64_t k3TB = 5859375000;
  // On 128g.img, 1023/254/63 is the last address CHS can express, and LBA 1024 * 16065 the first
  // sector beyond it.
  const std::vector<Target> disks = {
      {"past.img", kPastCylinders, {0, 1023 * 1008, 1024 * 1008 - 1, kPastCylinders - 1}},
      {"128g.img", k128GiB, {0, 1023 * 16065 + 16064, 1024 * 16065, k128GiB - 1}},
      {"3t.img", k3TB, {0, 16065, 1ull << 32, k3TB - 1}},
  };
  // 80 cylinders of 2 heads and 36 sectors. LBAs 35 and 36 lie on either side of the change from
  // head 0 to head 1.
  const Target floppy{"fd288.img", 5760, {0, 35, 36, 5759}};
  const std::vector<Request> requests = {
      parameters(0x81), parameters(0x82), parameters(0x83), parameters(0x00),
      chsRead(0x81, 1023, 0, 1), chsRead(0x81, 1023, 15, 63), lbaRead(0x81, kPastCylinders - 1),
      chsRead(0x82, 1023, 254, 63), lbaRead(0x82, 1024 * 16065), lbaRead(0x82, k128GiB - 1),
      lbaRead(0x82, k128GiB), chsRead(0x83, 1, 0, 1), lbaRead(0x83, 1ull << 32),
      lbaRead(0x83, k3TB - 1), lbaRead(0x83, k3TB),
      chsRead(0x00, 0, 0, 36), chsRead(0x00, 0, 1, 1), chsRead(0x00, 79, 1, 36),
      chsRead(0x00, 0, 0, 37),
  };
  compareWithSeaBios(disks, &floppy, requests);
}

// QEMU takes a geometry from the first usable entry's end C/H/S: our rule
// must give the same answer to 08h and the same reach by CHS on each kind
// (few heads as recorded, 255 heads "large" and "lba", the one-cylinder
// wrap, skipped entries, no signature).
TEST(BiosDiskSeaBios, ImagesWithATableAnswerAlike) {
  using test::EntryEnd;
  // Each entry gives its end head, then its end sector. Heads count from 0, so {3, 17} means 4
  // heads of 17 sectors.
  auto table = [](std::initializer_list<EntryEnd> entries, bool signature = true) {
    return test::mbrWithEntryEnds(std::vector<EntryEnd>(entries), signature);
  };
  // With 4 * 17 = 68 sectors a cylinder, 16 MiB holds 481, and 480/3/17 is LBA 32707. An end of
  // {254, 63} on 1 GiB leads to 64 heads: 4032 sectors a cylinder and 520 cylinders. The 20
  // sectors of the last image are exactly one cylinder of 4 * 5.
  compareWithSeaBios(
      {{"few-heads.img", k16MiB, {68, 32707, 32767}, table({{3, 17}})},
       {"large.img", k1GiB, {4032, 2096639}, table({{254, 63}})},
       {"one-cylinder.img", kTiny, {19}, table({{3, 5, 10}})}},
      nullptr,
      {parameters(0x81), parameters(0x82), parameters(0x83),
       chsRead(0x81, 1, 0, 1), chsRead(0x81, 480, 3, 17), chsRead(0x81, 481, 0, 1),
       chsRead(0x81, 0, 4, 1), chsRead(0x81, 0, 0, 18),
       chsRead(0x82, 1, 0, 1), chsRead(0x82, 519, 63, 63), chsRead(0x82, 520, 0, 1),
       chsRead(0x82, 0, 64, 1),
       chsRead(0x83, 0, 3, 5), chsRead(0x83, 1, 0, 1), chsRead(0x83, 0, 0, 6)});
  // 1033200 sectors with this table get 32 heads and 512 cylinders, where the same size with a
  // blank sector 0 keeps 16 heads. 8300000 sectors get 128 heads, with CHS ending at 1024 * 8064 -
  // 1 = 8257535. In the last image the entry ending on head 0 is passed over and {7, 32} gives 256
  // sectors a cylinder.
  compareWithSeaBios(
      {{"large-window.img", 1033200, {2016, 1032191}, table({{254, 63}})},
       {"lba.img", 8300000, {8064, 8257535}, table({{254, 63}})},
       {"second-entry.img", k16MiB, {256, 32767}, table({{0, 63}, {7, 32}})}},
      nullptr,
      {parameters(0x81), parameters(0x82), parameters(0x83),
       chsRead(0x81, 1, 0, 1), chsRead(0x81, 511, 31, 63), chsRead(0x81, 512, 0, 1),
       chsRead(0x82, 1, 0, 1), chsRead(0x82, 1023, 127, 63), chsRead(0x82, 0, 128, 1),
       chsRead(0x83, 1, 0, 1), chsRead(0x83, 127, 7, 32), chsRead(0x83, 0, 8, 1)});
  // Without the signature the table is ignored: 1/0/1 is LBA 1008, as on a blank disk, not 8 * 32
  // = 256. The two-head image divides into 16383 cylinders of 2 sectors, of which CHS reaches
  // 1024, up to LBA 2047.
  compareWithSeaBios(
      {{"16-heads.img", k1GiB, {1008, 1032191}, table({{15, 63}})},
       {"unsigned.img", k16MiB, {1008, 32255}, table({{7, 32}}, false)},
       {"two-heads.img", 32766, {2, 2047}, table({{1, 1}})}},
      nullptr,
      {parameters(0x81), parameters(0x82), parameters(0x83),
       chsRead(0x81, 1, 0, 1), chsRead(0x81, 1023, 15, 63), chsRead(0x81, 0, 16, 1),
       chsRead(0x82, 1, 0, 1), chsRead(0x82, 31, 15, 63),
       chsRead(0x83, 1, 0, 1), chsRead(0x83, 1023, 1, 1), chsRead(0x83, 0, 0, 2),
       chsRead(0x83, 0, 2, 1)});
}

// The table sfdisk writes on an image of this size.
std::vector<std::uint8_t> sfdiskMbr(const fs::path& scratch, std::uint64_t sectors) {
  test::DiskImage image(scratch, sectors);
  test::partitionWithSfdisk(image.path(), "label: dos\nstart=2048, type=6\n");
  return image.readSector(0);
}

// The images users make: sfdisk ends the partition of 16 MiB on head 10,
// sector 8 (11 heads of 8 sectors to QEMU), of 64 and 256 MiB on heads
// above 16 (by size, "large").
TEST(BiosDiskSeaBios, ImagesPartitionedBySfdiskAnswerAlike) {
  test::TempDir scratch;
  // At 11 * 8 = 88 sectors a cylinder, 371/10/8 is LBA 371 * 88 + 87 = 32735. The other two come
  // out at 16 heads of 63 sectors, with 130 and 520 cylinders.
  compareWithSeaBios(
      {{"sfdisk16.img", k16MiB, {87, 32735}, sfdiskMbr(scratch / "16.img", k16MiB)},
       {"sfdisk64.img", 131072, {1008, 131039}, sfdiskMbr(scratch / "64.img", 131072)},
       {"sfdisk256.img", 524288, {1008, 524159}, sfdiskMbr(scratch / "256.img", 524288)}},
      nullptr,
      {parameters(0x81), parameters(0x82), parameters(0x83),
       chsRead(0x81, 0, 10, 8), chsRead(0x81, 371, 10, 8), chsRead(0x81, 0, 11, 1),
       chsRead(0x81, 0, 0, 9),
       chsRead(0x82, 1, 0, 1), chsRead(0x82, 129, 15, 63), chsRead(0x82, 130, 0, 1),
       chsRead(0x83, 1, 0, 1), chsRead(0x83, 519, 15, 63), chsRead(0x83, 520, 0, 1)});
}

}  // namespace
}  // namespace kavrex::qemu

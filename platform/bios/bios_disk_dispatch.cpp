// INT 13h: unpacks the registers, the buffers in emulated memory and the disk
// address packet, calls BiosDisk and packs its reply (CF, AH, AL, BX, CX, DX).

#include <array>
#include <optional>

#include "common/bios_disk_calls.hpp"
#include "common/bytes.hpp"
#include "common/chs.hpp"
#include "platform/bios/bios_disk.hpp"
#include "platform/bios/bios_disk_dispatch.hpp"

namespace kavrex::platform {

namespace {

// The disk address packet at DS:SI; a shorter one than kPacketBytes is refused.
struct DiskAddressPacket {
  std::uint8_t sizeBytes = 0;
  std::uint16_t count = 0;
  std::uint16_t bufferOffset = 0;
  std::uint16_t bufferSegment = 0;
  std::uint64_t lba = 0;
};

// Reads the packet byte by byte so a packet at the end of memory wraps as
// the CPU's own accesses do.
DiskAddressPacket loadPacket(std::span<const std::uint8_t> memory, std::uint32_t at) {
  std::array<std::uint8_t, kPacketBytes> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = memory[(at + i) & (kMemoryBytes - 1)];
  DiskAddressPacket packet;
  packet.sizeBytes = bytes[kPacketSizeOffset];
  packet.count = load16(bytes, kPacketCountOffset);
  packet.bufferOffset = load16(bytes, kPacketBufferOffsetOffset);
  packet.bufferSegment = load16(bytes, kPacketBufferSegmentOffset);
  packet.lba = load32(bytes, kPacketLbaOffset) |
               (static_cast<std::uint64_t>(load32(bytes, kPacketLbaOffset + 4)) << 32);
  return packet;
}

void storePacketCount(std::span<std::uint8_t> memory, std::uint32_t at, std::uint16_t count) {
  memory[(at + kPacketCountOffset) & (kMemoryBytes - 1)] = lowByte(count);
  memory[(at + kPacketCountOffset + 1) & (kMemoryBytes - 1)] = highByte(count);
}

// The buffer of a transfer in emulated memory; nothing when it would run
// past the end of memory: the emulated PC has no memory at 1 MiB and above,
// and a transfer must not wrap around onto the interrupt vectors.
std::optional<std::span<std::uint8_t>> transferBuffer(std::span<std::uint8_t> memory,
                                                      std::uint16_t segment, std::uint16_t offset,
                                                      std::uint32_t sectors) {
  const std::uint32_t start = (static_cast<std::uint32_t>(segment) << 4) + offset;
  const std::uint64_t bytes = static_cast<std::uint64_t>(sectors) * kSectorBytes;
  if (start + bytes > memory.size()) return std::nullopt;
  return memory.subspan(start, static_cast<std::size_t>(bytes));
}

// Every reply leaves through here: AH = status, carry set unless success.
void setStatus(Registers& r, DiskStatus status) {
  setHighByte(r.ax, static_cast<std::uint8_t>(status));
  setFlag(r, kCarryFlag, status != DiskStatus::success);
}

ChsRequest chsRequest(const Registers& r) {
  return ChsRequest{.drive = lowByte(r.dx), .cx = r.cx, .dh = highByte(r.dx), .count = lowByte(r.ax)};
}

// The sector a CHS read starts at, by the drive's geometry (LBA 0 for a drive
// that is absent).
BootSectorLoad chsSource(BiosDisk& disk, const ChsRequest& request) {
  const Drive* drive = disk.drives().find(request.drive);
  if (drive == nullptr) return BootSectorLoad{request.drive, 0};
  const Chs chs = unpackChsRegisters(request.cx, request.dh);
  return BootSectorLoad{request.drive, lbaOfChs(chs, drive->geometry.heads, drive->geometry.sectorsPerTrack)};
}

void readOrWriteChs(Machine& machine, Registers& r, BiosDisk& disk, bool write) {
  const ChsRequest request = chsRequest(r);
  if (!write) machine.noteDiskRead(linearAddress(r.es, r.bx), chsSource(disk, request));
  auto buffer = transferBuffer(machine.memory(), r.es, r.bx, request.count);
  if (!buffer) {
    setLowByte(r.ax, 0);
    setStatus(r, DiskStatus::dmaBoundary);
    return;
  }
  const DiskReply reply = write ? disk.writeSectors(request, *buffer) : disk.readSectors(request, *buffer);
  setLowByte(r.ax, reply.sectorsDone);
  setStatus(r, reply.status);
}

void getParameters(Registers& r, BiosDisk& disk) {
  const std::uint8_t drive = lowByte(r.dx);
  const DriveParameters reply = disk.getParameters(drive);
  r.cx = reply.cx;  // 0 after a failure: SeaBIOS clears CX then
  if (!reply.carry()) {
    r.dx = makeWord(reply.dh, reply.driveCount);
    setLowByte(r.ax, 0);
    if (drive < kFirstHardDisk) setLowByte(r.bx, reply.floppyType);
  }
  setStatus(r, reply.status);
}

void checkExtensions(Registers& r, BiosDisk& disk) {
  const ExtensionsReply reply = disk.checkExtensions(lowByte(r.dx), r.bx);
  setStatus(r, reply.status);
  if (reply.carry()) return;
  r.bx = reply.bx;
  r.cx = reply.cx;
  setHighByte(r.ax, reply.version);
}

void extendedTransfer(Machine& machine, Registers& r, BiosDisk& disk, bool write) {
  const std::uint32_t packetAt = linearAddress(r.ds, r.si);
  const DiskAddressPacket packet = loadPacket(machine.memory(), packetAt);
  if (packet.sizeBytes < kPacketBytes) {
    setStatus(r, DiskStatus::invalidFunction);
    return;
  }
  if (!write) {
    machine.noteDiskRead(linearAddress(packet.bufferSegment, packet.bufferOffset),
                         BootSectorLoad{lowByte(r.dx), packet.lba});
  }
  auto buffer = transferBuffer(machine.memory(), packet.bufferSegment, packet.bufferOffset, packet.count);
  if (!buffer) {
    storePacketCount(machine.memory(), packetAt, 0);
    setStatus(r, DiskStatus::dmaBoundary);
    return;
  }
  const std::uint8_t drive = lowByte(r.dx);
  const DiskReply reply =
      write ? disk.extendedWrite(drive, packet.lba, packet.count, *buffer, lowByte(r.ax))
            : disk.extendedRead(drive, packet.lba, packet.count, *buffer);
  // A failed transfer tells in the packet how many blocks it moved; a
  // request refused before any transfer (01h: no such drive, a start past
  // the end) leaves the packet as it was, as SeaBIOS does.
  if (reply.carry() && reply.status != DiskStatus::invalidFunction) {
    storePacketCount(machine.memory(), packetAt, reply.sectorsDone);
  }
  setStatus(r, reply.status);
}

}  // namespace

void serviceDisk(Machine& machine, BiosDisk& disk, BiosCallLog& log) {
  const Registers in = machine.registers();
  Registers r = in;
  switch (highByte(in.ax)) {
    case kDiskRead: readOrWriteChs(machine, r, disk, false); break;
    case kDiskWrite: readOrWriteChs(machine, r, disk, true); break;
    case kDiskParameters: getParameters(r, disk); break;
    case kDiskExtensionsCheck: checkExtensions(r, disk); break;
    case kDiskExtendedRead: extendedTransfer(machine, r, disk, false); break;
    case kDiskExtendedWrite: extendedTransfer(machine, r, disk, true); break;
    default: setStatus(r, DiskStatus::invalidFunction); break;
  }
  machine.setRegisters(r);
  log.record({kDiskInterrupt, in, r});
}

std::uint8_t readBootSector(BiosDisk& disk, std::uint8_t drive, std::span<std::uint8_t> sector) {
  const ChsRequest request{.drive = drive, .cx = packChsCx(Chs{}), .dh = 0, .count = 1};
  return static_cast<std::uint8_t>(disk.readSectors(request, sector).status);
}

}  // namespace kavrex::platform

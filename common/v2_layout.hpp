#pragma once
// Every fixed address of the V2 segment, for the tool and for the boot code.
//
// This header is the one list: the build turns each line of the form
//   inline constexpr std::uint16_t NAME = 0xHHHH;
// into `at_NAME equ 0xHHHH` of v2_layout.inc (see cmake/NasmConstants.cmake),
// which the V2 assembly includes and places its labels by; a line that
// begins `inline constexpr` in any other form fails the build. Values for
// C++ only are `constexpr`; those marked "nasm" go to shared_layout.inc.
//
// Offsets are offsets in the V2 segment: segment 0 at boot, the tool's own
// copy of the segment when it calls the entries. The boot code runs at the
// same offsets in both cases.

#include <cstdint>

namespace kavrex::v2 {

// Entry table: far calls from the tool, and the variables they pass through.
inline constexpr std::uint16_t getCodeSegment = 0x0000;
inline constexpr std::uint16_t getDataSegment = 0x0003;
inline constexpr std::uint16_t runMenuTest = 0x0006;
inline constexpr std::uint16_t scanDriveEntry = 0x0031;
inline constexpr std::uint16_t ScanDriveNo = 0x0083;
inline constexpr std::uint16_t ScanOverflow = 0x0084;
inline constexpr std::uint16_t readSectorEntry = 0x0085;
inline constexpr std::uint16_t ReadResult = 0x00A3;
inline constexpr std::uint16_t writeSectorEntry = 0x00A5;
inline constexpr std::uint16_t WriteResult = 0x00C3;
inline constexpr std::uint16_t updateChecksumEntry = 0x00C5;
inline constexpr std::uint16_t EntryTableEnd = 0x00DB;  // zero from here to MbrSector

// The MBR sector image; at boot the stage runs here after its move.
inline constexpr std::uint16_t MbrSector = 0x0600;
inline constexpr std::uint16_t ipl2IdText = 0x06CB;
inline constexpr std::uint16_t ipl2IdPad = 0x06D2;
inline constexpr std::uint16_t iplDrive = 0x06D3;
inline constexpr std::uint16_t extraSectorCount = 0x06D4;
inline constexpr std::uint16_t checksumErrorMessage = 0x06D5;
inline constexpr std::uint16_t notFoundMessage = 0x0725;
inline constexpr std::uint16_t iplChecksumOf = 0x0742;       // SI, CX -> AX
inline constexpr std::uint16_t putString = 0x0775;
inline constexpr std::uint16_t MbrStageEnd = 0x0794;  // the disk's own bytes from here
inline constexpr std::uint16_t PartitionTable = 0x07BE;
inline constexpr std::uint16_t BootSignature = 0x07FE;

// The option sector, first of the thirteen extraMBR sectors.
inline constexpr std::uint16_t OptionSector = 0x0800;
inline constexpr std::uint16_t signatureFiller = 0x080A;
inline constexpr std::uint16_t OptionBytes = 0x0810;
inline constexpr std::uint16_t prevDrive = 0x0810;
inline constexpr std::uint16_t prevIndex = 0x0811;
inline constexpr std::uint16_t menuDisplay = 0x0812;
inline constexpr std::uint16_t autoBootSeconds = 0x0813;
inline constexpr std::uint16_t autoBootChoice = 0x0814;
inline constexpr std::uint16_t hideScope = 0x0815;
inline constexpr std::uint16_t int13Extension = 0x0816;
inline constexpr std::uint16_t oneActiveRule = 0x0817;
inline constexpr std::uint16_t patchWin98 = 0x0818;
inline constexpr std::uint16_t patchDos = 0x0819;
inline constexpr std::uint16_t patchNtfs = 0x081A;
inline constexpr std::uint16_t hideNtfs = 0x081B;
inline constexpr std::uint16_t OptionBytesEnd = 0x081C;
inline constexpr std::uint16_t optionReserved = 0x0820;
inline constexpr std::uint16_t reservedFiller = 0x0821;
inline constexpr std::uint16_t HidePairTable = 0x0830;
inline constexpr std::uint16_t iplChecksum = 0x0840;
inline constexpr std::uint16_t ChecksumStart = 0x0842;  // first checksummed byte
inline constexpr std::uint16_t menuEntry = 0x0850;      // where the stage jumps
inline constexpr std::uint16_t SecondExtraSector = 0x0A00;
inline constexpr std::uint16_t SecondExtraSectorEnd = 0x0C00;

// Run-time variables: none of them below here, so that an option save
// writes and compares no run-time state.
inline constexpr std::uint16_t UnderDos = 0x0FF8;
inline constexpr std::uint16_t walkMode = 0x0FF9;
inline constexpr std::uint16_t selDisk = 0x0FFA;
inline constexpr std::uint16_t selIndex = 0x0FFB;
inline constexpr std::uint16_t selRecord = 0x0FFC;
inline constexpr std::uint16_t selEntry = 0x0FFE;
inline constexpr std::uint16_t seekTarget = 0x1001;
inline constexpr std::uint16_t editCellPos = 0x1003;
inline constexpr std::uint16_t scrollDisk = 0x1007;
inline constexpr std::uint16_t scrollRow = 0x1008;
inline constexpr std::uint16_t pairCursor = 0x10A8;
inline constexpr std::uint16_t optionRow = 0x12A9;
inline constexpr std::uint16_t OptionTable = 0x12AB;  // nine 14-byte OptionRow records
inline constexpr std::uint16_t savedInt13 = 0x1329;
inline constexpr std::uint16_t OptionsChanged = 0x1774;
inline constexpr std::uint16_t DiskAddressPacket = 0x1920;
inline constexpr std::uint16_t SlotLimit = 0x219C;
inline constexpr std::uint16_t SlotOverflow = 0x219E;
inline constexpr std::uint16_t ChecksumEnd = 0x21D6;  // one past the last checksummed byte
inline constexpr std::uint16_t ExtraImageEnd = 0x21E0;
inline constexpr std::uint16_t ExtraSectorsEnd = 0x2200;  // the thirteen sectors as loaded

// Behind the image: the slot list and the descriptor the tool fills in.
inline constexpr std::uint16_t SlotList = 0x21E0;
inline constexpr std::uint16_t SlotData = 0x21F0;  // sector image of the first slot
inline constexpr std::uint16_t ImageDescriptor = 0x5990;
inline constexpr std::uint16_t SegmentEnd = 0x5996;

// Boot-time memory outside the image (segment 0).
inline constexpr std::uint16_t BootScratch = 0x7BF0;
inline constexpr std::uint16_t BootSector = 0x7C00;
// Where the boot-sector buffer (BootScratch and the sector) is kept while a
// boot attempt or the option save's check read uses it: above the slot
// list's reach, below the stack.
inline constexpr std::uint16_t BootBufferKeep = 0xF240;
inline constexpr std::uint16_t StackTopStage = 0xFFE0;
inline constexpr std::uint16_t StackTopMenu = 0xFFF0;  // the stage's fallback keeps StackTopStage

// Derived sizes, for checks on both sides.
constexpr std::uint16_t kSegmentBytes = SegmentEnd;
constexpr std::uint16_t kMbrStageBytes = MbrStageEnd - MbrSector;
constexpr std::uint16_t kChecksumRangeBytes = ChecksumEnd - ChecksumStart;
constexpr std::uint16_t kExtraImageBytes = ExtraImageEnd - OptionSector;
constexpr std::uint16_t kExtraSectors = (ExtraSectorsEnd - OptionSector) / 512;
inline constexpr std::uint16_t kOptionRowBytes = 14;  // nasm OPTION_ROW_BYTES
inline constexpr std::uint16_t kOptionRows = 9;  // nasm OPTION_ROWS
constexpr std::uint16_t kSlotBytes = 528;

static_assert(kSegmentBytes == 0x5996);
static_assert(kMbrStageBytes == 404);
static_assert(kChecksumRangeBytes == 6548);
static_assert(kExtraSectors == 13 && ExtraSectorsEnd % 512 == 0);
static_assert(OptionTable + kOptionRows * kOptionRowBytes == savedInt13);
static_assert(UnderDos >= SecondExtraSectorEnd);

}  // namespace kavrex::v2

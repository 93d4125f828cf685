#pragma once
// What each fuzz target does with one input, kept apart from libFuzzer's
// entry so that the normal build replays the seeds and every input that
// once failed (tests/unit/fuzz_inputs_test.cpp). Each one runs the tool's
// own code as a run of kavrex would, with every message going nowhere; a
// fault shows as a crash, a hang or a sanitizer's report.

#include <cstdint>
#include <span>

namespace kavrex::fuzz {

// view, viewall, dump or tohdd of a file argument whose bytes are the input:
// the file check, then the backup-file reader or the MBR image. tohdd
// restores it to a blank 16 MiB disk in memory, yes to every question.
//   byte 0: the command (modulo 4: view, viewall, dump, tohdd); the rest:
//   the file.
void runFileView(std::span<const std::uint8_t> input);

// The platform options and the tool's argument scan over words of the
// input, split at NUL bytes (at most 32). Nothing is opened.
void runArgumentScan(std::span<const std::uint8_t> input);

// view, viewall or dump of HDD#1, a sparse disk whose sectors the input
// sets: the V2 block's scan in the PC, then the tool's displays.
//   byte 0: bits 0-1 the size (16 MiB, 256 MiB, 8 GiB, 2 TiB), bit 2 no
//           INT 13h extensions, bits 3-4 the command (view, viewall, dump,
//           view);
//   then sector 0 (512 bytes, short: zero-filled);
//   then any number of sectors, each a 32-bit little-endian LBA (taken
//   modulo the size) and 512 bytes.
void runDiskScan(std::span<const std::uint8_t> input);

}  // namespace kavrex::fuzz

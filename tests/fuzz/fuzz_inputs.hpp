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

// A key script on standard input (the words of --boot and quorvane2: key
// names, hold shift, release shift, wait SECONDS) driving the V2 menu on a
// 16 MiB HDD#1 in memory with two primaries and two logicals.
//   byte 0: bit 0 clear: quorvane2; set: --boot, V2 installed on the disk;
//   the rest: the script.
void runKeyScript(std::span<const std::uint8_t> input);

// tohdd of a backup file to HDD#1, a sparse disk whose sectors the input
// sets, answering each question by its text: yes to " ready ? ", the class
// questions by the bits below, no to " sure ? " and any other, so that every
// check runs and nothing is written.
//   byte 0: bits 0-1 the size (as runDiskScan), bit 2 no INT 13h
//           extensions, bits 3-6 yes to " restore MBR ? ", " restore
//           extension partition tables ? ", " restore extraMBR sectors ? ",
//           " restore other sectors ? ";
//   byte 1: how many disk sectors follow (modulo 16);
//   then each: a 32-bit little-endian LBA (modulo the size) and 512 bytes;
//   the rest: the backup file.
void runTohdd(std::span<const std::uint8_t> input);

}  // namespace kavrex::fuzz

#pragma once
// Helpers of the display tests: the fixture files the displays read (MBR
// sectors, backup files) and the run of a display of one such file;
// console streams are held in memory by CapturedStream.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/partition_entry.hpp"
#include "common/sector_record.hpp"
#include "tests/support/captured_stream.hpp"
#include "tests/support/command_run.hpp"
#include "tests/support/temp_dir.hpp"
#include "tool/cli/command_table.hpp"
#include "tool/run/run_settings.hpp"

namespace kavrex::test {

using Sector = std::array<std::uint8_t, kSectorBytes>;

// A table sector with the signature and up to four entries.
inline Sector tableSector(std::span<const PartitionEntry> entries) {
  Sector sector{};
  for (std::size_t i = 0; i < entries.size(); ++i) storePartitionEntry(sector, i, entries[i]);
  storeBootSignature(sector);
  return sector;
}

inline PartitionEntry entry(std::uint8_t type, std::uint32_t startLba, std::uint32_t sizeSectors,
                            Chs start = Chs{0, 0, 0}, Chs end = Chs{0, 0, 0},
                            std::uint8_t bootFlag = 0) {
  PartitionEntry e;
  e.bootFlag = bootFlag;
  e.start = start;
  e.type = type;
  e.end = end;
  e.startLba = startLba;
  e.sizeSectors = sizeSectors;
  return e;
}

inline SectorRecordBytes record(std::uint8_t kind, Chs chs, std::uint32_t lba,
                                std::span<const std::uint8_t> sector,
                                std::uint8_t drive = 0x80) {
  SectorRecordBytes bytes{};
  SectorRecordHeader header;
  header.kind = kind;
  header.chs = chs;
  header.drive = drive;
  header.lba = lba;
  storeRecordHeader(bytes, header);
  std::copy(sector.begin(), sector.end(), bytes.begin() + kRecordDataOffset);
  return bytes;
}

inline void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

// "trowa200 " and its zero, then zeros: a backup file's header.
inline std::vector<std::uint8_t> backupHeaderBytes() {
  std::vector<std::uint8_t> header(32, 0);
  const char signature[] = "trowa200 ";
  std::copy(signature, signature + 9, header.begin());
  return header;
}

// A backup file's bytes: the header, then the records.
inline std::vector<std::uint8_t> backupFileBytes(std::span<const SectorRecordBytes> records) {
  std::vector<std::uint8_t> bytes = backupHeaderBytes();
  for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

// The settings the driver leaves in `run` for `command` of `file` with V1
// or V2.
inline void setFileCommand(CommandRun& run, const tool::CommandRow* command,
                           const std::filesystem::path& file, tool::IplType type) {
  run.ctx.settings.command = command;
  run.ctx.settings.fileName = file.string();
  run.ctx.settings.iplType = type;
}

// The file forms' tests: the files in the test's temporary folder, and the
// run that displays one of them.
class DisplayFileTest : public ::testing::Test {
 protected:
  std::filesystem::path writeBackup(const std::string& name,
                                    const std::vector<SectorRecordBytes>& records) const {
    const auto path = dir / name;
    writeFile(path, backupFileBytes(records));
    return path;
  }

  TempDir dir;
  CommandRun run;
};

}  // namespace kavrex::test

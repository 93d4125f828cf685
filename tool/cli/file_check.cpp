/*
 * Works out from a file's length and first bytes what it holds, and lets that set the iplType a
 * command runs with. The check opens the file, classes it, stores the open handle in
 * settings.argumentFile and turns the kind into success or a printed refusal. The scan must have
 * set settings.command first, since its row says whether the check applies.
 */
#include "tool/cli/file_check.hpp"

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/backup_format.hpp"
#include "common/chs.hpp"
#include "tool/cli/command_table.hpp"
#include "tool/disk/stdio_file.hpp"

namespace kavrex::tool {

namespace {

// -1 when the length cannot be found.
off_t fileLengthBytes(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return ftello(file);
}

FileKind kindOfOpenFile(std::FILE* file) {
  off_t lengthBytes = fileLengthBytes(file);
  if (lengthBytes < 0) return FileKind::neither;
  // Length alone decides here: a file of exactly kSectorBytes is an mbrImage whatever its bytes,
  // and its header is not read.
  if (lengthBytes == off_t{kSectorBytes}) return FileKind::mbrImage;
  std::array<std::uint8_t, kBackupHeaderBytes> header{};
  std::size_t headerRead = 0;
  // Measuring left the position at the end, so without this seek fread would get nothing. If the
  // seek fails, headerRead stays 0 and the tests below see an empty header.
  if (fseeko(file, 0, SEEK_SET) == 0) {
    headerRead = std::fread(header.data(), 1, header.size(), file);
  }
  const std::span<const std::uint8_t> headerBytes(header.data(), headerRead);
  const auto length = static_cast<std::uint64_t>(lengthBytes);
  if (isBackupFile(headerBytes, length)) return FileKind::backupFile;
  if (isTornBackupFile(headerBytes, length)) return FileKind::tornBackupFile;
  return FileKind::neither;
}

}  // namespace

FileExamination examineFile(const std::string& fileName) {
  auto file = std::make_shared<StdioFile>(fileName, "rb");
  if (!file->isOpen()) return FileExamination{FileKind::cannotOpen, file->openFailure(), nullptr};
  return FileExamination{kindOfOpenFile(file->get()), {}, file};
}

bool fileCheckApplies(const RunSettings& settings) {
  return settings.command != nullptr && settings.command->checksFile &&
         settings.fileName.has_value();
}

Result checkFileArgument(RunSettings& settings, std::FILE* out, std::FILE* err) {
  if (!fileCheckApplies(settings)) return Result::success();
  const std::string& fileName = *settings.fileName;
  FileExamination examination = examineFile(fileName);
  settings.argumentFile = examination.file;
  switch (examination.kind) {
    case FileKind::mbrImage:
      settings.iplType = IplType::v1;
      return Result::success();
    case FileKind::tornBackupFile:
      // Leaves the switch for the refusal below: a torn backup is refused for view, while tohdd
      // goes on as v2.
      if (!settings.command->takesTornBackup) break;
      settings.iplType = IplType::v2;
      return Result::success();
    case FileKind::backupFile:
      settings.iplType = IplType::v2;
      return Result::success();
    case FileKind::cannotOpen:
      printOpenFailure(out, err, kFileCannotOpen, fileName, examination.openFailure);
      return Result::failed();
    case FileKind::neither:
      break;
  }
  std::fprintf(out, " not partition or IPL backup file '%s'\n", fileName.c_str());
  return Result::failed();
}

}  // namespace kavrex::tool

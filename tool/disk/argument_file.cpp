/*
 * Hands out the argument file's open stream or a newly opened one, set to its start.
 */
#include "tool/disk/argument_file.hpp"

#include <sys/types.h>

#include <cstdio>

namespace kavrex::tool {

std::shared_ptr<StdioFile> openFileToRead(const RunSettings& settings, const std::string& fileName) {
  const bool isArgument = settings.argumentFile != nullptr && settings.fileName == fileName;
  std::shared_ptr<StdioFile> file =
      isArgument ? settings.argumentFile : std::make_shared<StdioFile>(fileName, "rb");
  // The shared stream keeps its position between users, so each reader must rewind it.
  if (file->isOpen()) fseeko(file->get(), 0, SEEK_SET);
  return file;
}

}  // namespace kavrex::tool

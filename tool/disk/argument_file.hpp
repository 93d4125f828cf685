#pragma once
// The file argument as the file check opened it. What is checked, shown and
// restored are the bytes of that one open file, whatever its name leads to
// by then: the name is never opened again. A command run without the check
// (the tests call commands directly) opens the name once here.

#include <memory>
#include <string>

#include "tool/disk/stdio_file.hpp"
#include "tool/run/run_settings.hpp"

namespace kavrex::tool {

// The file to read for `fileName`, positioned at its start: the file check's
// open file when `fileName` is the file argument, else the name opened for
// reading now. Not open (with the reason) when it cannot be opened.
std::shared_ptr<StdioFile> openFileToRead(const RunSettings& settings, const std::string& fileName);

}  // namespace kavrex::tool

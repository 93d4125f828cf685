#pragma once
// Waiting for an emulator to write a text into one of its output files.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

namespace kavrex::test {

// Polls `file` until it holds `text` (true), or `until` has passed or the
// emulator has exited (false). Whether it runs is asked before the file is
// read, so the last words of a run that wrote them and exited still count.
bool waitForFileText(const std::filesystem::path& file, std::string_view text,
                     std::chrono::steady_clock::time_point until, const std::function<bool()>& running);

}  // namespace kavrex::test

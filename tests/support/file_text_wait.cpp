/*
 * Rereads the whole file every 20 ms, so a text written in several pieces is found once complete.
 */
#include "tests/support/file_text_wait.hpp"

#include <string>
#include <thread>

#include "tests/support/child_process.hpp"

namespace kavrex::test {
namespace {

constexpr std::chrono::milliseconds kPollInterval{20};

}  // namespace

bool waitForFileText(const std::filesystem::path& file, std::string_view text,
                     std::chrono::steady_clock::time_point until, const std::function<bool()>& running) {
  for (;;) {
    const bool alive = running();
    if (readWholeFile(file).find(text) != std::string::npos) return true;
    // Tested after the search, so even a deadline already past allows one look.
    if (!alive || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace kavrex::test

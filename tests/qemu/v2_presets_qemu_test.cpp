// The two preset editors of the V2 menu on a real BIOS (SeaBIOS under
// QEMU): the boot option preset changes two options, Return rescans after
// the extension option's change and [W] saves the option sector; the hide-ID
// pair preset edits a hidden ID that the key a then uses at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/option_sector.hpp"
#include "common/partition_entry.hpp"
#include "common/v2_layout.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/qemu/v2_menu_qemu_fixture.hpp"

namespace kavrex::qemu {
namespace {

using namespace std::chrono_literals;

const std::string kKeyHelp = "[H] hide id pair [O] boot option";

class V2PresetsQemuTest : public V2MenuQemuFixture {
 protected:
  void SetUp() override {
    V2MenuQemuFixture::SetUp();
    if (HasFatalFailure()) return;
    // "over 8G", so that the preset's Right turns it to "always".
    auto segment = test::preparedV2Segment(0x80);
    segment[v2::int13Extension] = kInt13ExtensionOver8G;
    test::writeV2Install(first_, segment);
  }

  QemuOptions oneDisk() const { return withHardDisks({&first_}); }

  // One key at a time, each once the one before has acted: a burst can
  // outrun the keyboard controller's queue on a loaded host.
  static void steps(QemuMachine& machine, const std::vector<std::pair<const char*, const char*>>& keys) {
    for (const auto& [key, shown] : keys) {
      machine.sendKey(key);
      ASSERT_TRUE(machine.waitForScreenText(shown, 10s)) << key << "\n" << screenText(machine.screen());
    }
  }

  // Polls optionRow, the preset's current row, until it is row `k` (0-8).
  static bool waitForOptionRow(QemuMachine& machine, std::uint16_t k) {
    const auto wanted = static_cast<std::uint16_t>(v2::OptionTable + k * v2::kOptionRowBytes);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      const std::vector<std::uint8_t> word = machine.memory(v2::optionRow, 2);
      if ((word[0] | word[1] << 8) == wanted) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
};

TEST_F(V2PresetsQemuTest, TheOptionPresetChangesOptionsRescansAndWSavesThem) {
  {
    QemuMachine machine(oneDisk());
    ASSERT_TRUE(machine.waitForScreenText(kKeyHelp, kMenuTimeout)) << screenText(machine.screen());
    steps(machine, {{"o", "boot option preset"}, {"left", "shift key"}});
    EXPECT_TRUE(machine.waitForScreenText("o display boot partition menu                shift key", 10s))
        << screenText(machine.screen());
    // Down to the extension option's row, each key once the row has moved.
    for (std::uint16_t row = 1; row <= 6; ++row) {
      machine.sendKey("down");
      ASSERT_TRUE(waitForOptionRow(machine, row)) << row << "\n" << screenText(machine.screen());
    }
    machine.sendKey("right");
    ASSERT_TRUE(machine.waitForScreenText("o int13h extension access                    always", 10s))
        << screenText(machine.screen());
    machine.sendKey("ret");
    EXPECT_TRUE(machine.waitForScreenText("changed int13 option, reload partition tables...", 10s))
        << screenText(machine.screen());
    ASSERT_TRUE(machine.waitForScreenText(kKeyHelp, 10s)) << screenText(machine.screen());
    machine.sendKey("w");
    EXPECT_TRUE(machine.waitForScreenText("option save ...", 10s)) << screenText(machine.screen());
    // The key after W acts only once the write is done.
    steps(machine, {{"down", "   * #12 07"}});
  }
  const auto optionSector = first_.readSector(1);
  EXPECT_EQ(optionSector[optionSectorOffset(v2::menuDisplay)], 1);
  EXPECT_EQ(optionSector[optionSectorOffset(v2::int13Extension)], 1);
  EXPECT_EQ(optionSector[optionSectorOffset(v2::autoBootSeconds)], 0);
}

TEST_F(V2PresetsQemuTest, APairEditedInThePairPresetIsUsedAtOnceAndEscLeavesTheNextAlone) {
  {
    QemuMachine machine(oneDisk());
    ASSERT_TRUE(machine.waitForScreenText(kKeyHelp, kMenuTimeout)) << screenText(machine.screen());
    steps(machine, {{"h", "active :  *06  07  04  0B  0C  00  00  00"},
                    {"down", "hidden :  *16  17"},
                    {"i", "key: [0-9,A-F] edit value"},
                    {"4", "hidden :  *46"},
                    {"2", "hidden :  *42"},
                    {"ret", "key: [I] edit id"},
                    {"ret", kKeyHelp.c_str()},
                    {"a", "   * #11 42"},
                    {"h", "hidden :   42  17"},
                    {"right", "active :   06 *07"},
                    {"down", "hidden :   42 *17"},
                    {"i", "key: [0-9,A-F] edit value"},
                    {"9", "hidden :   42 *97"},
                    {"ret", "key: [I] edit id"},
                    {"esc", kKeyHelp.c_str()},
                    {"h", "hidden :   42  17"},
                    {"esc", kKeyHelp.c_str()},
                    {"w", "partition-tables write ..."}});
    steps(machine, {{"down", "   * #12 07"}});
  }
  EXPECT_EQ(loadPartitionEntry(first_.readSector(0), 0).type, 0x42);
}

}  // namespace
}  // namespace kavrex::qemu

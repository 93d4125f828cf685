#pragma once
// The V2 menu on the in-process PC, powered on from disk images with the
// block installed on the first one (options set in the installed option
// sector), keys scripted at given times of the virtual clock (a key check
// sees a key once its time has come, a key wait takes the next at once),
// and what the run printed. A key wait with no key left ends a run, which
// is how a test stops the menu.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/bios_console_calls.hpp"
#include "common/bios_disk_calls.hpp"
#include "common/v2_layout.hpp"
#include "platform/bios/keyboard.hpp"
#include "platform/pc/pc.hpp"
#include "tests/boot/image_pc.hpp"
#include "tests/boot/v2_test_install.hpp"
#include "tests/support/disk_image.hpp"
#include "tests/support/temp_dir.hpp"

namespace kavrex::test {

inline constexpr std::uint32_t kMenuUnit_us = 1'048'576;

// Key names of the tests: a character types its key ('A' with Shift),
// "up", "down", "left", "right", "ret", "esc".
inline platform::Key menuKey(const std::string& name) {
  if (name == "up") return platform::keys::up;
  if (name == "down") return platform::keys::down;
  if (name == "left") return platform::keys::left;
  if (name == "right") return platform::keys::right;
  if (name == "ret") return platform::keys::enter;
  if (name == "esc") return platform::keys::escape;
  return platform::keys::forCharacter(name.at(0));
}

class V2MenuMachine {
 public:
  explicit V2MenuMachine(TempDir& dir) : dir_(dir), segment_(preparedV2Segment(0x80)) {}

  // A hard disk of the machine, 80h first.
  DiskImage& addDisk(std::uint64_t sectors = 16384) {
    disks_.push_back(std::make_unique<DiskImage>(dir_ / ("disk" + std::to_string(disks_.size()) + ".img"), sectors));
    return *disks_.back();
  }
  DiskImage& disk(std::size_t k) { return *disks_.at(k); }

  // No disks and the carried options again, for the next case of a table.
  void reset() {
    disks_.clear();
    segment_ = preparedV2Segment(0x80);
    shiftHeld_ = false;
    extensions_ = true;
  }

  // The option sector as it is installed (its bytes lie outside the checksum).
  void setOption(std::uint16_t address, std::uint8_t value) { segment_[address] = value; }

  // Installs the block on the first disk and powers the PC on from it, with
  // the keys given, each at its time (0: waiting from the start); the drive
  // faults go to the first disk.
  platform::RunResult powerOn(const std::vector<std::string>& keys = {}, std::vector<std::uint64_t> at_us = {},
                              std::vector<platform::Fault> faults = {}) {
    writeV2Install(disk(0), segment_);
    return powerOnInstalled(keys, std::move(at_us), std::move(faults));
  }
  // The same without installing again: the disks as they are.
  platform::RunResult powerOnInstalled(const std::vector<std::string>& keys = {}, std::vector<std::uint64_t> at_us = {},
                                       std::vector<platform::Fault> faults = {}) {
    std::vector<const DiskImage*> images;
    for (const auto& image : disks_) images.push_back(image.get());
    platform::DriveConfig drives = ImagePc::config(images, nullptr, std::move(faults));
    for (platform::DriveSpec& drive : drives.hardDisks) drive.noExtensions = !extensions_;
    pc_ = std::make_unique<ImagePc>(std::move(drives));
    platform::Keyboard& keyboard = pc().keyboard();
    if (keyCheckObserver_) keyboard.onCheck(keyCheckObserver_);
    for (std::size_t k = 0; k < keys.size(); ++k) keyboard.push(menuKey(keys[k]), k < at_us.size() ? at_us[k] : 0);
    keyboard.setShiftHeld(shiftHeld_);
    return pc().powerOn(0x80);
  }
  void holdShiftAtPowerOn() { shiftHeld_ = true; }
  // Whether the BIOS of the runs that follow offers the INT 13h extensions
  // (it does unless told): without them every access goes by C/H/S.
  void offerExtensions(bool offered) { extensions_ = offered; }
  // Called at every key check of the runs that follow.
  void onKeyCheck(std::function<void()> observer) { keyCheckObserver_ = std::move(observer); }

  platform::Pc& pc() { return pc_->pc; }
  std::uint8_t byteAt(std::uint16_t address) { return pc().read8(0, address); }

  // The screen row with its trailing blanks removed.
  std::string row(std::uint8_t r) {
    std::string text = pc().video().row(r);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // Everything the run printed through the teletype, in order.
  std::string printed() {
    std::string text;
    for (const platform::BiosCall& call : pc().calls().of(kVideoInterrupt, kVideoTeletype)) {
      text += static_cast<char>(platform::lowByte(call.in.ax));
    }
    return text;
  }
  // The writes of the run: (drive, first sector by CHS or LBA) of each.
  std::size_t writes() {
    return pc().calls().count(kDiskInterrupt, kDiskWrite) + pc().calls().count(kDiskInterrupt, kDiskExtendedWrite);
  }

 private:
  TempDir& dir_;
  std::vector<std::uint8_t> segment_;
  std::vector<std::unique_ptr<DiskImage>> disks_;
  std::unique_ptr<ImagePc> pc_;
  bool shiftHeld_ = false;
  bool extensions_ = true;
  std::function<void()> keyCheckObserver_;
};

}  // namespace kavrex::test

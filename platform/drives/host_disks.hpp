#pragma once
// The host's whole disks as the kernel lists them under <sysfs>/block: the
// default drives when the command line names no hard disk; and the BIOS's
// own view of them under <sysfs>/firmware/edd.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/drive_map.hpp"

namespace kavrex::platform {

inline constexpr const char* kHostFloppyPath = "/dev/fd0";

// Names under <sysfsRoot>/block that are whole disks a BIOS would number:
// loop, ram, zram, device-mapper (dm-*), md, optical (sr*) and diskette (fd*)
// devices are left out. Sorted by family (cciss, hd, mmcblk, nvme, sd, vd,
// xvd ...), then in the order the kernel hands out names within a family:
// sdz before sdaa, nvme2n1 before nvme10n1.
std::vector<std::string> hostDiskNames(const std::filesystem::path& sysfsRoot);

// The device paths of hostDiskNames, at most eight ("cciss!c0d0" names
// /dev/cciss/c0d0).
std::vector<std::string> hostDiskPaths(const std::filesystem::path& sysfsRoot);

// True when the kernel lists diskette drive fd0.
bool hostHasFloppy(const std::filesystem::path& sysfsRoot);

// What the BIOS answered to function 08h for one of its disks, as the kernel
// kept it at boot.
struct EddGeometry {
  std::string entry;  // "int13_dev80"
  GeometryCounts reported;  // last cylinder + 1, last head + 1, sectors per track
  friend bool operator==(const EddGeometry&, const EddGeometry&) = default;
};

// The <sysfsRoot>/firmware/edd/int13_dev8N entry whose mbr_signature is this
// disk signature (MBR bytes 1B8h-1BBh), with its legacy_max_cylinder,
// legacy_max_head and legacy_sectors_per_track. Nothing for signature 0,
// which blank disks share, for a signature two entries carry, or for an
// entry without a usable 08h answer: the disk cannot be told apart then.
std::optional<EddGeometry> eddGeometry(const std::filesystem::path& sysfsRoot,
                                       std::uint32_t diskSignature);

// Orders disk names the way the kernel enumerates them (see hostDiskNames).
bool kernelDiskOrder(const std::string& a, const std::string& b);

}  // namespace kavrex::platform

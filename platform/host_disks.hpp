#pragma once
// The host's whole disks as the kernel lists them under <sysfs>/block: the
// default drives when the command line names no hard disk.

#include <filesystem>
#include <string>
#include <vector>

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

// Orders disk names the way the kernel enumerates them (see hostDiskNames).
bool kernelDiskOrder(const std::string& a, const std::string& b);

}  // namespace kavrex::platform

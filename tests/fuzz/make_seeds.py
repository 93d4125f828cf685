#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into tests/fuzz/corpus/ (see
fuzz_inputs.hpp for each target's input). The partition tables are made by
sfdisk on sparse images, as a user would make them; run it again after
changing an input format."""

import os
import shutil
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
SECTOR = 512
MIB = 2048  # sectors

# runDiskScan's size classes and commands.
SIZES = {16 * MIB: 0, 256 * MIB: 1, 8192 * MIB: 2, 1 << 32: 3}
DISK_COMMANDS = {"view": 0, "viewall": 1, "dump": 2}
FILE_COMMANDS = {"view": 0, "viewall": 1, "dump": 2, "tohdd": 3}
NO_EXT = 0x04


def sfdisk_image(folder, name, sectors, script):
    path = os.path.join(folder, name)
    with open(path, "wb") as image:
        image.truncate(sectors * SECTOR)
    if script.startswith("label: dos\n"):  # a fixed disk signature: the same seeds every time
        script = script.replace("label: dos\n", "label: dos\nlabel-id: 0x4b565258\n", 1)
    subprocess.run(["sfdisk", "-q", path], input=script.encode(), check=True,
                   stdout=subprocess.DEVNULL)
    return path


def read_sector(path, lba):
    with open(path, "rb") as image:
        image.seek(lba * SECTOR)
        return image.read(SECTOR)


def entries(sector):
    for index in range(4):
        at = 0x1BE + 16 * index
        kind = sector[at + 4]
        start, size = struct.unpack_from("<II", sector, at + 8)
        yield kind, start, size


def table_sectors(path):
    """The MBR and the extended tables its type 05h/0Fh links reach, by LBA."""
    mbr = read_sector(path, 0)
    found = [(0, mbr)]
    for kind, start, _ in entries(mbr):
        if kind in (0x05, 0x0F, 0x85):
            lba, seen = start, set()
            while lba not in seen and len(seen) < 64:
                seen.add(lba)
                table = read_sector(path, lba)
                found.append((lba, table))
                links = [s for k, s, _ in entries(table) if k in (0x05, 0x0F, 0x85)]
                if not links:
                    break
                lba = start + links[0]
    return found


def disk_input(control, tables):
    data = bytes([control]) + tables[0][1]
    for lba, sector in tables[1:]:
        data += struct.pack("<I", lba) + sector
    return data


def chs_of(lba, heads=255, spt=63):
    cylinder, rest = divmod(lba, heads * spt)
    if cylinder > 1023:
        return bytes([heads - 1, 0xFF, 0xFF])
    head, sector = divmod(rest, spt)
    return bytes([head, (sector + 1) | ((cylinder >> 2) & 0xC0), cylinder & 0xFF])


# The geometry of runFileView's 16 MiB restore disk, as 08h gives it.
RESTORE_GEOMETRY = (30, 15, 63)
# Each image's geometry as 08h gives it (from its first MBR entry, or its
# size): what tofile writes in the backup's header.
IMAGE_GEOMETRY = {"16m-logicals": (30, 15, 63), "256m-primaries": (518, 15, 63),
                  "8g-logicals": (1022, 254, 63), "2t-gpt": (1022, 254, 63)}
# runTohdd's bits: yes to the four class questions.
EVERY_CLASS = 0x0F << 3


def backup_file(tables, extra_sectors=0, geometry=(1022, 254, 63)):
    header = bytearray(32)
    header[0:10] = b"trowa200 \0"
    struct.pack_into("<HBB", header, 10, *geometry)
    data = bytes(header)
    for index, (lba, sector) in enumerate(tables):
        record = bytearray(16)
        record[0] = 0x03 if index == 0 else 0x05
        record[1:4] = chs_of(lba)
        record[4] = 0x80
        struct.pack_into("<I", record, 8, lba)
        data += bytes(record) + sector
        if index == 0:
            for extra in range(1, extra_sectors + 1):
                record = bytearray(16)
                record[0] = 0x40
                record[1:4] = chs_of(extra)
                record[4] = 0x80
                struct.pack_into("<I", record, 8, extra)
                data += bytes(record) + bytes([extra]) * SECTOR
    return data


def tohdd_input(control, disk_tables, backup):
    data = bytes([control, len(disk_tables)])
    for lba, sector in disk_tables:
        data += struct.pack("<I", lba) + sector
    return data + backup


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as seed:
        seed.write(data)


LOGICALS = ("label: dos\nstart=2048, size=4096, type=6\nstart=8192, type=5\n"
            "start=10240, size=4096, type=6\nstart=16384, size=4096, type=b\n")


def main():
    shutil.rmtree(CORPUS, ignore_errors=True)
    with tempfile.TemporaryDirectory() as folder:
        images = {
            "16m-logicals": sfdisk_image(folder, "a.img", 16 * MIB, LOGICALS),
            "256m-primaries": sfdisk_image(
                folder, "b.img", 256 * MIB,
                "label: dos\nstart=2048, size=100000, type=6, bootable\n"
                "start=104448, size=100000, type=83\nstart=206848, type=c\n"),
            "8g-logicals": sfdisk_image(
                folder, "c.img", 8192 * MIB,
                "label: dos\nstart=2048, size=8000000, type=7\nstart=8003584, size=8000000, type=f\n"
                "start=8005632, size=4000000, type=83\nstart=12011520, size=3000000, type=b\n"),
            "2t-gpt": sfdisk_image(folder, "d.img", 1 << 32,
                                   "label: gpt\nstart=2048, size=100000\n"),
        }
        for name, path in images.items():
            tables = table_sectors(path)
            sectors = os.path.getsize(path) // SECTOR
            for command, bits in DISK_COMMANDS.items():
                write("disk_scan", f"{name}-{command}",
                      disk_input(SIZES[sectors] | (bits << 3), tables))
            write("disk_scan", f"{name}-no-ext", disk_input(SIZES[sectors] | NO_EXT, tables))
            for command, byte in FILE_COMMANDS.items():
                write("file_view", f"{name}-mbr-{command}", bytes([byte]) + tables[0][1])
                geometry = RESTORE_GEOMETRY if command == "tohdd" else (1022, 254, 63)
                write("file_view", f"{name}-backup-{command}",
                      bytes([byte]) + backup_file(tables, 13 if byte else 0, geometry))
        for name, path in images.items():
            tables = table_sectors(path)
            sectors = os.path.getsize(path) // SECTOR
            backup = backup_file(tables, 13, IMAGE_GEOMETRY[name])
            write("tohdd", f"{name}-same-disk",
                  tohdd_input(SIZES[sectors] | EVERY_CLASS, tables, backup))
            write("tohdd", f"{name}-blank-disk", tohdd_input(SIZES[sectors] | NO_EXT, [], backup))
        # A backup of one disk restored to another of other tables and size.
        write("tohdd", "16m-backup-to-256m",
              tohdd_input(SIZES[256 * MIB] | EVERY_CLASS, table_sectors(images["256m-primaries"]),
                          backup_file(table_sectors(images["16m-logicals"]), 13, IMAGE_GEOMETRY["16m-logicals"])))
        # An extended table that links to itself.
        tables = table_sectors(images["16m-logicals"])
        looped = bytearray(tables[1][1])
        struct.pack_into("<I", looped, 0x1BE + 16 + 8, 0)
        write("disk_scan", "16m-self-link-view", disk_input(0, [tables[0], (tables[1][0], bytes(looped))]))

    words = [
        ["view"], ["viewall", "backup.bin"], ["dump", "2"], ["size"], ["V1", "inst"],
        ["inst", "bu=copy.bin"], ["V2", "3", "inst", "bu=copy.bin", "buonly"],
        ["fdinst", "systemID=06,07,0B"], ["V1", "fdinst", "systemID=0e"], ["tofile", "b.bin"],
        ["tohdd", "b.bin", "bu=old.bin"], ["quorvane2"], ["view", "a", "b"],
        ["--hdd", "a.img", "--geometry", "100,4,17", "--no-ext", "view"],
        ["--hdd=a.img", "--fault", "read@5", "--fault", "write@0", "--fd", "f.img",
         "--fault", "changed", "fdinst"],
        ["--sysfs-root", "/nowhere", "--list-drives"], ["--help"], ["--version"],
        ["view", "--", "--hdd"], ["--geometry", "1,2,3"], ["--bogus"],
    ]
    for index, line in enumerate(words):
        write("argument_scan", f"words-{index:02d}", b"\0".join(w.encode() for w in line))

    # runKeyScript: byte 0 bit 0 picks --boot over quorvane2.
    scripts = [
        (0, "down down enter E"), (0, "down shift+a W E"), (0, "down a W E"),
        (0, "down I 0 b enter W E"), (0, "H down enter esc E"), (0, "O down enter right esc E"),
        (0, "hold shift down release shift A W"), (0, "M esc up up"), (0, "wait 0.5 B enter"),
        (1, ""), (1, "wait 1 down"), (1, "hold shift"), (1, "hold shift wait 2 release shift down enter"),
        (1, "enter"), (1, "wait 86400 esc"), (1, "down B"), (1, "HOLD SHIFT WAIT 0.25 Release Shift M"),
    ]
    for index, (control, script) in enumerate(scripts):
        write("key_script", f"script-{index:02d}", bytes([control]) + script.encode())


if __name__ == "__main__":
    main()

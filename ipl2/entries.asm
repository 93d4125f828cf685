; Entry table of the V2 segment, 0000h-00DAh: far calls from the tool into
; its own copy of the segment. Each entry points DS (and ES where it needs
; them) at the segment itself, so the boot code sees its variables at the
; offsets it uses at boot, and returns with the caller's segments intact.
; Nothing here is ever copied to a disk.

; getCodeSegment: the segment the block runs in.
; In: nothing. Out: AX = that segment. Keeps every other register.
place getCodeSegment
        mov ax, cs
        retf

; getDataSegment: the caller's own data segment, unchanged.
; In: DS. Out: AX = DS. Keeps every other register.
place getDataSegment
        mov ax, ds
        retf

; runMenuTest: runs one pass of the boot menu under the tool: UnderDos 1
; (no Shift test, countdown or auto boot; [B] and Return boot nothing, the
; option save fails), the 26-slot SlotLimit and SlotOverflow cleared, so an
; overflow is reported afresh; int13Extension as the image carries it. The
; pass returns at the key E; the normal cursor is shown for the tool again.
; In: nothing. Out: nothing. Flags: no result.
; Keeps every register, the flags and the caller's segments. Memory
; written: the three settings above and whatever the menu writes (the
; SlotList, the selection, the option bytes, the packet).
place runMenuTest
        pushf
        push ds
        push es
        pusha
        push cs
        pop ds
        push cs
        pop es
        cld
        mov byte [UnderDos], 1
        mov word [SlotLimit], DOS_SLOT_LIMIT
        mov byte [SlotOverflow], 0
        call menuPass
        call showCursor
        popa
        pop es
        pop ds
        popf
        retf

; scanDriveEntry: scans one hard disk, ScanDriveNo (a value below 80h names
; hard disk 80h + value), into the slot list from its first slot, with the
; tool's settings: UnderDos 1, the boot-time SlotLimit (100 slots: what the
; tool lists and backs up is what the menu lists at boot) and SlotOverflow
; cleared. The access path follows int13Extension as the caller left it, as
; in the sector entries: the tool knows every LBA exactly and has the scan
; read by LBA wherever the drive offers the extensions. No end marker is
; written: the tool clears the slot area before each scan.
; In: ScanDriveNo, int13Extension. Out: ScanDriveNo = FFh when the drive's
; MBR could not be read; ScanOverflow = SlotOverflow after the scan; the
; SlotList. Flags: no result. Keeps every register, the flags and the
; caller's segments. Memory written: the three settings above, ScanDriveNo,
; ScanOverflow, the slots the scan fills, the DiskAddressPacket.
place scanDriveEntry
        pushf
        push ds
        push es
        push ax
        push dx
        push si
        push di
        push cs
        pop ds
        push cs
        pop es
        cld                     ; the scan copies slot headers upwards
        mov byte [UnderDos], 1
        mov word [SlotLimit], BOOT_SLOT_LIMIT
        mov byte [SlotOverflow], 0
        mov dl, [ScanDriveNo]
        or dl, FIRST_HARD_DISK
        mov si, SlotList
        call scanDrive
        jnc .scanned
        mov byte [ScanDriveNo], 0FFh
.scanned:
        mov al, [SlotOverflow]
        mov [ScanOverflow], al
        pop di
        pop si
        pop dx
        pop ax
        pop es
        pop ds
        popf
        retf

place ScanDriveNo
        db 0
place ScanOverflow
        db 0

; The body of readSectorEntry and writeSectorEntry: slotTransfer on the
; first slot in direction %1 (DISK_READ or DISK_WRITE), its result word
; stored in %2, with DS = ES = the segment and everything else kept.
%macro sector_entry 2
        pushf
        push ds
        push es
        push ax
        push si
        push cs
        pop ds
        push cs
        pop es
        mov si, SlotList
        mov ah, %1
        call slotTransfer
        mov [%2], ax
        pop si
        pop ax
        pop es
        pop ds
        popf
        retf
%endmacro

; readSectorEntry: reads the sector named by the record at SlotList into its
; data part (SlotData) by slotTransfer; the kind byte is not looked at.
; In: the record's header. Out: ReadResult = 0 on success, high byte 01h
; on failure; the sector at SlotData. Flags: no result.
; Keeps every register, the flags and the caller's segments. Memory
; written: ReadResult, SlotData, the DiskAddressPacket, SlotOverflow when
; the limit refuses the slot.
place readSectorEntry
        sector_entry DISK_READ, ReadResult

place ReadResult
        dw 0

; writeSectorEntry: writes the data part of the record at SlotList to the
; sector its header names by slotTransfer; the kind byte is not looked at.
; In: the whole record. Out: WriteResult = 0 on success, high byte 01h on
; failure. Flags: no result. Keeps every register, the flags and the
; caller's segments. Memory written: WriteResult, the DiskAddressPacket,
; SlotOverflow when the limit refuses the slot.
place writeSectorEntry
        sector_entry DISK_WRITE, WriteResult

place WriteResult
        dw 0

; updateChecksumEntry: stamps iplChecksum over the checksummed range of this
; segment, as the installer needs before it copies the image out.
; In:  nothing. Out: nothing in registers. Flags: no result.
; Keeps every register, the flags and the caller's segments; writes
; iplChecksum.
place updateChecksumEntry
        pushf
        push ds
        pusha
        push cs
        pop ds                  ; the checksum reads and writes the segment's own bytes
        mov si, at_ChecksumStart
        mov cx, at_ChecksumEnd - at_ChecksumStart
        call iplChecksumOf
        mov [iplChecksum], ax
        popa
        pop ds
        popf
        retf

ends_before EntryTableEnd

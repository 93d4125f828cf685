; Entry table of the V2 segment, 0000h-00DAh: far calls from the tool into
; its own copy of the segment. Each entry points DS (and ES where it needs
; them) at the segment itself, so the boot code sees its variables at the
; offsets it uses at boot, and returns with the caller's segments intact.
; Nothing here is ever copied to a disk.

; getCodeSegment: returns AX = the segment the block runs in.
place getCodeSegment
        mov ax, cs
        retf

; getDataSegment: returns AX = the caller's data segment, unchanged.
place getDataSegment
        mov ax, ds
        retf

; runMenuTest: runs the boot menu once under the tool. The menu is not part
; of this block yet; until it is, the entry returns at once.
place runMenuTest
        retf

; scanDriveEntry: scans drive ScanDriveNo into the slot list. The scan is not
; part of this block yet; until it is, the entry returns at once.
place scanDriveEntry
        retf

place ScanDriveNo
        db 0
place ScanOverflow
        db 0

; readSectorEntry: reads the sector named by the record at SlotList into its
; data part, result in ReadResult. Returns at once until the sector
; transfer is part of this block.
place readSectorEntry
        retf

place ReadResult
        dw 0

; writeSectorEntry: writes the data part of the record at SlotList to the
; sector it names, result in WriteResult. Returns at once until the sector
; transfer is part of this block.
place writeSectorEntry
        retf

place WriteResult
        dw 0

; updateChecksumEntry: stamps iplChecksum over the checksummed range of this
; segment, as the installer needs before it copies the image out.
; In: nothing. Out: iplChecksum written. Keeps every register.
place updateChecksumEntry
        push ds
        push cs
        pop ds                  ; the checksum reads and writes the segment's own bytes
        call storeIplChecksum
        pop ds
        retf

ends_before EntryTableEnd

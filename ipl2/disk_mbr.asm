; Starting a disk's own MBR, for a loader that lives there rather than in a
; partition (what a Linux install puts in the MBR of its disk). The sector
; goes through the same boot-sector buffer as a partition's boot sector, so
; the same keep and restore frame it.
;
; DS = ES = the IPL segment (0 at boot), direction flag clear.

MBR_SECTOR_CHS      equ 1     ; C/H/S 0/0/1: sector 1 in the header's sector byte

; bootDiskMbr: "[M] disk MBR". BootScratch gets the header of the drive's
; first sector (C/H/S 0/0/1, LBA 0, the drive in byte 4), and
; loadScratchSector reads it into 0000:7C00 (through the extensions when the
; option and the BIOS allow) and checks 55h AAh. Then the cursor is shown, the screen
; cleared, and the code jumps to 0000:7C00 with
;   DL = the drive, DS = ES = SS = 0 and the menu's stack; SI and DI point
;   to nothing in particular, as at power-on (an MBR takes no entry).
; Nothing is written: no table, no option sector.
; Disk 1 (drive 80h) is refused: its MBR is this menu's own stage, and
; starting it would only bring the menu back.
; On failure the status line says "partition IPL load error" (the read
; failed) or "boot fail, bootable partition" (no signature, or disk 1), the
; buffer is restored, and the routine returns.
; In: AL = the drive. Out: returns only when refused or failed.
; Flags: no result. Keeps every register.
; Memory written: the DiskAddressPacket; 7BF0h-7DFFh only until a failure
; returns.
bootDiskMbr:
        pusha
        mov si, bootFailText
        cmp al, FIRST_HARD_DISK
        je .refused
        call keepBootBuffer
        mov di, at_BootScratch
        mov bl, al
        xor ax, ax
        mov cx, SLOT_HEADER_BYTES / 2
        rep stosw               ; cylinder, head, LBA 0
        mov byte [at_BootScratch + SLOT_SECTOR], MBR_SECTOR_CHS
        mov [at_BootScratch + SLOT_DRIVE], bl
        call loadScratchSector  ; CF set and SI = the message on failure
        jc .failed
        call showCursor
        call clearScreen
        mov dl, bl
        jmp 0:at_BootSector     ; CS = 0 for the MBR's code, DL = drive
.failed:
        call restoreBootBuffer
.refused:
        call statusMessage
        popa
        ret

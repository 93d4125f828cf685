; Booting a partition: its first sector read into the boot-sector buffer at
; 0000:7C00 (the sector image of BootScratch), the drive number patched
; where the options ask for it, the signature checked, and the jump.
;
; The boot-sector buffer, 7BF0h-7DFFh, lies inside the slot list when a
; machine has 43 or more table sectors (slots 43 and 44 span 7A90h-7EAFh).
; Every use of it is framed by keepBootBuffer and restoreBootBuffer, so a
; boot attempt that fails (and the option save's check read, which uses
; the same buffer) hands the slots back exactly as they were: the menu
; never shows, edits or writes a table whose memory image was overwritten.
;
; DS = ES = the IPL segment (0 at boot), direction flag clear.

PATCH_ON            equ 1     ; the one option value that switches a patch on
STORED_HARD_DISK    equ FIRST_HARD_DISK ; what a formatted hard-disk volume holds
BOOT_BUFFER_BYTES   equ SLOT_BYTES  ; BootScratch's header and the sector behind it

%if at_BootScratch + SLOT_DATA != at_BootSector
  %error BootScratch must be the header of the boot-sector buffer
%endif
; The keep area lies above everything the slot list and the NTFS pass's
; scratch slot can reach at boot (a full list ends at F020h, its scratch
; slot behind it), and far below the stack from FFF0h.
%if at_BootBufferKeep < at_SlotList + BOOT_SLOT_COUNT * SLOT_BYTES + NTFS_SCRATCH_GAP + SLOT_BYTES
  %error the keep area of the boot-sector buffer overlaps the slot list's reach
%endif

; bootWithMessage: "boot ..." on the status line, a wait of one unit, then
; bootPartition.
; In: SI = table slot, DI = one of its four entries.
; Out: returns only when the boot failed, as bootPartition.
; Keeps every register. Memory written: as bootPartition.
bootWithMessage:
        push ax
        push si
        mov si, bootingText
        call statusMessage
        mov al, 1
        call waitSeconds
        pop si
        pop ax
        ; falls through

; bootPartition: starts a partition from its entry in a table slot. The NTFS
; pass runs first (when hideNtfs asks for it); then BootScratch gets the
; partition's header (partitionHeader: the entry with the slot's drive and
; the absolute LBA), its sector is read by slotTransfer into 0000:7C00,
; patched by patchBootSector for the entry's type as it stands in memory,
; and checked for 55h AAh. Then the cursor is shown, the screen cleared, and
; the code jumps to 0000:7C00 with
;   DL = the partition's drive, DS:SI = 0000:07BE (handOffEntry: the entry
;   in standard form with the absolute start LBA in bytes 8-11, where boot
;   sectors that take a partition entry at DS:SI read the start),
;   ES = SS = 0 and the menu's stack; other registers as they happen to be.
; On failure the status line says "partition IPL load error" (the read
; failed) or "boot fail, bootable partition" (no signature), the buffer is
; restored, and the routine returns.
; In: SI = table slot, DI = one of its four entries.
; Out: returns only when the boot failed. Flags: no result.
; Keeps every register. Memory written: boot sectors on disk by the NTFS
; pass; the DiskAddressPacket; 7BF0h-7DFFh only until a failure returns.
bootPartition:
        push ax
        push bx
        push dx
        push si
        xor dx, dx              ; the pass's lines at the cursor
        call hideNtfsPass
        mov dl, [si + SLOT_DRIVE]
        mov al, [di + PARTITION_TYPE_OFFSET]
        call loadBootSector     ; CF set and SI = the message on failure
        jc .failed
        mov bx, at_BootSector
        call patchBootSector    ; AL = type, DL = drive, BX = the sector
        call showCursor
        call clearScreen
        call handOffEntry       ; SI = the entry in standard form
        jmp 0:at_BootSector     ; CS = 0 for the partition's code, DL = drive
.failed:
        call restoreBootBuffer
        call statusMessage
        pop si
        pop dx
        pop bx
        pop ax
        ret

; checkBootSector: the look [B] and Return take before they change anything.
; An entry with nothing to start is refused outright, in both modes: an
; empty one (type 00h, whose start 0 would name the MBR) and one whose first
; sector is its disk's MBR (slot LBA + start = 0), which on disk 1 is this
; menu's own stage. At boot the partition's first sector is then read and
; its signature checked as bootPartition will, so that a start that is to
; fail fails before a table reaches the disk; the test mode reads nothing.
; The buffer is handed back as it was either way.
; In: SI = table slot, DI = one of its four entries.
; Out: CF clear when the entry may be started (at boot: its sector reads and
; ends in 55h AAh); CF set with the status line showing why not ("boot fail,
; bootable partition" for a refused entry).
; Keeps every register. Memory written: none that outlasts the call.
checkBootSector:
        pusha
        mov ax, [si + SLOT_LBA]
        mov dx, [si + SLOT_LBA + 2]
        add ax, [di + PARTITION_LBA_OFFSET]
        adc dx, [di + PARTITION_LBA_OFFSET + 2]
        or ax, dx               ; zero: the sector would be the disk's MBR
        jz .refused
        cmp byte [di + PARTITION_TYPE_OFFSET], PARTITION_TYPE_EMPTY
        je .refused
        cmp byte [UnderDos], 0
        jne .done               ; CF clear: nothing to read in the test mode
        call loadBootSector     ; CF set and SI = the message on failure
        call restoreBootBuffer  ; keeps CF
        jnc .done
        jmp .show
.refused:
        mov si, bootFailText
.show:
        call statusMessage
        stc
.done:
        popa
        ret

; loadBootSector: keepBootBuffer, BootScratch made the partition's header
; (partitionHeader), its sector read by slotTransfer into 0000:7C00 and its
; signature checked. The caller restores the buffer when it does not boot.
; In: SI = table slot, DI = one of its four entries.
; Out: CF clear when read and signed; CF set and SI = "partition IPL load
; error" (the read failed) or "boot fail, bootable partition" (no
; signature). SI is changed either way.
; Keeps every other register. Memory written: 7BF0h-7DFFh, the keep area.
loadBootSector:
        push bx
        call keepBootBuffer
        mov bx, at_BootScratch
        call partitionHeader
        pop bx
        ; falls through

; loadScratchSector: the sector BootScratch's header names read by
; slotTransfer into 0000:7C00, and its signature checked: the tail of
; loadBootSector, and what [M] reads a disk's MBR with.
; In: BootScratch's header. Out and memory written: as loadBootSector,
; 7BF0h-7DFFh only. Keeps every register but SI.
loadScratchSector:
        push ax
        mov si, at_BootScratch
        mov ah, DISK_READ
        call slotTransfer       ; CF set on failure
        mov si, loadErrorText
        jc .done
        mov si, bootFailText
        cmp word [at_BootSector + BOOT_SIGNATURE_OFFSET], BOOT_SIGNATURE
        je .done                ; equal: CF clear
        stc
.done:
        pop ax
        ret

; handOffEntry: the entry a partition's boot code takes from DS:SI, in the
; standard form of a table entry: BootScratch's copy (boot flag and C/H/S as
; recorded, the absolute start LBA in bytes 8-11, the size in 12-15) with
; the type, not the drive, in byte 4. It goes where a relocated MBR keeps
; its first entry, 0000:07BEh (the stage's own table, of no use once the
; menu boots): below the boot sector and its stack, and not in the area
; a boot sector loads its next stage to.
; In: AL = the partition's type. DS = ES = 0 (at boot).
; Out: SI = the entry (0000:07BEh). Keeps every other register.
; Memory written: the 16 bytes at 07BEh.
handOffEntry:
        push cx
        push di
        mov si, at_BootScratch
        mov di, at_PartitionTable
        mov cx, PARTITION_ENTRY_BYTES / 2
        rep movsw
        mov [at_PartitionTable + PARTITION_TYPE_OFFSET], al
        mov si, at_PartitionTable
        pop di
        pop cx
        ret

; partitionHeader: the slot header of a partition's first sector: the
; entry's 16 bytes (so bytes 1-3 are its start C/H/S as recorded) with the
; table slot's drive in byte 4 and the absolute LBA, the slot's LBA plus the
; entry's start with carry, in bytes 8-11. An EBR's entries count from the
; EBR, an MBR's LBA is 0, so one rule serves both.
; In: SI = table slot, DI = entry, BX = the header to fill.
; Out: nothing. Keeps every register. Memory written: BX's 16 bytes.
partitionHeader:
        push ax
        push cx
        push si
        push di
        xchg si, di             ; SI = entry, DI = slot
        push di
        mov di, bx
        mov cx, PARTITION_ENTRY_BYTES / 2
        rep movsw
        pop si                  ; SI = slot
        mov al, [si + SLOT_DRIVE]
        mov [bx + SLOT_DRIVE], al
        mov ax, [si + SLOT_LBA]
        add [bx + SLOT_LBA], ax
        mov ax, [si + SLOT_LBA + 2]
        adc [bx + SLOT_LBA + 2], ax
        pop di
        pop si
        pop cx
        pop ax
        ret

; patchBootSector: the drive-number patch of a loaded boot sector, by the
; rule of its partition type: DOS (04h, 06h: byte 24h, patchDos), Windows98
; FAT32 (0Bh, 0Ch: byte 40h, patchWin98) and NTFS (07h: byte 24h,
; patchNtfs). A rule acts only when its option is 1 and the byte holds 80h,
; the drive of a formatted hard-disk volume; then the byte becomes the
; drive. The rules exclude each other by type, so at most one byte changes,
; and only in memory.
; In: AL = the partition's type, DL = its drive, BX = the loaded sector.
; Out: nothing. Flags: no result.
; Keeps every register. Memory written: at most one byte of the sector.
patchBootSector:
        push ax
        push bx
        push si
        mov si, patchRules - PATCH_RULE_BYTES
.nextRule:
        add si, PATCH_RULE_BYTES
        mov ah, [si + PATCH_RULE_TYPE]
        test ah, ah             ; type 0 ends the rules
        jz .done
        cmp al, ah
        jne .nextRule
        push si
        mov si, [si + PATCH_RULE_OPTION]
        cmp byte [si], PATCH_ON
        pop si
        jne .done
        mov al, [si + PATCH_RULE_OFFSET]
        cbw                     ; AH = 0: both offsets are below 80h
        add bx, ax
        cmp byte [bx], STORED_HARD_DISK
        jne .done
        mov [bx], dl
.done:
        pop si
        pop bx
        pop ax
        ret

; The patch rules: type, the boot sector's drive byte, the option.
PATCH_RULE_TYPE     equ 0
PATCH_RULE_OFFSET   equ 1
PATCH_RULE_OPTION   equ 2
PATCH_RULE_BYTES    equ 4
patchRules:
        db TYPE_FAT16_SMALL, BOOT_DRIVE_OFFSET
        dw patchDos
        db TYPE_FAT16, BOOT_DRIVE_OFFSET
        dw patchDos
        db TYPE_FAT32, FAT32_DRIVE_OFFSET
        dw patchWin98
        db TYPE_FAT32_LBA, FAT32_DRIVE_OFFSET
        dw patchWin98
        db TYPE_NTFS, BOOT_DRIVE_OFFSET
        dw patchNtfs
        db 0

; keepBootBuffer: copies the boot-sector buffer with BootScratch's header,
; 7BF0h-7DFFh, to the keep area at BootBufferKeep.
; restoreBootBuffer: copies it back.
; In: nothing. Out: nothing. Flags: no result.
; Keep every register. Memory written: the keep area, or the buffer.
keepBootBuffer:
        push cx
        push si
        push di
        mov si, at_BootScratch
        mov di, at_BootBufferKeep
        jmp copyBootBuffer

restoreBootBuffer:
        push cx
        push si
        push di
        mov si, at_BootBufferKeep
        mov di, at_BootScratch
        ; falls through

; copyBootBuffer: the tail of both; pops what they pushed.
; In: SI = from, DI = to; the caller's CX, SI, DI on the stack.
copyBootBuffer:
        mov cx, BOOT_BUFFER_BYTES / 2
        rep movsw
        pop di
        pop si
        pop cx
        ret

bootingText:
        db "boot ...", 0
loadErrorText:
        db "partition IPL load error", 0
bootFailText:
        db "boot fail, bootable partition", 0

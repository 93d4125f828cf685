; The V2 MBR stage, 0600h-0793h of the segment (sector 1 of the disk).
;
; The BIOS loads the sector to 0000:7C00 and jumps to it with DL = its boot
; drive, which the stage ignores: it loads the thirteen extraMBR sectors
; from iplDrive to 0000:0800 in one call, checks the option sector's
; signature mark and iplChecksum and enters the menu at 0000:0850 with
; DS = ES = SS = 0. On a read error, a missing mark or a wrong checksum it
; boots the first partition with boot flag 80h that it finds on the hard
; disks, from drive 80h on, reading its boot sector by LBA where the BIOS
; has the extensions.
;
; Room: the 404 bytes hold no presence test (INT 13h 41h, 20 bytes) before
; that read; the extended read itself is the test, as a BIOS without the
; extensions refuses function 42h.
;
; Assembled for the addresses after the move (segment 0, offset 0600h); the
; few instructions before the move use only absolute addresses.

; The fallback's pause: 30h x 65,536 = 3,145,728 microseconds.
FALLBACK_WAIT_HIGH equ 0030h
; C/H/S 0/0/n in CX: cylinder 0 in CH, sector n in CL.
EXTRA_SECTORS_CX   equ 0002h
MBR_CX             equ 0001h
; The option sector's first two bytes, "ka" of its signature "kavrex200":
; the mark an extraMBR area must carry before its checksum counts.
OPTION_SIGNATURE_MARK equ 'ka'

place MbrSector

; mbrStart: entry from the BIOS at 0000:7C00.
; In: nothing used (DL ignored). Out: does not return.
mbrStart:
        xor ax, ax
        mov ss, ax
        mov sp, at_StackTopStage
        mov ds, ax
        mov es, ax
        cld
        mov si, at_BootSector
        mov di, at_MbrSector
        mov cx, SECTOR_BYTES / 2
        rep movsw
        jmp 0:loadExtraSectors  ; CS:IP into the moved copy

; Read extraSectorCount sectors from C/H/S 0/0/2 of iplDrive to 0000:0800,
; then check them: the option sector's signature mark (so an area of zeros,
; whose checksum is the zero a blank iplChecksum holds, never passes) and
; iplChecksum.
loadExtraSectors:
        mov dx, [iplDrive]      ; DL = iplDrive, DH = extraSectorCount (adjacent bytes)
        mov al, dh
        mov ah, DISK_READ       ; AH = 02h, AL = count, DL = drive
        xor dh, dh              ; DH = head 0
        mov cx, EXTRA_SECTORS_CX ; CH = cylinder 0, CL = sector 2
        mov bx, at_OptionSector ; ES:BX = 0000:0800
        int DISK_INT            ; carry set on error
        jc fallback
        cmp word [at_OptionSector], OPTION_SIGNATURE_MARK
        jne fallback
        mov si, at_ChecksumStart
        mov cx, at_ChecksumEnd - at_ChecksumStart
        call iplChecksumOf      ; AX = checksum of 0842h-21D5h
        cmp ax, [iplChecksum]
        jne fallback
        jmp menuEntry           ; DS = ES = SS = 0 here

; fallback: boot the first partition with boot flag exactly 80h, searching
; the hard disks from 80h on; the option data is not used. Reached only from
; the load above: SS = DS = ES = 0 and the stack is empty.
fallback:
        mov dl, FIRST_HARD_DISK
.readMbr:
        mov ax, (DISK_READ << 8) | 1 ; AH = 02h, AL = one sector
        mov bx, at_OptionSector ; ES:BX = 0000:0800, over the failed image
        mov cx, MBR_CX          ; cylinder 0, sector 1
        xor dh, dh              ; head 0
        int DISK_INT            ; carry set: no such drive, the walk is over
        jc notBootable
        mov si, at_OptionSector + PARTITION_TABLE_OFFSET
.entry:
        cmp byte [si], PARTITION_ACTIVE
        je .found
        add si, PARTITION_ENTRY_BYTES
        cmp si, at_OptionSector + PARTITION_TABLE_OFFSET + PARTITION_TABLE_ENTRIES * PARTITION_ENTRY_BYTES
        jb .entry
        inc dl                  ; none on this disk: the next one
        jmp .readMbr

; SI = the chosen entry in the copy of the drive's MBR, DL = the drive. The
; entry stays in DI from here; it is an MBR entry in standard form, so SI
; passes it on as it is.
.found:
        mov di, si
        call announceFallback
        ; The extended read first, at the entry's start LBA (absolute in an
        ; MBR entry): a BIOS without the extensions refuses function 42h
        ; with carry, and the start C/H/S as recorded serve instead. The
        ; disk address packet is built on the stack, which is left as it is.
        push ds                 ; packet bytes 12-15: upper LBA 0 (DS = 0)
        push ds
        push dword [di + PARTITION_LBA_OFFSET] ; bytes 8-11: the start LBA
        push ds                 ; bytes 4-7: buffer 0000:7C00
        push at_BootSector
        push 1                  ; bytes 2-3: one sector
        push DAP_BYTES          ; byte 0: packet size, byte 1: 0
        mov si, sp
        mov ah, DISK_EXT_READ
        int DISK_INT
        jnc .read
        mov ax, (DISK_READ << 8) | 1 ; one sector
        mov bx, at_BootSector   ; ES:BX = 0000:7C00
        mov dh, [di + PARTITION_START_CHS_OFFSET]     ; DH = head of the entry's start
        mov cx, [di + PARTITION_START_CHS_OFFSET + 1] ; CL = sector and cylinder bits 8-9, CH = cylinder bits 0-7
        int DISK_INT
.read:
        jc notBootable          ; never jump into a sector that was not read
        cmp word [at_BootSector + BOOT_SIGNATURE_OFFSET], BOOT_SIGNATURE
        jne notBootable         ; nor into one without 55h AAh
        ; DOS (04h, 06h) and NTFS (07h) boot sectors that hold 80h as their
        ; drive number at byte 24h get the drive they are started from.
        cmp byte [at_BootSector + BOOT_DRIVE_OFFSET], FIRST_HARD_DISK
        jne .start
        mov al, [di + PARTITION_TYPE_OFFSET] ; the entry's type
        cmp al, TYPE_NTFS
        je .patch
        and al, ~(TYPE_FAT16 ^ TYPE_FAT16_SMALL) ; 06h and 04h alike
        cmp al, TYPE_FAT16_SMALL
        jne .start
.patch:
        mov [at_BootSector + BOOT_DRIVE_OFFSET], dl
.start:
        mov si, di
        jmp 0:at_BootSector     ; DL = drive, SI = entry, DS = ES = SS = 0

place ipl2IdText
        db "vek200", 0
place ipl2IdPad
        db 0
place iplDrive
        db FIRST_HARD_DISK      ; set by the installer
place extraSectorCount
        db (at_ExtraSectorsEnd - at_OptionSector) / SECTOR_BYTES
place checksumErrorMessage
        db 13, 10, "extraMBR sector read or checksum error,", 13, 10
        db "bootup default active partition...", 13, 10, 0
place notFoundMessage
        db "not found bootable partition", 0

%include "checksum.asm"

; announceFallback: the fallback's message, then its pause.
; In: nothing. Out: nothing. Flags: no result.
; Changes AX, CX, SI; writes no memory.
announceFallback:
        mov si, checksumErrorMessage
        call putString
        push dx
        mov ah, SYSTEM_WAIT     ; CX:DX = 0030h:0000h microseconds, about 3.1 s;
        mov cx, FALLBACK_WAIT_HIGH ; a BIOS without the call returns carry, no wait
        xor dx, dx
        int SYSTEM_INT
        pop dx
        ret

; notBootable: no active partition on any hard disk (or the chosen boot
; sector could not be used): say so and swallow keys until a reset.
notBootable:
        mov si, notFoundMessage
        call putString
.swallow:
        mov ah, KEYBOARD_READ
        int KEYBOARD_INT
        jmp .swallow

%include "put_string.asm"

place MbrStageEnd
; From here to the partition table the installer keeps the disk's own
; bytes; the carried image holds zeros.
place PartitionTable
        times PARTITION_TABLE_ENTRIES * PARTITION_ENTRY_BYTES db 0
place BootSignature
        dw BOOT_SIGNATURE

; Disk access of the V2 boot code: one 512-byte sector between a disk and a
; slot of the SlotList, by CHS (INT 13h 02h/03h) or through the INT 13h
; extensions (42h/43h), whichever the slot's address, the BIOS and the option
; "o int13h extension access" call for. Every transfer first checks that the
; slot lies below SlotLimit. No call is retried and no drive is reset.
;
; All addresses are offsets in the IPL segment; DS = ES = that segment in
; every routine here (0 at boot, the tool's copy when an entry runs).

%include "slot_record.inc"

; The DiskAddressPacket fields (DAP_*) and the presence test's values
; (EXT_CHECK_IN, EXT_CHECK_OUT, EXT_PACKET_ACCESS) come with the function
; numbers from common/bios_disk_calls.hpp.
EXT_FROM_CHS       equ DISK_EXT_READ - DISK_READ  ; 02h/03h to 42h/43h
EXT_WRITE_FLAGS    equ 0      ; AL of 43h: write without verify

; int13Extension values; any value but "always" counts as "over 8G".
INT13_ALWAYS       equ 1

; Where "over 8G" starts using the extensions.
CHS_LAST_CYLINDER  equ 1023   ; the recorded marker of a sector beyond CHS reach
LBA_HIGH_OVER_8G   equ 00FFh  ; high word of LBA 00FF0000h

TRANSFER_FAILED    equ 0100h  ; result word of a failed slotTransfer

; extensionsPresent: whether the BIOS offers the extensions with packet
; access for a drive. Asked afresh on every call: nothing is remembered.
;   INT 13h AH = 41h, BX = 55AAh, DL = drive; present only when CF comes
;   back clear, BX = AA55h and CX bit 0 set (AH, the version, is not read).
; In: DL = BIOS drive number.
; Out: CF clear = present, CF set = absent. Keeps every register.
; Memory written: none.
extensionsPresent:
        push ax
        push bx
        push cx
        push dx                 ; some BIOSes return the extension version in DH
        mov ah, DISK_EXT_CHECK
        mov bx, EXT_CHECK_IN
        int DISK_INT            ; CF, BX = AA55h, CX = support bits
        jc .done
        cmp bx, EXT_CHECK_OUT
        jne .absent
        test cl, EXT_PACKET_ACCESS  ; clears CF
        jnz .done
.absent:
        stc
.done:
        pop dx
        pop cx
        pop bx
        pop ax
        ret

; useLba: the access path of the sector a slot header names. The extensions
; are used when they are present for the slot's drive and either the option
; says "always" or the sector lies beyond "over 8G": a recorded cylinder of
; 1023 or more, or an LBA of 00FF0000h or more. The header's CHS and LBA are
; taken as recorded; nothing is converted and no geometry is asked for.
; In: SI = slot. Reads int13Extension.
; Out: CF set = by LBA (42h/43h), CF clear = by CHS (02h/03h).
; Keeps every register. Memory written: none.
useLba:
        push ax
        push dx
        mov dl, [si + SLOT_DRIVE]
        call extensionsPresent
        jc .chs
        cmp byte [int13Extension], INT13_ALWAYS
        je .lba
        mov ah, [si + SLOT_SECTOR]
        shr ah, 6               ; AH = cylinder bits 8-9
        mov al, [si + SLOT_CYLINDER]
        cmp ax, CHS_LAST_CYLINDER
        jae .lba
        cmp word [si + SLOT_LBA + 2], LBA_HIGH_OVER_8G
        jae .lba
.chs:
        clc
        jmp .done
.lba:
        stc
.done:
        pop dx
        pop ax
        ret

; slotBelowLimit: the first step of every transfer. A slot at or above
; SlotLimit is refused and marks SlotOverflow, so the BIOS is never asked to
; fill memory the slot list may not use.
; In: SI = slot.
; Out: CF clear = below the limit; CF set = refused. Keeps every register.
; Memory written: SlotOverflow = 1 when refused.
slotBelowLimit:
        cmp si, [SlotLimit]     ; CF set when below
        cmc
        jnc .done
        mov byte [SlotOverflow], 1
.done:
        ret

; chsTransfer: one sector by CHS, as the slot header records it.
;   INT 13h AH = 02h/03h, AL = 1, CH = slot byte 3, CL = slot byte 2,
;   DH = slot byte 1, DL = slot byte 4, ES:BX = the slot's sector image.
; In: SI = slot, AH = DISK_READ or DISK_WRITE.
; Out: CF clear = done, CF set = failed or refused by the limit.
; Keeps every register. Memory written: the sector image on a read;
; SlotOverflow when refused.
chsTransfer:
        call slotBelowLimit
        jc .done
        push ax
        push bx
        push cx
        push dx
        mov al, 1
        mov dh, [si + SLOT_HEAD]
        mov cx, [si + SLOT_SECTOR]  ; CL = sector and cylinder bits 8-9, CH = cylinder bits 0-7
        mov dl, [si + SLOT_DRIVE]
        lea bx, [si + SLOT_DATA]
        int DISK_INT            ; CF set on failure, AH = status
        pop dx
        pop cx
        pop bx
        pop ax
.done:
        ret

; lbaTransfer: one sector through the extensions at the slot's LBA, by the
; one DiskAddressPacket: count 1, buffer = the slot's sector image in this
; segment, LBA = slot bytes 8-11 (its size byte and upper LBA keep their
; initial values).
;   INT 13h AH = 42h/43h, AL = 0 (write flags: no verify), DL = slot byte 4,
;   DS:SI = the packet.
; In: SI = slot, AH = DISK_EXT_READ or DISK_EXT_WRITE.
; Out: CF clear = done, CF set = failed or refused by the limit.
; Keeps every register. Memory written: the packet's count, buffer and LBA;
; the sector image on a read; SlotOverflow when refused.
lbaTransfer:
        call slotBelowLimit
        jc .done
        push ax
        push dx
        push si
        mov word [DiskAddressPacket + DAP_COUNT], 1
        lea dx, [si + SLOT_DATA]
        mov [DiskAddressPacket + DAP_BUFFER_OFFSET], dx
        mov [DiskAddressPacket + DAP_BUFFER_SEGMENT], ds
        mov dx, [si + SLOT_LBA]
        mov [DiskAddressPacket + DAP_LBA], dx
        mov dx, [si + SLOT_LBA + 2]
        mov [DiskAddressPacket + DAP_LBA + 2], dx
        mov dl, [si + SLOT_DRIVE]
        mov al, EXT_WRITE_FLAGS
        mov si, DiskAddressPacket
        int DISK_INT            ; CF set on failure, AH = status
        pop si
        pop dx
        pop ax
.done:
        ret

; transferByChosenPath: useLba, then chsTransfer or lbaTransfer; the form
; the scan and the table writer use, with the outcome in CF. The limit is
; checked before the path is decided, so a refused slot costs no BIOS call,
; not even the presence test.
; In: SI = slot, AH = DISK_READ or DISK_WRITE (the CHS function numbers;
; the extended path takes the matching 42h/43h).
; Out: CF clear = done, CF set = failed or refused by the limit.
; Keeps every register. Memory written: as the transfer chosen.
transferByChosenPath:
        call slotBelowLimit
        jc .done
        call useLba
        jnc chsTransfer         ; its ret returns to our caller
        push ax
        add ah, EXT_FROM_CHS
        call lbaTransfer
        pop ax
.done:
        ret

; slotTransfer: transferByChosenPath with the result word the boot loader,
; the NTFS pass and the tool's entries test.
; In: SI = slot, AH = DISK_READ or DISK_WRITE.
; Out: AX = 0 on success, 0100h on failure (CF set as well).
; Keeps every other register. Memory written: as the transfer chosen.
slotTransfer:
        call transferByChosenPath
        mov ax, 0               ; mov keeps CF
        jnc .done
        mov ax, TRANSFER_FAILED
.done:
        ret

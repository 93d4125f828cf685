; The V1 boot block: a boot menu of the four primary entries of every hard
; disk that fits, with its hide table, into the 446 bytes in front of the
; partition table of an MBR.
;
; The BIOS loads it to 0000:7C00. It moves itself to 0000:0600, reads the
; MBR of every hard disk, draws them as a grid (one column per disk), lets
; the user move the selection and toggle entries between active and visible
; and inactive and hidden, writes all MBRs back and starts the selected
; partition's boot sector with DL = its drive and SI = its entry.
;
; Registers while the menu runs: SI = address of the selected entry in the
; MBR buffers (0 while the selection is unset, before the first drawing);
; DS = ES = SS = 0, DF = 0. The routines say which registers they change:
; the block has no bytes to spare for saving those its callers do not need.

%include "bios_calls.inc"
%include "v1_layout.inc"
%define PLACE_ORIGIN blockStart  ; the block is assembled with org blockStart
%include "place.inc"
%include "v1_console.inc"

        bits 16
        cpu 386
        org blockStart

SCAN_A             equ 1Eh       ; the A key, either case
SCAN_B             equ 30h       ; the B key, either case
HIDDEN_BIT         equ 10h       ; hidden form = visible ID OR 10h
SIGNATURE_HIGH     equ BOOT_SIGNATURE_OFFSET + 1   ; byte 1FFh: AAh in a signed MBR
; An entry's start C/H/S behind its head byte: sector byte, then cylinder
; byte, as INT 13h takes them in CL and CH.
ENTRY_START_CX     equ PARTITION_START_CHS_OFFSET + 1

; From the address after a table's fourth entry (low byte 00h) to the next
; disk's byte 1FFh and to its first entry.
TABLE_END          equ firstTable + PARTITION_TABLE_ENTRIES * PARTITION_ENTRY_BYTES
TABLE_END_TO_NEXT_SIGNATURE equ mbrBuffers + mbrBufferStride + SIGNATURE_HIGH - TABLE_END
TABLE_END_TO_NEXT_TABLE     equ firstTable + mbrBufferStride - TABLE_END

%if TABLE_END & 0FFh
  %error the partition tables must end on a 256-byte boundary
%endif
%if mbrBufferStride != 200h || (firstTable >> 9) != (TABLE_END - 1) >> 9
  %error the drive number is taken from the entry address: one table per 200h
%endif

start:
        ; The BIOS jumped to 0000:7C00 or 07C0:0000; only position-free code
        ; runs until the far jump into the moved copy.
        xor ax, ax
        mov ss, ax
        mov sp, loadAddress
        mov ds, ax
        mov es, ax
        mov si, sp                      ; from loadAddress ...
        mov di, blockStart              ; ... to blockStart, the table stays
        mov cx, blockEnd - blockStart
        cld
        rep movsb
        jmp 0:moved                     ; also sets CS = 0
moved:
        ; Read the MBRs of 80h, 81h, ... until a read fails or the grid is
        ; full, and clear byte 1FFh of the buffer where that happened, so
        ; that neither the grid nor the write-back takes it for a disk.
        mov bx, mbrBuffers
        mov dx, FIRST_HARD_DISK         ; DH = head 0
.read:  cmp dl, FIRST_HARD_DISK + diskLimit
        je .stop
        mov ax, (DISK_READ << 8) | 1
        call mbrStep
        jnc .read
.stop:  mov byte [bx + SIGNATURE_HIGH], 0
        clear_screen
        xor si, si                      ; selection unset

menu:
        ; Draw every cell of the listed disks. While the selection is unset,
        ; the first active entry drawn (boot flag bit 7) becomes it.
        mov bx, firstTable
        mov dx, (gridRow << 8) | gridColumn
.cell:  test si, si
        jnz .draw
        test byte [bx + PARTITION_BOOT_FLAG_OFFSET], PARTITION_ACTIVE
        jz .draw
        mov si, bx
.draw:  call drawCell
        call nextEntry
        jnc .cell
        test si, si                     ; no active entry: disk 0, entry 0
        jnz .keys
        mov si, firstTable
.keys:  mov [v1SelEntry], si
        mov ah, KEYBOARD_READ           ; INT 16h AH=00h: AH = scan code, AL = character
        int KEYBOARD_INT
        mov bx, si
        cmp al, CHAR_RETURN
        je returnKey
        mov al, ah                      ; scan code: CMP AL is one byte shorter
        cmp al, SCAN_B
        je boot
        cmp al, SCAN_A
        je aKey
        ; A move gives a candidate in CX, which becomes the selection only if
        ; it is the address of a listed entry: moving off the grid, up from
        ; entry 1, down from entry 4, left from disk 1 or right from the last
        ; listed disk, leads to no such address. Any other key leaves CX = SI.
        mov cx, si
        cmp al, SCAN_UP
        jne .down
        sub cl, PARTITION_ENTRY_BYTES
.down:  cmp al, SCAN_DOWN
        jne .left
        add cl, PARTITION_ENTRY_BYTES
.left:  cmp al, SCAN_LEFT
        jne .right
        sub ch, mbrBufferStride >> 8
.right: cmp al, SCAN_RIGHT
        jne .check
        add ch, mbrBufferStride >> 8
.check: mov bx, firstTable
.find:  cmp bx, cx
        je .move
        call nextEntry
        jnc .find
        jmp menu
.move:  mov si, cx
redraw: jmp menu                        ; also a short way back for the boot

aKey:
        ; Boot flag exactly 80h: inactive and hidden; else active and visible.
        mov al, [bx + PARTITION_BOOT_FLAG_OFFSET]
        xor al, PARTITION_ACTIVE
        jz .mark
        mov al, PARTITION_ACTIVE
.mark:  call markEntry
        jmp menu

returnKey:
        ; Every listed entry inactive and hidden but the selection, which
        ; becomes active and visible.
        mov bx, firstTable
.mark:  mov al, 0
        cmp bx, si
        jne .hide
        mov al, PARTITION_ACTIVE
.hide:  call markEntry
        call nextEntry
        jnc .mark

boot:
        ; Write the MBRs back from 80h on, each only if its byte 1FFh is
        ; AAh; the first buffer without it or the first failed write ends
        ; the writing.
        mov bx, mbrBuffers
        mov dx, FIRST_HARD_DISK         ; DH = head 0
.write: cmp byte [bx + SIGNATURE_HIGH], BOOT_SIGNATURE >> 8
        jne .written
        mov ax, (DISK_WRITE << 8) | 1
        call mbrStep
        jnc .write
.written:
        clear_screen
        ; Drive 80h + k: the entry address of disk k, 9C0h + 200h k + 10h j,
        ; shifted right by 9 is 4 + k.
        mov dx, si
        shr dx, 9
        add dl, FIRST_HARD_DISK - (firstTable >> 9)
        mov dh, [si + PARTITION_START_CHS_OFFSET] ; INT 13h AH=02h, DH = head, DL = drive,
        mov cx, [si + ENTRY_START_CX]   ; CL = sector and cylinder bits 8-9, CH = cylinder,
        mov bx, loadAddress             ; ES:BX = buffer, AL = 1 sector;
        mov ax, (DISK_READ << 8) | 1    ; CF set on failure
        int DISK_INT
        ; A sector that cannot be read or lacks 55h AAh is not started: the
        ; menu comes back instead.
        jc redraw
        cmp word [loadAddress + BOOT_SIGNATURE_OFFSET], BOOT_SIGNATURE
        jne redraw
        ; A sector of a type in V1HideTable that holds 80h as its drive
        ; number gets the drive it is started from.
        mov al, [si + PARTITION_TYPE_OFFSET]
        call hideLookup
        jne .start
        cmp byte [loadAddress + BOOT_DRIVE_OFFSET], FIRST_HARD_DISK
        jne .start
        mov [loadAddress + BOOT_DRIVE_OFFSET], dl
.start: jmp loadAddress                 ; 0000:7C00 (CS = 0 since the move), DL, SI = entry

%include "v1_grid.asm"
%include "v1_console.asm"
%include "v1_entries.asm"
%include "v1_disks.asm"

place_at V1HideTable, hideTable
        db carriedHideId0, carriedHideId1, carriedHideId2
%if $ - V1HideTable != hideTableCount
  %error V1HideTable must hold hideTableCount bytes
%endif
ends_at blockEnd

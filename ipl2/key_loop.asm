; The key loop of the menu: moves the selection, changes boot flags and IDs
; in the SlotList (marking each changed table), opens the presets, writes
; the tables, and boots. Nothing reaches a disk before [W], [B] or Return.
;
; DS = ES = the IPL segment, direction flag clear.

KEY_HELP_POSITION   equ (11 << 8) | 4
KEY_HELP_BLANKS     equ 230   ; what [I] blanks from row 11, column 4
ID_DIGITS_COLUMN    equ 6     ; the ID's two digits in a cell
SCAN_A              equ 1Eh
SCAN_B              equ 30h
CHAR_CASE_BIT       equ 20h   ; folds a capital letter to its small one

; keyLoop: one cycle a key: the key help at row 11, column 4, a key, the
; status line cleared, then the first row of the key table that matches:
;   E/e leave | Up, Down, Left, Right move | Shift+A flips bit 7 of the boot
;   flag | A without Shift switches hidden and visible | B writes and boots
;   | Return hides the others, activates and boots | W writes | I edits the
;   ID | M starts the MBR of the selection's disk | H and O open the presets.
; The keys that act on the selected entry do nothing while the list is
; empty (no readable first disk): there is no entry to change or boot.
; B and Return refuse an empty entry and one that starts at its disk's MBR
; (checkBootSector): there is no partition to boot.
; B and M start code only at boot: inside the tool they do nothing.
; In: the drawn menu, walkMode 0. Out: returns at the key E.
; Keeps nothing: every register may change.
keyLoop:
        mov dx, KEY_HELP_POSITION
        call setCursor
        mov si, keyHelpText
        call putString
        mov ah, KEYBOARD_READ
        int KEYBOARD_INT        ; AH = scan code, AL = character
        call clearStatusLine
        mov si, [selRecord]
        mov di, [selEntry]
        mov bl, al
        or bl, CHAR_CASE_BIT    ; BL = the character folded to small letters
        cmp bl, 'e'
        jne .up
        ret
.up:
        cmp ah, SCAN_UP
        jne .down
        mov ah, [selIndex]
        cmp ah, 1
        jbe .moved
        dec ah
        jmp .seek
.down:
        cmp ah, SCAN_DOWN
        jne .left
        mov ah, [selIndex]
        inc ah
.seek:
        mov al, [si + SLOT_DRIVE]
        mov [seekTarget], ax
        mov al, WALK_SELECT
        call walkInMode
        jmp .moved
.left:
        cmp ah, SCAN_LEFT
        jne .right
        mov al, [si + SLOT_DRIVE]
        cmp al, FIRST_HARD_DISK
        jbe .moved
        dec al
        jmp .nextDisk
.right:
        cmp ah, SCAN_RIGHT
        jne .shiftA
        mov al, [si + SLOT_DRIVE]
        inc al
.nextDisk:
        call selectOnDisk
.moved:
        call scrollToSelection
        jmp .redraw
.shiftA:
        cmp ah, SCAN_A
        jne .b
        cmp byte [SlotList + SLOT_KIND], KIND_END
        je keyLoop
        mov ah, KEYBOARD_SHIFTS
        int KEYBOARD_INT        ; AL = shift state
        test al, SHIFT_KEYS
        jz .a
        xor byte [di], PARTITION_ACTIVE
        jmp .marked
.a:
        mov al, [di + PARTITION_TYPE_OFFSET]
        call lookupHidePair     ; AL = visible, AH = hidden
        mov bl, 0               ; hidden: boot flag 00h
        cmp al, [di + PARTITION_TYPE_OFFSET]
        je .switch
        mov ah, al              ; hidden now: the visible ID, boot flag 80h
        mov bl, PARTITION_ACTIVE
.switch:
        mov [di + PARTITION_TYPE_OFFSET], ah
        mov [di], bl
        jmp .marked
.b:
        cmp ah, SCAN_B
        jne .return
        cmp byte [SlotList + SLOT_KIND], KIND_END
        je keyLoop
        cmp byte [UnderDos], 0
        jne keyLoop
        jmp .writeAndBoot
.return:
        cmp al, CHAR_RETURN
        jne .w
        cmp byte [SlotList + SLOT_KIND], KIND_END
        je keyLoop
        call returnKey
        jmp keyLoop
.w:
        cmp bl, 'w'
        jne .i
        call writeTablesAndOptions
        jmp .redraw             ; the one-active rule and the NTFS pass change entries
.i:
        cmp bl, 'i'
        jne .m
        cmp byte [SlotList + SLOT_KIND], KIND_END
        je keyLoop
        call editId
        jmp .redraw
.m:
        cmp bl, 'm'
        jne .h
        cmp byte [SlotList + SLOT_KIND], KIND_END
        je keyLoop
        cmp byte [UnderDos], 0
        jne keyLoop
        mov al, [si + SLOT_DRIVE]
        call bootDiskMbr        ; returns when refused or failed
        jmp keyLoop
.h:
        cmp bl, 'h'
        jne .o
        mov bx, hidePairPreset
        jmp .preset
.o:
        cmp bl, 'o'
        jne keyLoop
        mov bx, bootOptionPreset
.preset:
        call clearScreen
        call bx
        call clearScreen
        call hideCursor
        jmp .redraw
.marked:
        or byte [si + SLOT_KIND], KIND_CHANGED_BIT
.redraw:
        mov al, WALK_DRAW
        call walkInMode
        jmp keyLoop
.writeAndBoot:
        call checkBootSector    ; a start that is to fail writes nothing
        jc keyLoop
        call writeTablesAndOptions
        jc keyLoop
        call bootWithMessage    ; returns when the boot failed
        jmp keyLoop

; selectOnDisk: Left and Right: on another disk, the entry of the same
; index or, when the disk lists fewer, of the nearest lower one.
; In: AL = the drive to look on; selIndex. Out: the selection, when that
; disk lists an entry. Keeps every register.
selectOnDisk:
        push ax
        push bx
        mov bl, al
        and bl, DRIVE_NUMBER_BITS
        inc bl                  ; BL = selDisk once found
        mov ah, [selIndex]
.try:
        mov [seekTarget], ax
        push ax
        mov al, WALK_SELECT
        call walkInMode
        pop ax
        cmp [selDisk], bl
        je .done
        dec ah
        jnz .try
.done:
        pop bx
        pop ax
        ret

; returnKey: "[Return] active and boot": every other listed entry in
; hideScope's reach hidden (walk mode 84h), the selection made visible and
; active unless it is both already, the one-active rule, a redraw, and at
; boot the write and the boot. checkBootSector stops it first, with the
; entries and the disks unchanged: in both modes on an empty entry or one
; that starts at its disk's MBR, at boot also on a boot sector that cannot
; be read or lacks 55h AAh.
; In: SI = selRecord, DI = selEntry. Out: returns unless the partition
; booted. Keeps nothing.
returnKey:
        call checkBootSector    ; a start that is to fail changes nothing
        jc .done
        mov al, WALK_HIDE_OTHERS
        call walkInMode
        mov al, [di + PARTITION_TYPE_OFFSET]
        call lookupHidePair     ; AL = visible ID
        cmp al, [di + PARTITION_TYPE_OFFSET]
        jne .activate
        cmp byte [di], PARTITION_ACTIVE
        je .rule
.activate:
        mov [di + PARTITION_TYPE_OFFSET], al
        mov byte [di], PARTITION_ACTIVE
        or byte [si + SLOT_KIND], KIND_CHANGED_BIT
.rule:
        call ensureOneActive    ; acts when oneActiveRule is not 0

        mov al, WALK_DRAW
        call walkInMode
        cmp byte [UnderDos], 0
        jne .done
        call writeTablesAndOptions
        jc .done
        call bootWithMessage
.done:
        ret

; editId: "[I] edit id": the ID of the selected entry edited in its cell
; with editHexByte, under the editor's help at row 11; a changed value is
; stored and its table marked. A selection outside the window (a new pass
; finds the auto-boot entry without moving the window) has no cell on the
; screen, and the position its cell would have lies over the banner, the
; help or the information block: the window is first moved to it, as the
; arrow keys move it, and redrawn.
; In: SI = selRecord, DI = selEntry. Out: nothing. Keeps every register.
; Memory written: scrollDisk, scrollRow, editCellPos, the entry's ID and
; the slot's kind byte.
editId:
        pusha
        mov ax, [scrollDisk]    ; AL = scrollDisk, AH = scrollRow (adjacent bytes)
        call scrollToSelection
        cmp ax, [scrollDisk]
        je .locate
        mov al, WALK_DRAW
        call walkInMode
.locate:
        mov al, WALK_LOCATE
        call walkInMode
        call blankKeyHelp
        mov si, editorHelpText
        call putString
        mov dx, [editCellPos]
        add dl, ID_DIGITS_COLUMN
        mov al, [di + PARTITION_TYPE_OFFSET]
        call editHexByte        ; AL = the value
        cmp al, [di + PARTITION_TYPE_OFFSET]
        je .done
        mov [di + PARTITION_TYPE_OFFSET], al
        mov si, [selRecord]
        or byte [si + SLOT_KIND], KIND_CHANGED_BIT
.done:
        call blankKeyHelp
        popa
        ret

; blankKeyHelp: 230 blanks from row 11, column 4, and the cursor back there.
; In: nothing. Out: nothing. Keeps every register; writes no memory.
blankKeyHelp:
        push cx
        push dx
        mov dx, KEY_HELP_POSITION
        call setCursor
        mov cl, KEY_HELP_BLANKS
        call putSpaces
        call setCursor
        pop dx
        pop cx
        ret

keyHelpText:
        db "key: [A] change active [a] change 'A' [B] boot [I] edit id", 10, 13
        db "        [Return] active and boot [W] write table", 10, 13
        db "        [H] hide id pair [O] boot option [M] disk MBR", 0
editorHelpText:
        db "key: [0-9,A-F] edit value", 10, 13
        db "        [Return] complete input", 10, 13
        db "        [ESC] cancel input", 0

; The boot menu: its entry from the MBR stage, the menu pass with the Shift
; test, the countdown and the auto boot, and the choice of the auto-boot
; partition. The grid is drawn by PartitionWalk (partition_walk.asm); the
; keys are read by keyLoop (key_loop.asm).
;
; DS = ES = the IPL segment (0 at boot), direction flag clear. All output
; is teletype output through putChar and putString.

MENU_STACK_TOP      equ at_StackTopMenu   ; FFF0h, the menu's own stack top
SHIFT_KEYS          equ 03h   ; INT 16h 02h: right and left Shift
COUNTDOWN_POSITION  equ (11 << 8) | 4
COUNTDOWN_BLANKS    equ 41    ; what the end of the countdown blanks on the status line
AUTO_BOOT_PREVIOUS  equ 1     ; autoBootChoice: "previous '*' partition"
HIDE_SCOPE_BOTH     equ 2     ; hideScope: primary entries first, then all
HIDE_SCOPE_ALL      equ 1

; menuEntry: where the stage enters, with DS = ES = SS = 0. Sets the menu's
; own stack and runs menu passes for ever.
; In: nothing. Out: does not return.
place menuEntry
        xor ax, ax
        mov ss, ax
        mov sp, MENU_STACK_TOP
        mov ds, ax
        mov es, ax
        cld
.pass:
        call menuPass
        jmp .pass

; menuPass: one pass of the menu. The SlotList is scanned afresh (what was
; changed and not written is gone). At boot, with menuDisplay set and no
; Shift held, the auto-boot partition boots without a word on the screen;
; otherwise the grid is drawn, and with autoBootSeconds the countdown runs:
; when it runs out the auto-boot partition boots, a key stops it and stays
; for the key loop. The auto boot writes nothing; when it fails, the menu
; comes up. Under the tool (UnderDos) the menu comes up at once.
; In: nothing. Out: returns when the key loop ends with the key E.
; Keeps nothing: every register may change.
menuPass:
        call scanAllDrives
        cmp byte [UnderDos], 0
        jne .menu
        cmp byte [menuDisplay], 0
        je .draw
        mov ah, KEYBOARD_SHIFTS
        int KEYBOARD_INT        ; AL = shift state
        test al, SHIFT_KEYS
        jz .autoBoot
.draw:
        call clearScreen
        call hideCursor
        call drawAutoBootChoice
        mov cl, [autoBootSeconds]
        test cl, cl
        jz .menu
        call countdown
        jc .menu
.autoBoot:
        call findAutoBoot
        call showCursor
        mov si, [selRecord]
        mov di, [selEntry]
        call bootPartition      ; returns only when the boot failed
.menu:
        call clearScreen
        call hideCursor
        call drawAutoBootChoice
        cmp byte [SlotOverflow], 0
        je .keys
        mov si, overflowText
        call statusMessage
.keys:
        jmp keyLoop             ; its return ends the pass

; drawAutoBootChoice: selects the auto-boot partition and draws the grid.
; In: nothing. Out: nothing. Keeps every register.
; Memory written: the selection, walkMode.
drawAutoBootChoice:
        push ax
        call findAutoBoot
        mov al, WALK_DRAW
        call walkInMode
        pop ax
        ret

; countdown: first discards every waiting key, then counts n =
; autoBootSeconds down to 1: "auto boot to " n " sec.   " at row 11,
; column 4 (the blanks wipe what a longer number left), one unit of wait,
; and a look for a key, which is left waiting. When n runs out, 41 blanks
; go over the status line.
; In: CL = n (1 to 255).
; Out: CF set = a key is waiting; CF clear = the count ran out.
; Keeps every register but the flags.
countdown:
        pusha
.discard:
        mov ah, KEYBOARD_CHECK
        int KEYBOARD_INT        ; ZF clear: a key waits
        jz .count
        mov ah, KEYBOARD_READ
        int KEYBOARD_INT
        jmp .discard
.count:
        mov dx, COUNTDOWN_POSITION
        call setCursor
        mov si, autoBootText
        call putString
        movzx ax, cl
        call putDecimal
        mov si, secondsText
        call putString
        mov al, 1
        call waitSeconds
        mov ah, KEYBOARD_CHECK
        int KEYBOARD_INT
        jnz .key
        dec cl
        jnz .count
        mov dx, STATUS_POSITION
        call setCursor
        mov cl, COUNTDOWN_BLANKS
        call putSpaces
        clc
        popa
        ret
.key:
        stc
        popa                    ; popa keeps the flags
        ret

; findAutoBoot: selects the auto-boot partition: with autoBootChoice 1 the
; entry (prevDrive, prevIndex); otherwise the first entry with boot flag
; 80h, among the primary entries (hideScope 0 and 3-255), among all entries
; (hideScope 1), or first among the primary and then among all entries
; (hideScope 2). When nothing is found, the first entry of the first slot.
; In: nothing. Out: selDisk, selIndex, selRecord, selEntry; walkMode 0.
; Keeps every register. Memory written: those variables, seekTarget;
; hideScope only for the time of the walks.
findAutoBoot:
        push ax
        mov byte [selIndex], 0
        cmp byte [autoBootChoice], AUTO_BOOT_PREVIOUS
        jne .firstActive
        mov ax, [prevDrive]     ; AL = prevDrive, AH = prevIndex (adjacent bytes)
        mov [seekTarget], ax
        mov al, WALK_SELECT
        call walkInMode
        jmp .fallBack
.firstActive:
        mov al, WALK_FIND_ACTIVE
        mov ah, [hideScope]
        cmp ah, HIDE_SCOPE_BOTH
        jne .once
        mov byte [hideScope], 0
        call walkInMode
        mov byte [hideScope], HIDE_SCOPE_ALL
        cmp byte [selIndex], 0
        jne .restore
        call walkInMode
.restore:
        mov [hideScope], ah
        jmp .fallBack
.once:
        call walkInMode
.fallBack:
        cmp byte [selIndex], 0
        jne .done
        mov word [selRecord], SlotList
        mov word [selEntry], SlotList + SLOT_TABLE
        mov word [selDisk], 0101h ; selDisk 1, selIndex 1 (adjacent bytes)
.done:
        pop ax
        ret

overflowText:
        db "WARNING: too many partitions, not avail all partition.", 0
autoBootText:
        db "auto boot to ", 0
secondsText:
        db " sec.   ", 0

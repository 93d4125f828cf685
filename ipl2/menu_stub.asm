; menuEntry: where the MBR stage enters the extraMBR code at 0000:0850.
; Until the boot menu is part of this block it only shows that it was
; reached: the text below on the debug port E9h (which QEMU's debugcon and
; the tool's PC record) and on the screen, then it waits for keys for ever.
; In: DS = ES = SS = 0 from the stage. Out: does not return.

DEBUG_PORT equ 0E9h

place menuEntry
        xor ax, ax
        mov ss, ax
        mov sp, at_StackTopFallback
        mov ds, ax
        mov es, ax
        cld
        mov si, menuReachedText
.debugPort:
        lodsb
        test al, al
        jz .screen
        out DEBUG_PORT, al
        jmp .debugPort
.screen:
        mov si, menuReachedText
        call putString
.wait:
        mov ah, KEYBOARD_READ
        int KEYBOARD_INT
        jmp .wait

menuReachedText:
        db "kavrex V2 menu reached", 13, 10, 0

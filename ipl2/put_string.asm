; Text output of the MBR stage, which the menu uses for all its texts.

; putString: prints a zero-terminated text with the BIOS teletype function,
; so CR, LF and BS act on the cursor.
; In:  DS:SI = the text.
; Out: nothing. Flags: no result; DF cleared.
; Keeps every register; writes no memory.
place putString
        push ax
        push si
        cld                     ; callers under the tool may leave DF set
.next:
        lodsb
        test al, al
        jz .done
        call putChar
        jmp .next
.done:
        pop si
        pop ax
        ret

; putChar: one character at the cursor of page 0; the cursor advances,
; CR, LF and BS act on it and the screen scrolls at the bottom.
; In:  AL = the character.
; Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
putChar:
        push ax
        push bx
        mov ah, VIDEO_TELETYPE  ; AL = character
        mov bx, VIDEO_TELETYPE_BX ; BH = page 0, BL = colour where one applies
        int VIDEO_INT
        pop bx
        pop ax
        ret

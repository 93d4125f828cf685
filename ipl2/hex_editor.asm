; editHexByte: the two-digit hexadecimal editor of partition IDs and hide
; pairs. The normal cursor stands on the digit being edited: Left and Right
; move it between the two digits, 0-9, a-f and A-F replace the digit under
; it (after which it stands on the low digit), Return ends with the value
; shown, ESC with the start value; other keys are ignored. The cursor is
; hidden again on the way out.
; In: DX = position of the two digits (DH row, DL column), AL = start value.
; Out: AL = the final value. Keeps every other register; writes no memory.

EDITOR_HIGH_DIGIT   equ 1     ; CL while the cursor is on the high digit

editHexByte:
        push bx
        push cx
        call showCursor
        mov bl, al              ; BL = the start value
        mov bh, al              ; BH = the value shown
        mov cl, EDITOR_HIGH_DIGIT
.show:
        call setCursor
        mov al, bh
        call putHexByte
        mov al, CHAR_BACKSPACE
        call putChar
        test cl, cl
        jz .key
        call putChar            ; back to the high digit
.key:
        mov ah, KEYBOARD_READ
        int KEYBOARD_INT        ; AH = scan code, AL = character
        cmp ah, SCAN_LEFT
        jne .right
        mov cl, EDITOR_HIGH_DIGIT
        jmp .show
.right:
        cmp ah, SCAN_RIGHT
        jne .return
        mov cl, 0
        jmp .show
.return:
        cmp al, CHAR_RETURN
        je .done
        cmp al, CHAR_ESC
        jne .digit
        mov bh, bl
        jmp .done
.digit:
        call hexDigitValue      ; AL = 0-15, CF set for any other key
        jc .show
        test cl, cl
        jz .low
        shl al, 4
        and bh, 0Fh
        jmp .store
.low:
        and bh, 0F0h
.store:
        or bh, al
        mov cl, 0
        jmp .show
.done:
        call hideCursor
        mov al, bh
        pop cx
        pop bx
        ret

; hexDigitValue: the value of a hexadecimal digit character.
; In: AL = character. Out: CF clear and AL = 0-15, or CF set and AL changed
; when the character is no digit. Keeps every other register.
hexDigitValue:
        cmp al, '0'
        jb .none
        cmp al, '9'
        jbe .decimal
        or al, CHAR_CASE_BIT    ; 'A'-'F' as 'a'-'f'
        cmp al, 'a'
        jb .none
        cmp al, 'f'
        ja .none
        sub al, 'a' - 10        ; clears CF
        ret
.decimal:
        sub al, '0'             ; clears CF
        ret
.none:
        stc
        ret

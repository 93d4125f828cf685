; Screen output of the V1 block, all through the BIOS video service.

; putHex: prints a byte as two upper-case hexadecimal digits.
; In: AL = byte. Out: nothing. Changes AL.
putHex:
        push ax
        shr al, 4
        call putNibble
        pop ax
        ; falls into putNibble for the low digit

; putNibble: prints bits 0-3 of AL as one upper-case hexadecimal digit.
; In: AL. Out: nothing. Changes AL.
putNibble:
        and al, 0Fh
        add al, '0'
        cmp al, '9' + 1
        jb putChar
        add al, 'A' - ('9' + 1)
        ; falls into putChar

; putChar: writes one character at the cursor, which advances.
; In: AL = character. Out: nothing; keeps all registers.
putChar:
        pusha
        mov ah, VIDEO_TELETYPE          ; INT 10h AH=0Eh, AL = character, BH = page
        mov bh, VIDEO_PAGE              ; (BL, the colour of graphics modes, unused)
        int VIDEO_INT
        popa
        ret

; putPair: writes two characters at the cursor, which advances.
; In: AL = first character, AH = second. Out: nothing. Changes AL.
putPair:
        call putChar
        mov al, ah
        jmp putChar

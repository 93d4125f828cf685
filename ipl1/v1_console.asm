; Screen output of the V1 block, all through the BIOS video service.

; put_hex: prints a byte as two upper-case hexadecimal digits.
; In: AL = byte. Out: nothing. Changes AL.
put_hex:
        push ax
        shr al, 4
        call put_nibble
        pop ax
        ; falls into put_nibble for the low digit

; put_nibble: prints bits 0-3 of AL as one upper-case hexadecimal digit.
; In: AL. Out: nothing. Changes AL.
put_nibble:
        and al, 0Fh
        add al, '0'
        cmp al, '9' + 1
        jb put_char
        add al, 'A' - ('9' + 1)
        ; falls into put_char

; put_char: writes one character at the cursor, which advances.
; In: AL = character. Out: nothing; keeps all registers.
put_char:
        pusha
        mov ah, VIDEO_TELETYPE          ; INT 10h AH=0Eh, AL = character, BH = page
        mov bh, VIDEO_PAGE              ; (BL, the colour of graphics modes, unused)
        int VIDEO_INT
        popa
        ret

; put_pair: writes two characters at the cursor, which advances.
; In: AL = first character, AH = second. Out: nothing. Changes AL.
put_pair:
        call put_char
        mov al, ah
        jmp put_char

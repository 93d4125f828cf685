; Number and status-line printers of the V2 boot code, on top of putChar,
; putString and setCursor. Hexadecimal digits are upper case.

; putSpaces: prints n blanks.
; In:  CL = n (1 to 255); CH is not used.
; Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
putSpaces:
        push ax
        push cx
        xor ch, ch
        mov al, CHAR_SPACE
.next:
        call putChar
        loop .next
        pop cx
        pop ax
        ret

; blankRows: blanks a block of rows, each from the same column.
; In:  DH = the first row, DL = the column, CL = blanks a row (1 to 255),
;      CH = rows (at least 1).
; Out: nothing; the cursor is left behind the last blank. Flags: no result.
; Keeps every register; writes no memory.
blankRows:
        push cx
        push dx
.row:
        call setCursor
        call putSpaces
        inc dh
        dec ch
        jnz .row
        pop dx
        pop cx
        ret

; putHexDigit: prints the low four bits of AL as one of 0-9, A-F.
; In:  AL. Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
putHexDigit:
        push ax
        and al, 0Fh
        ; 0-9 become 30h-39h and 10-15 become 41h-46h: the compare sets
        ; carry below 10, SBB then gives 96h-9Fh or A1h-A6h, and DAS brings
        ; those to the ASCII digits and letters.
        cmp al, 10
        sbb al, 69h
        das
        call putChar
        pop ax
        ret

; putHexByte: prints AL as two hexadecimal digits, high digit first.
; In:  AL. Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
putHexByte:
        push ax
        shr al, 4
        call putHexDigit
        pop ax
        jmp putHexDigit         ; the low digit; its return is ours

; putDecimal: prints AX in decimal without leading zeros (0 prints as 0).
; In:  AX. Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
putDecimal:
        push bx
        mov bl, 0               ; the blank switch: leading zeros print nothing
        jmp printDecimal

; putDecimal5: prints AX in decimal in exactly five columns, right-aligned,
; leading zeros as blanks.
; In:  AX. Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
putDecimal5:
        push bx
        mov bl, 1               ; the blank switch: leading zeros print blanks
        ; falls through

; printDecimal: the common body of putDecimal and putDecimal5, which push BX.
; For each divisor the digit is the quotient and the value the remainder; a
; digit prints when it is not 0, when an earlier one printed, or when it is
; the last; otherwise a blank or nothing, as BL says.
; In:  AX = value, BL = the blank switch (1: blanks), the caller's BX on
;      the stack (popped here). Out: nothing.
printDecimal:
        push ax
        push cx
        push dx
        push si
        mov si, decimalDivisors
        mov bh, 0               ; BH = 1 once a digit has printed
.next:
        mov cx, [si]
        xor dx, dx
        div cx                  ; AX = digit, DX = remainder
        cmp cx, 1
        je .digit
        test al, al
        jnz .digit
        test bh, bh
        jnz .digit
        test bl, bl
        jz .following
        mov al, CHAR_SPACE
        call putChar
        jmp .following
.digit:
        add al, '0'
        call putChar
        mov bh, 1
.following:
        mov ax, dx
        add si, 2
        cmp cx, 1
        jne .next
        pop si
        pop dx
        pop cx
        pop ax
        pop bx
        ret

decimalDivisors:
        dw 10000, 1000, 100, 10, 1

; putMegabytes: prints a sector count as whole megabytes in five columns:
; putDecimal5 of (count >> 11) modulo 65536.
; In:  DX:AX = sector count. Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
putMegabytes:
        push ax
        shrd ax, dx, 11         ; AX = bits 11-26 of DX:AX; DX is not changed
        call putDecimal5
        pop ax
        ret

; statusMessage: prints a text on the status line (row 17, column 4), over
; whatever stands there.
; In:  DS:SI = zero-terminated text. Out: nothing; the cursor behind the text.
; Flags: no result. Keeps every register; writes no memory.
statusMessage:
        push dx
        mov dx, STATUS_POSITION
        call setCursor
        call putString
        pop dx
        ret

; clearStatusLine: 60 blanks from row 17, column 4; the cursor stays behind
; them.
; In:  nothing. Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
clearStatusLine:
        push cx
        push dx
        mov dx, STATUS_POSITION
        call setCursor
        mov cl, STATUS_WIDTH
        call putSpaces
        pop dx
        pop cx
        ret

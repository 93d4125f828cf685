; BIOS console wrappers of the V2 boot code (putChar lies in the MBR stage
; beside putString). All output goes to page 0 of the text screen; no result
; of these calls is tested.

; setCursor: moves the cursor of page 0.
; In:  DH = row (0-24), DL = column (0-79).
; Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
setCursor:
        push ax
        push bx
        mov ah, VIDEO_SET_CURSOR
        mov bh, VIDEO_PAGE      ; BH = page, DH = row, DL = column
        int VIDEO_INT
        pop bx
        pop ax
        ret

; clearScreen: sets the current video mode again, which blanks the screen
; and homes the cursor.
; In:  nothing. Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
clearScreen:
        push ax
        push bx
        mov ah, VIDEO_GET_MODE  ; returns AL = mode, AH = columns, BH = page
        int VIDEO_INT
        mov ah, VIDEO_SET_MODE  ; AL = that mode
        int VIDEO_INT
        pop bx
        pop ax
        ret

; showCursor: the normal underline cursor (shape 0607h).
; In:  nothing. Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
showCursor:
        push cx
        mov cx, CURSOR_NORMAL
        jmp setCursorShape

; hideCursor: no visible cursor (shape 2100h).
; In:  nothing. Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
hideCursor:
        push cx
        mov cx, CURSOR_HIDDEN
        ; falls through

; setCursorShape: tail of showCursor and hideCursor; pops the CX they pushed.
; In:  CH = start line, CL = end line; the caller's CX on the stack.
setCursorShape:
        push ax
        mov ah, VIDEO_CURSOR_SHAPE
        int VIDEO_INT
        pop ax
        pop cx
        ret

; waitSeconds: pauses n units of 1,048,576 microseconds: CX:DX = (n x 16):0,
; of which only the low 8 bits of n x 16 take effect (n is 1 to 3 in every
; call). Where the BIOS lacks the wait, there is no pause.
; In:  AL = n.
; Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
waitSeconds:
        push ax
        push cx
        push dx
        mov cl, al
        shl cl, 4               ; CL = n x 16 in 8 bits
        xor ch, ch              ; CX = high word of the microseconds
        xor dx, dx              ; DX = low word
        mov ah, SYSTEM_WAIT
        int SYSTEM_INT
        pop dx
        pop cx
        pop ax
        ret

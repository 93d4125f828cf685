; A block for the machine benchmarks, loaded at a segment and entered by far
; calls through its entry table.
;
; Entries (offsets in the block's segment):
;   0000h returnEntry   returns at once: the bare cost of a far call.
;   0003h spinEntry     an endless loop of ordinary register, memory and
;                       branch instructions; only the caller's instruction
;                       budget ends it, so the budget over the time taken is
;                       the CPU's speed.

        cpu 386
        bits 16
        org 0

SPIN_ENTRY_OFFSET       equ 3

; ---------------------------------------------------------------------------
; returnEntry: In: nothing. Out: nothing. Keeps every register and the flags.
; ---------------------------------------------------------------------------
returnEntry:
        retf

%if ($ - $$) > SPIN_ENTRY_OFFSET
%error the entry table is over by %eval(($ - $$) - SPIN_ENTRY_OFFSET) bytes
%endif
        times SPIN_ENTRY_OFFSET - ($ - $$) nop

; ---------------------------------------------------------------------------
; spinEntry: In: DS = the block's segment. Out: never returns.
; Flags: changed. Memory written: [counter], [total].
; ---------------------------------------------------------------------------
spinEntry:
        xor ax, ax
        xor dx, dx
        mov si, counter
.again: inc ax
        add [si], ax            ; a memory read and write each pass
        mov bx, [si]
        xor bx, ax
        shr bx, 1
        jc .odd                 ; the branch goes both ways as the sum changes
        add [total], bx
        jmp .again
.odd:   inc dx
        jmp .again

counter dw 0
total   dw 0

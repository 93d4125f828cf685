; lookupHidePair: the pair of a partition type ID in the HidePairTable. The
; pairs are searched from pair 1; the first one holding the ID in either
; byte is its pair; an ID in no pair is paired with itself. An entry is
; visible when its ID equals the visible ID returned, hidden otherwise.
; In:  AL = ID; DS = the segment.
; Out: AL = visible ID, AH = hidden ID. Flags: no result.
; Keeps every other register; writes no memory.
lookupHidePair:
        push cx
        push si
        mov si, HidePairTable
        mov cx, (at_iplChecksum - at_HidePairTable) / 2
.next:
        cmp al, [si]
        je .found
        cmp al, [si + 1]
        je .found
        add si, 2
        loop .next
        mov ah, al              ; in no pair: visible and hidden are the ID
        jmp .done
.found:
        mov ax, [si]            ; AL = visible ID, AH = hidden ID
.done:
        pop si
        pop cx
        ret

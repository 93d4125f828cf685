; The partition entries in the MBR buffers: walking the listed disks' tables,
; the hide table, and the two states an entry is switched between.

; hideLookup: tells whether a type ID belongs to V1HideTable, that is
; whether its hidden form (ID OR 10h) is one of the table's bytes. An unused
; byte (00h) never matches, as no hidden form is 00h.
; In: AL = type ID. Out: ZF set if it belongs; AL = the hidden form.
; Changes CX, DI.
hideLookup:
        or al, HIDDEN_BIT
        mov di, V1HideTable             ; ES = 0, DF = 0 since the start
        mov cx, hideTableCount
        repne scasb                     ; ZF set on the first equal byte
        ret

; markEntry: makes an entry active and visible or inactive and hidden. A
; type outside V1HideTable keeps its ID.
; In: BX = entry address, AL = PARTITION_ACTIVE (boot flag 80h and the
; visible form) or 00h (boot flag 00h and the hidden form).
; Out: nothing. Changes AX, CX, DI. Memory: the entry's boot flag and type.
markEntry:
        mov [bx + PARTITION_BOOT_FLAG_OFFSET], al
        mov ah, al
        mov al, [bx + PARTITION_TYPE_OFFSET]
        call hideLookup                ; AL = hidden form
        jne .done
        shr ah, 3                       ; 80h >> 3 = HIDDEN_BIT: the visible form
        xor al, ah
        mov [bx + PARTITION_TYPE_OFFSET], al
.done:  ret

; nextEntry: steps to the next entry of the listed disks, and its cell's
; place on the screen along with it. Disk 0 is always listed; disk k + 1
; follows disk k if its buffer ends in AAh.
; In: BX = an entry of a listed disk, DH/DL = row/column of its cell.
; Out: BX = the next entry, DH/DL = its cell, CF clear; CF set (BX past the
; last table) when BX was the last listed entry.
nextEntry:
        add bx, PARTITION_ENTRY_BYTES
        inc dh
        test bl, bl                     ; the address after a fourth entry ends in 00h
        jnz .done                       ; (TEST cleared CF)
        cmp byte [bx + TABLE_END_TO_NEXT_SIGNATURE], BOOT_SIGNATURE >> 8
        jne .last
        add bx, TABLE_END_TO_NEXT_TABLE
        mov dh, gridRow
        add dl, diskColumns             ; no carry on the screen: CF clear
        ret
.last:  stc
.done:  ret

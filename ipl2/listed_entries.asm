; The entries the menu lists, in the menu's order and numbering: for each
; slot of the SlotList, the four entries of a drive's MBR (empty ones
; included) and the entries of an extended table whose type is neither 00h
; nor 05h. Disks count from 1 at each MBR slot, entries from 1 within a
; disk. The menu's PartitionWalk and the NTFS pass both go through here, so
; the two digits of a "hide NTFS #" line name the cell of the grid.

; eachListedEntry: calls a routine for every listed entry.
; In: BP = the routine; BX and DX reach it unchanged. The routine is called
; with SI = the entry's slot, DI = the entry, CH = the disk number, CL = the
; entry's number, and returns CF set to end the walk early; it must keep SI,
; DI, CX and BP.
; Out: CF set = the routine ended the walk. Keeps every register.
; Memory written: what the routine writes.
eachListedEntry:
        pusha
        mov si, SlotList
        xor cx, cx
.slot:
        mov al, [si + SLOT_KIND]
        test al, KIND_TABLE_BITS  ; clears CF
        jz .done
        test al, KIND_EXTENDED_BIT
        jnz .table
        inc ch                  ; an MBR: a new disk
        mov cl, 0
.table:
        lea di, [si + SLOT_TABLE]
.entry:
        test byte [si + SLOT_KIND], KIND_EXTENDED_BIT
        jz .listed              ; every entry of an MBR is listed
        mov al, [di + PARTITION_TYPE_OFFSET]
        test al, al
        jz .next
        cmp al, PARTITION_TYPE_LINK
        je .next
.listed:
        inc cl
        call bp
        jc .done
.next:
        add di, PARTITION_ENTRY_BYTES
        lea ax, [si + SLOT_TABLE + PARTITION_TABLE_ENTRIES * PARTITION_ENTRY_BYTES]
        cmp di, ax
        jb .entry
        add si, SLOT_BYTES
        jmp .slot
.done:
        popa                    ; popa keeps the flags
        ret

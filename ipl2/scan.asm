; The partition scan: every partition-table sector of the hard disks read
; into the SlotList, one slot a sector, in the order the boot menu shows
; them: drive 80h's MBR, the extended tables reached from it depth-first,
; then drive 81h's MBR and its tables, and so on. Only entries of type 05h
; are followed. The scan only reads; its transfers go through
; transferByChosenPath, so the access path and the SlotLimit check apply to
; every sector. No signature or entry is checked for plausibility.
;
; DS = ES = the IPL segment, direction flag clear (the slot header copy
; moves upwards).

; scanAllDrives: rebuilds the SlotList from its start for all hard disks,
; from 80h up until the first drive whose MBR cannot be read (or whose
; slot the limit refuses), and writes the end marker (kind 0) into that
; drive's slot.
; In: nothing.
; Out: CF clear = at least one slot filled, CF set = the list is empty.
; Keeps every register. Memory written: the SlotList up to and including
; the end marker; SlotOverflow when the limit cut the scan short.
scanAllDrives:
        push dx
        push si
        push di
        mov si, SlotList
        mov dl, FIRST_HARD_DISK
.drive:
        call scanDrive          ; DI = the last slot filled
        jc .end
        lea si, [di + SLOT_BYTES]
        inc dl
        jmp .drive
.end:
        mov byte [si + SLOT_KIND], KIND_END
        cmp si, SlotList + 1    ; CF set only for the end marker in the first slot
        pop di
        pop si
        pop dx
        ret

; scanDrive: a drive's MBR into one slot and its extended tables into the
; slots after it. The slot header is written before the read, so a slot
; whose read fails keeps kind 03h, C/H/S 0/0/1, the drive and LBA 0. No end
; marker is written.
; In: SI = slot for the MBR, DL = BIOS drive number.
; Out: CF clear = the MBR was read, DI = the last slot filled (SI itself
; when no extended table was read); CF set = the MBR could not be read or
; the limit refused its slot, DI kept.
; Keeps every other register. Memory written: the slots from SI on;
; SlotOverflow when the limit refuses a slot.
scanDrive:
        push ax
        mov byte [si + SLOT_KIND], KIND_MBR
        mov byte [si + SLOT_HEAD], 0
        mov word [si + SLOT_SECTOR], 0001h  ; sector 1, cylinder 0
        mov [si + SLOT_DRIVE], dl
        mov word [si + SLOT_LBA], 0
        mov word [si + SLOT_LBA + 2], 0
        mov ah, DISK_READ
        call transferByChosenPath
        jc .done
        mov di, si
        call walkTable          ; BX is not read for a primary table
        clc
.done:
        pop ax
        ret

; walkTable: follows the type-05h entries of a table slot, in entry order,
; each into the slot after the last one filled and, when its read succeeds,
; on into the tables it links to before the next entry (depth-first). In an
; MBR each link is its own chain's base and its LBA is absolute; a link in
; an extended table counts from its chain's base, the MBR entry the chain
; started from. A table that cannot be read is dropped: its slot gets kind
; 0 and is reused by the next read (or stays the end marker). A chain that
; loops back on itself ends when the SlotLimit refuses a slot, which bounds
; the recursion by the slot count.
; In: SI = table slot, BX = the chain's base entry (an address inside the
; MBR slot; not read when SI is an MBR slot), DI = the last slot filled.
; Out: DI = the last slot filled after the walk.
; Keeps every other register. Memory written: the slots after DI on entry;
; SlotOverflow when the limit refuses a slot.
walkTable:
        push ax
        push bx
        push cx
        push si
        mov al, [si + SLOT_KIND]
        mov ah, [si + SLOT_DRIVE]
        add si, SLOT_TABLE      ; SI = entry 1
        mov cx, PARTITION_TABLE_ENTRIES
.entry:
        cmp byte [si + PARTITION_TYPE_OFFSET], PARTITION_TYPE_LINK
        jne .next
        test al, KIND_EXTENDED_BIT
        jnz .takeSlot
        mov bx, si              ; a link of the MBR starts its own chain
.takeSlot:
        add di, SLOT_BYTES      ; DI = the next slot
        call linkHeader
        xchg si, di             ; SI = the new slot, DI = the entry
        push ax
        mov ah, DISK_READ
        call transferByChosenPath
        pop ax                  ; pop and xchg keep CF
        xchg si, di
        jc .dropped
        push si
        mov si, di
        call walkTable          ; the new slot's own links, same base
        pop si
        jmp .next
.dropped:
        mov byte [di + SLOT_KIND], KIND_END
        sub di, SLOT_BYTES      ; the last slot filled stays the same
.next:
        add si, PARTITION_ENTRY_BYTES
        loop .entry
        pop si
        pop cx
        pop bx
        pop ax
        ret

; linkHeader: the header of an extended table's slot from the link entry
; that names it: the 16 entry bytes with kind 05h in place of the boot flag
; and the drive in place of the type, and the LBA made absolute by adding
; the base entry's LBA unless the link is the base itself (a link in the
; MBR).
; In: SI = link entry, BX = base entry, DI = slot, AH = drive.
; Out: nothing. Keeps every register. Memory written: DI's 16 header bytes.
linkHeader:
        push cx
        push dx
        push si
        push di
        mov cx, PARTITION_ENTRY_BYTES / 2
        rep movsw
        pop di
        pop si
        mov byte [di + SLOT_KIND], KIND_EBR
        mov [di + SLOT_DRIVE], ah
        cmp bx, si
        je .absolute
        mov dx, [bx + PARTITION_LBA_OFFSET]
        add [di + SLOT_LBA], dx
        mov dx, [bx + PARTITION_LBA_OFFSET + 2]
        adc [di + SLOT_LBA + 2], dx
.absolute:
        pop dx
        pop cx
        ret

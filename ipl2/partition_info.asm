; The information block of the selected partition, rows 14-16 below the
; grid, and the boot code's own partition type names.

INFO_LINE_POSITION  equ (14 << 8) | 4 ; InfoLinePos: row 14, column 4
INFO_LINE_STEP      equ (1 << 8) | 2  ; the next line: one row down, two columns right
INFO_ROWS           equ 3             ; rows 14-16
INFO_BLANK_WIDTH    equ 75            ; columns 4-78: past the longest line of the block
INFO_NAME_BLANKS    equ 20
INFO_SIZE_BLANKS    equ 8
CHS_SECTOR_BITS     equ 3Fh           ; the sector in the C/H/S sector byte
CHS_CYLINDER_SHIFT  equ 6             ; cylinder bits 8-9 above it

; typeName: the name of a partition type: the empty name for 00h, the
; table's name for a listed ID (first match), "unknown" for any other.
; In: AL = type ID. Out: SI = the zero-terminated name. Flags: no result.
; Keeps every other register; writes no memory.
typeName:
        mov si, emptyTypeName
        test al, al
        jz .done
        mov si, TypeNameTable
.record:
        cmp byte [si], 0        ; the last record, "unknown"
        je .found
        cmp [si], al
        je .found
.skipName:
        inc si
        cmp byte [si], 0
        jne .skipName
        inc si                  ; the next record's ID
        jmp .record
.found:
        inc si
.done:
        ret

; showPartitionInfo: the three lines of the information block:
;   row 14, column 4: "information:"
;   row 15, column 6: "type= " ID " ", "[ext] " for an EBR's entry, "hide:"
;                     when the ID is not its pair's visible one, the name of
;                     the visible ID, 20 blanks
;   row 16, column 6: "area= c/h/s:" start "-" end as recorded,
;                     " Mega:" start "-" end "(size" size ")", 8 blanks
; The three rows are blanked first (columns 4-78), so nothing of a longer
; block drawn before stays behind a shorter one: the blanks behind the name
; and the size cover only what the same entry drew.
; The megabytes are the absolute start (the slot's LBA plus the entry's),
; the end (start plus the count) and the count, each modulo 65,536 in five
; columns, as putMegabytes prints them.
; In: SI = table slot, DI = one of its four entries.
; Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
showPartitionInfo:
        pusha
        mov bx, si
        mov dx, INFO_LINE_POSITION
        mov cx, (INFO_ROWS << 8) | INFO_BLANK_WIDTH
        call blankRows
        call setCursor
        mov si, informationText
        call putString
        add dx, INFO_LINE_STEP
        call setCursor
        mov si, typeText
        call putString
        mov al, [di + PARTITION_TYPE_OFFSET]
        call putHexByte
        mov al, CHAR_SPACE
        call putChar
        test byte [bx + SLOT_KIND], KIND_EXTENDED_BIT
        jz .hidden
        mov si, extendedText
        call putString
.hidden:
        mov cl, [di + PARTITION_TYPE_OFFSET]
        mov al, cl
        call lookupHidePair     ; AL = visible ID
        cmp al, cl
        je .name
        mov si, hideText
        call putString
.name:
        call typeName
        call putString
        mov cl, INFO_NAME_BLANKS
        call putSpaces
        inc dh
        call setCursor
        mov si, areaText
        call putString
        lea si, [di + PARTITION_START_CHS_OFFSET]
        call putChs
        mov al, '-'
        call putChar
        lea si, [di + PARTITION_END_CHS_OFFSET]
        call putChs
        mov si, megaText
        call putString
        mov ax, [bx + SLOT_LBA]
        mov dx, [bx + SLOT_LBA + 2]
        add ax, [di + PARTITION_LBA_OFFSET]
        adc dx, [di + PARTITION_LBA_OFFSET + 2]
        call putMegabytes       ; the start
        push ax
        mov al, '-'
        call putChar
        pop ax
        add ax, [di + PARTITION_SIZE_OFFSET]
        adc dx, [di + PARTITION_SIZE_OFFSET + 2]
        call putMegabytes       ; the end
        mov si, sizeText
        call putString
        mov ax, [di + PARTITION_SIZE_OFFSET]
        mov dx, [di + PARTITION_SIZE_OFFSET + 2]
        call putMegabytes
        mov al, ')'
        call putChar
        mov cl, INFO_SIZE_BLANKS
        call putSpaces
        popa
        ret

; putChs: cylinder "/" head "/" sector in decimal from the three packed
; bytes of an entry (head; sector with cylinder bits 8-9 in bits 6-7;
; cylinder bits 0-7), as recorded.
; In: SI = the three bytes. Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
putChs:
        push ax
        mov al, [si + 2]
        mov ah, [si + 1]
        shr ah, CHS_CYLINDER_SHIFT
        call putDecimal         ; the cylinder
        mov al, '/'
        call putChar
        movzx ax, byte [si]
        call putDecimal         ; the head
        mov al, '/'
        call putChar
        movzx ax, byte [si + 1]
        and al, CHS_SECTOR_BITS
        call putDecimal         ; the sector
        pop ax
        ret

informationText:
        db "information:", 0
typeText:
        db "type= ", 0
extendedText:
        db "[ext] ", 0
hideText:
        db "hide:", 0
areaText:
        db "area= c/h/s:", 0
megaText:
        db " Mega:", 0
sizeText:
        db "(size", 0

; TypeNameTable: records of a type ID and its zero-terminated name; the
; record of ID 00h, "unknown", ends the table, and the zero behind it is
; the empty name of ID 00h. Only visible IDs are listed.
TypeNameTable:
        db 04h, "FAT<32M", 0
        db 05h, "Ext", 0
        db 06h, "FAT>=32M", 0
        db 07h, "NTFS/HPFS", 0
        db 0Bh, "FAT32(LBA)", 0
        db 0Ch, "FAT32ext(LBA)", 0
        db 0Eh, "FAT16ext(LBA)", 0
        db 0Fh, "FAT16(LBA)", 0
        db 01h, "12bitFAT", 0
        db 81h, "Linux/MINIX", 0
        db 82h, "Linux swap", 0
        db 83h, "Linux extfs", 0
        db 64h, "Novell", 0
        db 0B7h, "BSDI", 0
        db 0B8h, "BSDI swap", 0
        db 0DBh, "CP/M", 0
        db 00h, "unknown", 0
emptyTypeName:
        db 0

; PartitionWalk: the menu's visit of every listed entry (eachListedEntry),
; acting by walkMode: find the first active entry, draw the grid, select by
; disk and index, hide the others, or locate the selected cell. And the
; window of 6 disks by 8 entries that the grid shows.
;
; DS = ES = the IPL segment, direction flag clear.

WALK_NOTHING        equ 00h
WALK_FIND_ACTIVE    equ 81h
WALK_DRAW           equ 82h
WALK_SELECT         equ 83h
WALK_HIDE_OTHERS    equ 84h
WALK_LOCATE         equ 85h

DRIVE_NUMBER_BITS   equ 7Fh   ; a hard disk's drive AND 7Fh: 0 for 80h
GRID_FIRST_ROW      equ 2
GRID_BLANK_ROWS     equ 10    ; rows 2-11 are blanked before a draw
GRID_BLANK_COLUMN   equ 1
GRID_BLANK_WIDTH    equ 75
GRID_DISKS          equ 6     ; columns of the window
GRID_ROWS           equ 8     ; entries of the window
CELL_WIDTH          equ 10
CELL_FIRST_COLUMN   equ 3
MORE_DISKS_COLUMN   equ 63
MORE_ENTRIES_ROW    equ GRID_FIRST_ROW + GRID_ROWS
BANNER_POSITION     equ 14    ; row 0, column 14
CELL_LABEL_INDEXES  equ 15    ; indexes the "#" label can show
HIDE_SCOPE_EXTENDED_LAST equ 7Fh ; hideScope 1-7Fh: Return hides in extended tables too

; walkInMode: one PartitionWalk in a mode; walkMode is 00h again after it.
; In: AL = the mode. Out: what the mode does. Keeps every register.
walkInMode:
        mov [walkMode], al
        call PartitionWalk
        mov byte [walkMode], WALK_NOTHING
        ret

; PartitionWalk: visits every listed entry and acts by walkMode (visitEntry);
; in mode 82h (draw) rows 2-11 are blanked from column 1 first.
; In: walkMode. Out: what the mode does. Keeps every register.
; Memory written: as the mode: the selection, entries and kind bytes
; (84h), editCellPos (85h).
PartitionWalk:
        pusha
        cmp byte [walkMode], WALK_DRAW
        jne .walk
        mov dx, (GRID_FIRST_ROW << 8) | GRID_BLANK_COLUMN
        mov cx, (GRID_BLANK_ROWS << 8) | GRID_BLANK_WIDTH
        call blankRows
.walk:
        mov bp, visitEntry
        call eachListedEntry
        popa
        ret

; visitEntry: one entry of the walk, by walkMode.
; In: SI = slot, DI = entry, CL = its index on its disk (eachListedEntry).
; Out: CF clear (the walk goes on). Keeps every register.
visitEntry:
        pusha
        mov al, [walkMode]
        cmp al, WALK_FIND_ACTIVE
        je .findActive
        cmp al, WALK_DRAW
        je .draw
        cmp al, WALK_SELECT
        je .select
        cmp al, WALK_HIDE_OTHERS
        je .hideOther
        cmp al, WALK_LOCATE
        jne .done
        call cellPosition
        cmp di, [selEntry]
        jne .done
        mov [editCellPos], dx
        jmp .done
.findActive:
        cmp byte [selIndex], 0
        jne .done
        cmp byte [di], PARTITION_ACTIVE
        jne .done
        cmp byte [hideScope], HIDE_SCOPE_ALL
        je .selectIt
        test byte [si + SLOT_KIND], KIND_EXTENDED_BIT
        jnz .done
        jmp .selectIt
.draw:
        call drawCell
        jmp .done
.select:
        mov al, [si + SLOT_DRIVE]
        mov ah, cl
        cmp ax, [seekTarget]
        jne .done
.selectIt:
        call selectEntry
        jmp .done
.hideOther:
        cmp di, [selEntry]
        je .done
        test byte [si + SLOT_KIND], KIND_EXTENDED_BIT
        jz .hide
        mov al, [hideScope]
        dec al                  ; 1-7Fh become 0-7Eh
        cmp al, HIDE_SCOPE_EXTENDED_LAST - 1
        ja .done
.hide:
        mov al, [di + PARTITION_TYPE_OFFSET]
        call lookupHidePair     ; AL = visible, AH = hidden
        cmp al, [di + PARTITION_TYPE_OFFSET]
        jne .done               ; already hidden: left as it is
        mov [di + PARTITION_TYPE_OFFSET], ah
        mov byte [di], 0
        or byte [si + SLOT_KIND], KIND_CHANGED_BIT
.done:
        popa
        clc
        ret

; selectEntry: makes an entry the selection: selDisk = (drive AND 7Fh) + 1,
; selIndex, selRecord, selEntry.
; In: SI = slot, DI = entry, CL = index. Out: nothing. Keeps every register.
selectEntry:
        push ax
        mov al, [si + SLOT_DRIVE]
        and al, DRIVE_NUMBER_BITS
        inc al
        mov ah, cl
        mov [selDisk], ax       ; selDisk and selIndex are adjacent
        mov [selRecord], si
        mov [selEntry], di
        pop ax
        ret

; cellPosition: where an entry's cell lies in the window: c = disk -
; scrollDisk, r = (index - 1) - scrollRow, the cell at row r + 2, column
; 10c + 3 (visible when 0 <= c <= 5 and 0 <= r <= 7).
; In: SI = slot, CL = index.
; Out: DH = row, DL = column, AL = c, AH = r (both as bytes, so a negative
; one reads as 80h or more). Keeps every other register.
cellPosition:
        mov al, [si + SLOT_DRIVE]
        and al, DRIVE_NUMBER_BITS
        sub al, [scrollDisk]
        mov ah, cl
        dec ah
        sub ah, [scrollRow]
        mov dh, ah
        add dh, GRID_FIRST_ROW
        ; fall through to the column

; cellColumn: the screen column of window column c: 10c + 3.
; In: AL = c. Out: DL. Keeps every other register.
cellColumn:
        push ax
        mov dl, CELL_WIDTH
        mul dl
        add al, CELL_FIRST_COLUMN
        mov dl, al
        pop ax
        ret

; drawCell: one entry in draw mode: the banner at row 0, column 14; the
; information block when it is the selection; then, as the window puts
; it, ">" at column 63 for a disk right of the window, "  vvv vv" in row
; 10 for the first entry below it, or the cell's eight characters:
; '*' for the selection, 'A' for boot flag 80h (else blanks), '#' and the
; byte (disk + 1) x 16 + index in hex, a blank and the ID in hex. Beyond
; index 15 that byte would repeat another cell's, so such a cell shows '+'
; and the index itself in hex: "#1F" is followed by "+10" in a column.
; In: SI = slot, DI = entry, CL = index. Out: nothing.
; Keeps every register; writes no memory.
drawCell:
        pusha
        mov dx, BANNER_POSITION
        push si
        mov si, bannerText
        call setCursor
        call putString
        pop si
        cmp di, [selEntry]
        jne .window
        call showPartitionInfo
.window:
        call cellPosition       ; AL = c, AH = r, DX = the cell
        cmp ah, GRID_ROWS - 1
        ja .below
        cmp al, GRID_DISKS
        ja .done
        jb .cell
        mov dl, MORE_DISKS_COLUMN
        call setCursor
        mov al, '>'
        call putChar
        jmp .done
.below:
        cmp ah, GRID_ROWS
        jne .done
        cmp al, GRID_DISKS - 1
        ja .done
        mov dh, MORE_ENTRIES_ROW
        call setCursor
        mov si, moreEntriesText
        call putString
        jmp .done
.cell:
        call setCursor
        mov al, CHAR_SPACE
        cmp di, [selEntry]
        jne .marker
        mov al, '*'
.marker:
        call putChar
        mov al, CHAR_SPACE
        cmp byte [di], PARTITION_ACTIVE
        jne .active
        mov al, 'A'
.active:
        call putChar
        mov al, '#'
        mov ah, [si + SLOT_DRIVE]
        and ah, DRIVE_NUMBER_BITS
        inc ah
        shl ah, 4
        add ah, cl              ; AH = (disk + 1) x 16 + index
        cmp cl, CELL_LABEL_INDEXES
        jbe .label
        mov al, '+'
        mov ah, cl
.label:
        call putChar
        mov al, ah
        call putHexByte
        mov al, CHAR_SPACE
        call putChar
        mov al, [di + PARTITION_TYPE_OFFSET]
        call putHexByte
.done:
        popa
        ret

; scrollToSelection: moves the window as little as puts the selection in
; it: its disk into the 6 columns, its index into the 8 rows.
; In: selDisk, selIndex. Out: scrollDisk, scrollRow. Keeps every register.
scrollToSelection:
        push ax
        mov al, [selDisk]
        dec al
        cmp al, [scrollDisk]
        jb .disk
        sub al, [scrollDisk]
        cmp al, GRID_DISKS
        jb .rows
        mov al, [selDisk]
        sub al, GRID_DISKS
.disk:
        mov [scrollDisk], al
.rows:
        mov al, [selIndex]
        dec al
        cmp al, [scrollRow]
        jb .row
        sub al, [scrollRow]
        cmp al, GRID_ROWS
        jb .done
        mov al, [selIndex]
        sub al, GRID_ROWS
.row:
        mov [scrollRow], al
.done:
        pop ax
        ret

bannerText:
        db "Quorvane IPL Ver 2.01", 0
moreEntriesText:
        db "  vvv vv", 0

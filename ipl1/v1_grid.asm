; The grid: one column of four cells per listed disk.

; drawCell: draws the eight characters of one cell at the place it is
; given: '*' on the selection, else a blank; 'A' on an active entry (boot
; flag bit 7), else 00h (a blank on the screen); '#', the disk digit, the
; entry digit, a blank, the type ID in hex.
; In: BX = entry address, SI = selected entry address, DH/DL = row/column
; of the cell (row gridRow + entry index, column gridColumn + 16 x disk
; index). Out: nothing. Changes AX.
drawCell:
        mov ah, VIDEO_SET_CURSOR        ; INT 10h AH=02h, BH = page, DH/DL = row/column
        push bx
        mov bh, VIDEO_PAGE
        int VIDEO_INT
        pop bx
        mov ax, ' '                     ; AH = 00h: the mark of an inactive entry
        cmp bx, si
        jne .flag
        mov al, '*'
.flag:  test byte [bx + PARTITION_BOOT_FLAG_OFFSET], PARTITION_ACTIVE
        jz .mark
        mov ah, 'A'
.mark:  call putPair
        mov ah, dl                      ; disk digit: column / 16 = disk index
        shr ah, 4
        add ah, '1'
        mov al, '#'
        call putPair
        mov al, dh                      ; entry digit from the row
        add al, '1' - gridRow
        mov ah, ' '
        call putPair
        mov al, [bx + PARTITION_TYPE_OFFSET]
        ; falls into putHex

%if gridColumn >= diskColumns || diskColumns != 16
  %error the disk digit is taken from the column: 16 columns a disk, from below 16
%endif

; The hide-ID pair preset, the editor the key [H] opens: the eight pairs of
; the HidePairTable as two rows of hex bytes, the visible IDs on the
; "active : " row over the hidden IDs on the "hidden : " row, a '*' before
; the byte under pairCursor, which the arrow keys move and [I] edits with
; editHexByte. Return keeps the edited table in memory (it reaches the disk
; with the next option save made for another reason; OptionsChanged is not
; set), ESC puts the sixteen bytes back.
;
; DS = ES = the IPL segment; the stack may lie in another segment.

PAIR_TITLE_POSITION   equ (2 << 8) | 4
PAIR_NUMBERS_POSITION equ (4 << 8) | 15
PAIR_ACTIVE_POSITION  equ (5 << 8) | 4  ; the "hidden : " row is the next
PAIR_DIGITS_COLUMN    equ 15    ; the high digit of pair 1
PAIR_COLUMNS          equ 4     ; from one pair's digits to the next one's
PAIR_NUMBER_BLANKS    equ 3     ; behind each pair number
PAIR_COUNT            equ (at_iplChecksum - at_HidePairTable) / 2
PAIR_TABLE_END        equ at_HidePairTable + 2 * PAIR_COUNT
HIDDEN_ID_BIT         equ 1     ; pairCursor odd: on a hidden ID

%if at_HidePairTable % 2
  %error the HidePairTable must start at an even address: pairCursor's bit 0 tells the row
%endif

%include "kept_bytes.inc"

; hidePairPreset: the editor, until Return or ESC. Up and Down move between
; the visible and the hidden ID of a pair, Left and Right to the pair before
; and after, none past the edge; I or i edits the byte under the '*' (the
; ID editor's help at row 11 meanwhile); other keys do nothing.
; In: nothing. Out: nothing. Keeps every register.
; Memory written: pairCursor, the HidePairTable.
hidePairPreset:
        pusha
        mov word [pairCursor], HidePairTable
        call hideCursor
        keep_words HidePairTable, PAIR_TABLE_END
.draw:
        call drawPairScreen
        mov ah, KEYBOARD_READ
        int KEYBOARD_INT        ; AH = scan code, AL = character
        mov bx, [pairCursor]
        cmp ah, SCAN_UP
        jne .down
        test bl, HIDDEN_ID_BIT
        jz .draw
        dec bx
        jmp .move
.down:
        cmp ah, SCAN_DOWN
        jne .left
        test bl, HIDDEN_ID_BIT
        jnz .draw
        inc bx
        jmp .move
.left:
        cmp ah, SCAN_LEFT
        jne .right
        cmp bx, HidePairTable + 2
        jb .draw
        sub bx, 2
        jmp .move
.right:
        cmp ah, SCAN_RIGHT
        jne .return
        cmp bx, PAIR_TABLE_END - 2
        jae .draw
        add bx, 2
.move:
        mov [pairCursor], bx
        jmp .draw
.return:
        cmp al, CHAR_RETURN
        jne .escape
        drop_words HidePairTable, PAIR_TABLE_END
        jmp .done
.escape:
        cmp al, CHAR_ESC
        jne .edit
        restore_words HidePairTable, PAIR_TABLE_END
        jmp .done
.edit:
        or al, CHAR_CASE_BIT
        cmp al, 'i'
        jne .draw
        call editPairByte
        jmp .draw
.done:
        popa
        ret

; editPairByte: the byte under the '*' edited in place with editHexByte, the
; ID editor's help at row 11 meanwhile (row 11 blanked before and after).
; In: BX = pairCursor. Out: nothing. Keeps every register.
; Memory written: the byte.
editPairByte:
        pusha
        call blankKeyHelp
        mov si, editorHelpText
        call putString
        mov ax, bx
        sub ax, HidePairTable   ; AL = 2 x (pair - 1) + row
        mov dx, PAIR_ACTIVE_POSITION
        test al, HIDDEN_ID_BIT
        jz .column
        inc dh
        dec ax
.column:
        shl al, 1               ; 4 x (pair - 1)
        add al, PAIR_DIGITS_COLUMN
        mov dl, al
        mov al, [bx]
        call editHexByte        ; AL = the value
        mov [bx], al
        call blankKeyHelp
        popa
        ret

; drawPairScreen: the title, the pair numbers, the two rows and the key
; help. In: pairCursor. Out: nothing. Keeps every register.
drawPairScreen:
        pusha
        mov dx, PAIR_TITLE_POSITION
        call setCursor
        mov si, pairTitleText
        call putString
        mov dx, PAIR_NUMBERS_POSITION
        call setCursor
        mov al, '1'
        mov cl, PAIR_NUMBER_BLANKS
.number:
        call putChar
        call putSpaces
        inc ax
        cmp al, '1' + PAIR_COUNT
        jb .number
        mov dx, PAIR_ACTIVE_POSITION
        mov si, pairActiveText
        mov bx, HidePairTable
        call drawPairRow
        inc dh
        mov si, pairHiddenText
        inc bx
        call drawPairRow
        mov dx, KEY_HELP_POSITION
        call setCursor
        mov si, pairHelpText
        call putString
        mov si, presetHelpTail
        call putString
        popa
        ret

; drawPairRow: a row label, then for each pair a blank, '*' where
; pairCursor stands or a blank, and the pair's byte as two hex digits.
; In: DX = position, SI = the label, BX = the row's byte of pair 1.
; Out: nothing. Keeps every register.
drawPairRow:
        pusha
        call setCursor
        call putString
        mov cx, PAIR_COUNT
.pair:
        mov al, CHAR_SPACE
        call putChar
        cmp bx, [pairCursor]
        jne .marker
        mov al, '*'
.marker:
        call putChar
        mov al, [bx]
        call putHexByte
        add bx, 2
        loop .pair
        popa
        ret

pairTitleText:
        db "hide partition id piar preset", 0
pairActiveText:
        db "active : ", 0
pairHiddenText:
        db "hidden : ", 0
pairHelpText:
        db "key: [I] edit id", 13, 10, 0
; The two lines both presets end their key help with.
presetHelpTail:
        db "        [Return] complete preset", 10, 13
        db "        [ESC] cancel preset", 0

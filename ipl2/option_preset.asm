; The boot option preset, the editor the key [O] opens: nine of the twelve
; option bytes, one OptionTable row each (option_table.asm), with a label
; and the text of the current value. Up and Down choose the row, Left and
; Right step its byte through its range, wrapping at both ends. Return keeps
; the bytes and sets OptionsChanged, so the next table write saves the option
; sector; a changed int13Extension first rescans the disks, since the
; access path of every sector may change. ESC puts the twelve bytes back.
;
; DS = ES = the IPL segment; the stack may lie in another segment.

OPTION_TITLE_POSITION equ (2 << 8) | 4
OPTION_HELP_POSITION  equ (14 << 8) | 4
OPTION_VALUE_BLANKS   equ 25    ; what a value text may cover
OPTION_RESCAN_WAIT    equ 1     ; units the int13 message stands before the rescan
OPTION_TABLE_END      equ at_OptionTable + OPTION_ROWS * OPTION_ROW_BYTES

%include "option_row.inc"
%include "kept_bytes.inc"

; bootOptionPreset: the editor, until Return or ESC; the normal cursor
; stands on the current row's value.
; In: nothing. Out: nothing. Keeps every register.
; Memory written: savedInt13, optionRow, the option bytes, OptionsChanged;
; after an int13Extension change the SlotList and the selection.
bootOptionPreset:
        pusha
        mov al, [int13Extension]
        mov [savedInt13], al
        mov word [optionRow], OptionTable
        call showCursor
        keep_words OptionBytes, OptionBytesEnd
.draw:
        call drawOptionScreen
        mov bx, [optionRow]
        mov dx, [bx + ROW_VALUE_POSITION]
        call setCursor
        mov ah, KEYBOARD_READ
        int KEYBOARD_INT        ; AH = scan code, AL = character
        call [bx + ROW_KEY]     ; CF set: the key is handed back
        jnc .draw
        cmp al, CHAR_RETURN
        je .complete
        cmp al, CHAR_ESC
        jne .draw
        restore_words OptionBytes, OptionBytesEnd
        jmp .done
.complete:
        drop_words OptionBytes, OptionBytesEnd
        mov al, [int13Extension]
        cmp al, [savedInt13]
        je .changed
        mov si, int13ChangedText
        call statusMessage
        mov al, OPTION_RESCAN_WAIT
        call waitSeconds
        call scanAllDrives
        call findAutoBoot
.changed:
        mov byte [OptionsChanged], 1
.done:
        popa
        ret

; drawOptionScreen: the title; each row's label, 25 blanks at its value
; position and its value text; the key help at row 14.
; In: nothing. Out: nothing. Keeps every register.
drawOptionScreen:
        pusha
        mov dx, OPTION_TITLE_POSITION
        call setCursor
        mov si, optionTitleText
        call putString
        mov bx, OptionTable
        mov cl, OPTION_VALUE_BLANKS
.row:
        mov dx, [bx + ROW_LABEL_POSITION]
        call setCursor
        mov si, [bx + ROW_LABEL]
        call putString
        mov dx, [bx + ROW_VALUE_POSITION]
        call setCursor
        call putSpaces
        call setCursor
        call [bx + ROW_SHOW]
        add bx, OPTION_ROW_BYTES
        cmp bx, OPTION_TABLE_END
        jb .row
        mov dx, OPTION_HELP_POSITION
        call setCursor
        mov si, optionHelpText
        call putString
        mov si, presetHelpTail
        call putString
        popa
        ret

; optionKey: the key routine of every row. Up and Down: the row above or
; below becomes optionRow, none past the first or the last. Left and
; Right: the row's byte minus or plus 1, taken as signed; below the minimum
; it becomes the maximum, above the maximum the minimum. The step is taken
; in 16 bits, so a stored 80h or 7Fh wraps into the range too.
; In: AH = scan code, AL = character, BX = the current row.
; Out: CF clear = the key acted; CF set = any other key, handed back.
; Keeps every register. Memory written: optionRow or the row's byte.
optionKey:
        pusha
        mov si, [bx + ROW_OPTION]
        movsx cx, byte [si]     ; CX = the value, signed
        movsx dx, byte [bx + ROW_MINIMUM]
        movsx di, byte [bx + ROW_MAXIMUM]
        cmp ah, SCAN_UP
        jne .down
        cmp bx, OptionTable
        je .acted
        sub bx, OPTION_ROW_BYTES
        jmp .row
.down:
        cmp ah, SCAN_DOWN
        jne .left
        cmp bx, OPTION_TABLE_END - OPTION_ROW_BYTES
        je .acted
        add bx, OPTION_ROW_BYTES
.row:
        mov [optionRow], bx
        jmp .acted
.left:
        cmp ah, SCAN_LEFT
        jne .right
        dec cx
        cmp cx, dx
        jge .store
        mov cx, di              ; below the minimum: the maximum
        jmp .store
.right:
        cmp ah, SCAN_RIGHT
        stc
        jne .done
        inc cx
        cmp cx, di
        jle .store
        mov cx, dx              ; above the maximum: the minimum
.store:
        mov [si], cl
.acted:
        clc
.done:
        popa                    ; popa keeps the flags
        ret

; The show routines: each prints the text of its row's byte at the cursor.
; In: BX = the row. Out: nothing. Keeps every register.

; showAutoBootSeconds: 0 "no", any other value its number in decimal.
showAutoBootSeconds:
        push ax
        push si
        mov si, [bx + ROW_OPTION]
        movzx ax, byte [si]
        pop si
        test ax, ax
        jz .no
        call putDecimal
        pop ax
        ret
.no:
        pop ax                  ; 0 reads "no", as on the yes/no rows
        ; falls through

; showYesNo: 1 "yes", any other value "no"; the three yes/no rows share it.
showYesNo:
        push si
        mov si, yesNoTexts
        jmp showValueText

showMenuDisplay:
        push si
        mov si, menuDisplayTexts
        jmp showValueText

showAutoBootChoice:
        push si
        mov si, autoBootChoiceTexts
        jmp showValueText

showHideScope:
        push si
        mov si, hideScopeTexts
        jmp showValueText

showInt13Extension:
        push si
        mov si, int13ExtensionTexts
        jmp showValueText

showOneActiveRule:
        push si
        mov si, oneActiveRuleTexts
        ; falls through

; showValueText: the tail of the show routines, which push SI: of the
; three texts at SI, the first for the byte 0, the second for 1, the third
; for any other value. Pops the caller's SI.
; In: BX = the row, SI = the three text addresses, the caller's SI on the
; stack. Out: nothing.
showValueText:
        push ax
        push di
        mov di, [bx + ROW_OPTION]
        movzx ax, byte [di]
        cmp al, 2
        jb .text
        mov al, 2               ; any other value
.text:
        add si, ax
        add si, ax
        mov si, [si]
        call putString
        pop di
        pop ax
        pop si
        ret

; The value texts of each row, for the byte 0, 1 and any other value.
yesNoTexts:
        dw noText, yesText, noText
menuDisplayTexts:
        dw alwaysText, shiftKeyText, shiftKeyText
autoBootChoiceTexts:
        dw firstActiveText, previousSelectedText, previousSelectedText
hideScopeTexts:
        dw primaryOnlyText, primaryAndExtensionText, primaryThenExtensionText
int13ExtensionTexts:
        dw over8GText, alwaysText, alwaysText
oneActiveRuleTexts:
        dw noneText, returnBootOnlyText, alwaysText

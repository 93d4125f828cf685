; The NTFS pass ("o hide NTFS partition to NT5"): before every boot and every
; table write, the boot sector of each NTFS partition gets the OEM name that
; matches its type as it stands in memory: "NTFS    " while the type is the
; visible one of its hide pair, "ntfs    " while it is hidden, so NT5 does
; not mount a partition the menu hides. Only a name that matches the other
; form exactly is rewritten, so the pass is idempotent; partition types and
; tables are never written here.
;
; DS = ES = the IPL segment, direction flag clear.

NTFS_SCRATCH_GAP    equ 16    ; the pass's scratch slot starts this far behind the end marker
OEM_NAME_OFFSET     equ 3     ; the boot sector's 8-byte OEM name
OEM_NAME_BYTES      equ 8
NTFS_LINE_BLANKS    equ 65    ; what blanks a line of the pass on the status line
NTFS_ERROR_WAIT     equ 2     ; units shown after " disk error"
CHAR_QUOTE          equ "'"

; hideNtfsPass: when hideNtfs is non-zero, hands every listed entry
; (eachListedEntry: disks and partitions numbered as the menu numbers them)
; to renameNtfsEntry. The scratch slot is the one 16 bytes behind the end
; marker, so the marker's kind byte stays 0 and no listed slot is touched;
; when the list reaches the slot limit the scratch slot is refused like any
; slot beyond it. A disk error ends the pass.
; In: DX = screen position of the lines (DH row, DL column), or 0: one line
; per partition at the cursor.
; Out: nothing. Flags: no result.
; Keeps every register. Memory written: the scratch slot, the packet.
hideNtfsPass:
        cmp byte [hideNtfs], 0
        jne .run
        ret
.run:
        push bx
        push si
        push bp
        mov si, SlotList - SLOT_BYTES
.findEnd:
        add si, SLOT_BYTES
        cmp byte [si + SLOT_KIND], KIND_END
        jne .findEnd
        lea bx, [si + NTFS_SCRATCH_GAP]
        mov bp, renameNtfsEntry
        call eachListedEntry
        pop bp
        pop si
        pop bx
        ret

; renameNtfsEntry: one partition of the pass. Nothing happens unless the
; visible ID of the entry's pair is 07h. Otherwise its line shows
; "hide NTFS #", the disk and partition numbers as one hex digit each and a
; blank; the first sector is read into the scratch slot, its OEM name shown
; in quotes, and when the 8 bytes match the name expected for the type
; exactly, " => " and the new name follow and the sector is written back;
; otherwise " no change". The line then ends: at a screen position it
; stays one unit and is blanked, at the cursor it ends with CR LF. A failed
; read or write shows " disk error" and waits two units instead.
; In: SI = table slot, DI = entry, BX = scratch slot, CH = disk number,
; CL = partition number, DX = the pass's position (0: at the cursor).
; Out: CF set = a disk error, the pass must end; CF clear otherwise.
; Keeps every register. Memory written: the scratch slot, the packet.
renameNtfsEntry:
        pusha
        mov al, [di + PARTITION_TYPE_OFFSET]
        call lookupHidePair     ; AL = visible ID
        cmp al, TYPE_NTFS
        jne .ok
        mov bp, ntfsNames       ; visible: expects "ntfs    ", writes "NTFS    "
        cmp al, [di + PARTITION_TYPE_OFFSET]
        je .named
        mov bp, ntfsNames + OEM_NAME_BYTES + 1 ; hidden: expects "NTFS    ", writes "ntfs    "
.named:
        call partitionHeader
        test dx, dx
        jz .title
        call setCursor
.title:
        mov si, hideNtfsText
        call putString
        mov al, ch
        call putHexDigit
        mov al, cl
        call putHexDigit
        mov al, CHAR_SPACE
        call putChar
        mov si, bx
        mov ah, DISK_READ
        call slotTransfer
        jc .diskError
        lea si, [bx + SLOT_DATA + OEM_NAME_OFFSET]
        call putQuoted          ; the name up to its first zero byte
        mov di, bp
        mov cx, OEM_NAME_BYTES
        push si
        repe cmpsb
        pop di                  ; DI = the sector's name
        mov si, noChangeText
        jne .lineEnd
        mov si, renameText
        call putString
        lea si, [bp + OEM_NAME_BYTES + 1] ; the replacement
        mov cx, OEM_NAME_BYTES
        push si
        rep movsb
        pop si
        call putQuoted
        mov si, bx
        mov ah, DISK_WRITE
        call slotTransfer
        jc .diskError
        mov si, emptyText
.lineEnd:
        call putString
        test dx, dx
        jnz .blankLine
        mov si, lineEndText
        call putString
        jmp .ok
.blankLine:
        mov al, 1
        call waitSeconds
        call setCursor
        mov cl, NTFS_LINE_BLANKS
        call putSpaces
        call setCursor
.ok:
        clc
        popa                    ; popa keeps the flags
        ret
.diskError:
        mov si, diskErrorText
        call putString
        mov al, NTFS_ERROR_WAIT
        call waitSeconds
        stc
        popa
        ret

; putQuoted: a text between single quotes.
; In: SI = zero-terminated text. Out: nothing. Flags: no result.
; Keeps every register; writes no memory.
putQuoted:
        push ax
        mov al, CHAR_QUOTE
        call putChar
        call putString
        call putChar
        pop ax
        ret

; The expected name of a visible NTFS partition, its replacement, and that
; again: a hidden partition's pair of names starts at the second one.
ntfsNames:
        db "ntfs    ", 0
        db "NTFS    ", 0
        db "ntfs    ", 0
hideNtfsText:
        db "hide NTFS #", 0
noChangeText:
        db " no change", 0
renameText:
        db " => ", 0
diskErrorText:
        db " disk error", 0
lineEndText:
        db 13, 10
emptyText:
        db 0

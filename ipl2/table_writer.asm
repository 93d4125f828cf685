; Writing the tables changed in memory and saving the option sector: the
; sequence of [W], [B] and Return, with the one-active rule, the NTFS pass
; on the status line and the last-booted partition.
;
; DS = ES = the IPL segment (0 at boot), direction flag clear.

ONE_ACTIVE_ALWAYS   equ 2     ; oneActiveRule: also at every table write
OPTION_ERROR_WAIT   equ 3
OPTION_SECTOR_CX    equ 0002h ; cylinder 0, sector 2
CHECK_SECTOR_CX     equ 0003h ; cylinder 0, sector 3: the second extraMBR sector

; writeTablesAndOptions: the write sequence: the one-active rule when
; oneActiveRule is 2, the NTFS pass on the status line, "partition-tables
; write ..." and every marked table (writeModifiedTables), one unit, the
; status line cleared; on a failure "partition-tables write error" stays
; and nothing else happens. Otherwise "option save ...", the selection
; stored as the last-booted partition (prevDrive, prevIndex), setting
; OptionsChanged when it differs; with OptionsChanged the option sector is
; saved, one unit, and on a failed save "option save error" for three
; units. The status line is cleared at the end.
; In: the selection (selRecord's drive, selIndex).
; Out: CF clear = every marked table was written (a failed option save
; does not count); CF set = a table write failed.
; Keeps every register. Memory written: entries and kind bytes by the
; one-active rule; prevDrive, prevIndex, OptionsChanged; the packet; boot
; sectors by the NTFS pass.
writeTablesAndOptions:
        pusha
        cmp byte [oneActiveRule], ONE_ACTIVE_ALWAYS
        jne .ntfs
        call ensureOneActive
.ntfs:
        mov dx, STATUS_POSITION
        call hideNtfsPass
        mov si, tablesWriteText
        call statusMessage
        call writeModifiedTables ; AX = result word
        mov bx, ax
        mov al, 1
        call waitSeconds
        call clearStatusLine
        test bh, bh
        jz .options
        mov si, tablesErrorText
        call statusMessage
        stc
        jmp .done
.options:
        mov si, optionSaveText
        call statusMessage
        mov si, [selRecord]
        mov al, [si + SLOT_DRIVE]
        mov ah, [selIndex]
        cmp ax, [prevDrive]     ; prevDrive, prevIndex: adjacent bytes
        je .save
        mov [prevDrive], ax
        mov byte [OptionsChanged], 1
.save:
        cmp byte [OptionsChanged], 0
        je .cleared
        call saveOptionSector   ; AX = result word
        mov bx, ax
        mov al, 1
        call waitSeconds
        test bh, bh
        jz .cleared
        mov si, optionErrorText
        call statusMessage
        mov al, OPTION_ERROR_WAIT
        call waitSeconds
.cleared:
        call clearStatusLine
        clc
.done:
        popa                    ; popa keeps the flags
        ret

; writeModifiedTables: writes every slot whose kind has bit 7 set, in list
; order, each by slotTransfer (CHS or the extensions as useLba decides).
; The bit stays set, so a table changed once is written by every later
; sequence until the next scan. The first failure ends the writing.
; In: nothing. Out: AX = 0, or 0100h at the first failure (CF set as well).
; Keeps every other register. Memory written: the packet.
writeModifiedTables:
        push si
        mov si, SlotList - SLOT_BYTES
.next:
        add si, SLOT_BYTES
        mov al, [si + SLOT_KIND]
        test al, al
        jz .written
        test al, KIND_CHANGED_BIT
        jz .next
        mov ah, DISK_WRITE
        call slotTransfer       ; AX = result word, CF set on failure
        jnc .next
        jmp .done
.written:
        xor ax, ax              ; clears CF
.done:
        pop si
        ret

; saveOptionSector: writes the option sector in memory (0800h-09FFh) to
; cylinder 0, head 0, sector 2 of iplDrive, after making sure that the
; drive still holds this IPL: its sector 3 must equal memory 0A00h-0BFFh.
; Both are addressed by CHS with those fixed values, never through the
; extensions, and neither is retried. Under the tool nothing is read or
; written. The check read uses the boot-sector buffer, which is kept and
; handed back, so slots 43 and 44 of a long list stay intact.
;   INT 13h AH = 02h/03h, AL = 1, CX = 0003h/0002h, DH = 0, DL = iplDrive,
;   ES:BX = 0000:7C00 (the check) or 0000:0800 (the save).
; In: nothing. Out: AX = 0, or 0100h on failure (CF set as well).
; Keeps every other register. Memory written: none that stays.
saveOptionSector:
        cmp byte [UnderDos], 0
        jne .refused
        push bx
        push cx
        push dx
        push si
        push di
        call keepBootBuffer
        mov ax, (DISK_READ << 8) | 1
        mov bx, at_BootSector
        mov cx, CHECK_SECTOR_CX
        mov dh, 0
        mov dl, [iplDrive]
        int DISK_INT            ; CF set on failure
        jc .failed
        mov si, at_BootSector
        mov di, at_SecondExtraSector
        mov cx, SECTOR_BYTES / 2
        repe cmpsw
        jne .failed
        mov ax, (DISK_WRITE << 8) | 1
        mov bx, at_OptionSector
        mov cx, OPTION_SECTOR_CX
        int DISK_INT            ; CF set on failure
        jc .failed
        xor ax, ax              ; clears CF
        jmp .done
.failed:
        mov ax, TRANSFER_FAILED
        stc
.done:
        call restoreBootBuffer  ; keeps the flags
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        ret
.refused:
        mov ax, TRANSFER_FAILED
        stc
        ret

; ensureOneActive: the one-active rule: when oneActiveRule is not 0 and
; none of the four entries of the first slot (drive 80h's MBR) has boot
; flag 80h, its entry 1 gets 80h, whatever its type, and the slot is
; marked. Nothing happens to an empty list.
; In: nothing. Out: nothing. Keeps every register.
; Memory written: entry 1's boot flag, the first slot's kind.
ensureOneActive:
        cmp byte [oneActiveRule], 0
        je .done
        cmp byte [SlotList + SLOT_KIND], KIND_END
        je .done
        push si
        mov si, SlotList + SLOT_TABLE
.entry:
        cmp byte [si], PARTITION_ACTIVE
        je .found
        add si, PARTITION_ENTRY_BYTES
        cmp si, SlotList + SLOT_TABLE + PARTITION_TABLE_ENTRIES * PARTITION_ENTRY_BYTES
        jb .entry
        mov byte [SlotList + SLOT_TABLE], PARTITION_ACTIVE
        or byte [SlotList + SLOT_KIND], KIND_CHANGED_BIT
.found:
        pop si
.done:
        ret

tablesWriteText:
        db "partition-tables write ...", 0
tablesErrorText:
        db "partition-tables write error", 0
optionSaveText:
        db "option save ...", 0
optionErrorText:
        db "option save error", 0

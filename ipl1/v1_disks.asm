; Disk transfers of the V1 block: the MBRs of the hard disks in and out of
; their buffers, drive 80h + k at mbrBuffers + 200h k. One BIOS call per
; sector, never retried.

; mbrStep: moves one MBR between its disk and its buffer, then steps to the
; next drive and buffer.
; In: AX = DISK_READ or DISK_WRITE in AH and a count of 1 in AL, BX = buffer,
; DL = drive, DH = 0.
; Out: CF clear: done, DL and BX stepped to the next drive and buffer.
;      CF set: failed, DL and BX unchanged.
; Changes AX, CX. Memory: the buffer when reading.
mbrStep:
        mov cx, 1                       ; INT 13h AH=02h/03h, AL = 1 sector,
        int DISK_INT                    ; CH = cylinder 0, CL = sector 1, DH = head 0,
        jc .done                        ; DL = drive, ES:BX = buffer; CF set on failure
        inc dx                          ; next drive (DL stays below FFh)
        add bh, mbrBufferStride >> 8    ; next buffer; no carry: CF clear
.done:  ret

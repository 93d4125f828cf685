; The checksum of the extraMBR image (iplChecksumOf): a 16-bit sum S from 0;
; for each byte b in address order, b is first rotated right by one bit when
; the low byte of S is not above b, then added to S. The range is 0842h (the
; byte after iplChecksum) to 21D5h, so the option bytes, the pair table and
; the checksum itself never spoil it.
;
; Only the stage's own test and the tool's updateChecksumEntry call it, so it
; keeps no register for them: the stage's room is better spent on the boot.

; iplChecksumOf: checksum of a byte range.
; In:  DS:SI = first byte, CX = byte count, at least 1.
; Out: AX = the checksum. Flags: no result.
; Changes BX, CX, SI; writes no memory.
place iplChecksumOf
        xor ax, ax              ; S = 0
        xor bx, bx              ; BH stays 0, so AX + BX adds the byte alone
.next:
        mov bl, [si]
        inc si
        cmp al, bl
        ja .add                 ; low byte of S above b: add b as it is
        ror bl, 1
.add:
        add ax, bx
        loop .next
        ret

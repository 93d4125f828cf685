; The checksum of the extraMBR image (iplChecksumOf): a 16-bit sum S from 0;
; for each byte b in address order, b is first rotated right by one bit when
; the low byte of S is not above b, then added to S. The range is 0842h (the
; byte after iplChecksum) to 21D5h, so the option bytes, the pair table and
; the checksum itself never spoil it.

; iplChecksumOf: checksum of a byte range.
; In:  DS:SI = first byte, CX = byte count (0 gives 0).
; Out: AX = the checksum. Flags: no result.
; Keeps every other register; writes no memory.
place iplChecksumOf
        push bx
        push cx
        push si
        xor ax, ax              ; S = 0
        xor bx, bx              ; BH stays 0, so AX + BX adds the byte alone
        jcxz .done
.next:
        mov bl, [si]
        inc si
        cmp al, bl
        ja .add                 ; low byte of S above b: add b as it is
        ror bl, 1
.add:
        add ax, bx
        loop .next
.done:
        pop si
        pop cx
        pop bx
        ret

; iplChecksumOfImage: checksum of the checksummed range, 0842h-21D5h.
; In:  DS = the segment.
; Out: AX = the checksum. Flags: no result.
; Keeps every other register; writes no memory.
place iplChecksumOfImage
        push cx
        push si
        mov si, at_ChecksumStart
        mov cx, at_ChecksumEnd - at_ChecksumStart
        call iplChecksumOf
        pop si
        pop cx
        ret

; storeIplChecksum: computes the image's checksum and stores it.
; In:  DS = the segment.
; Out: nothing in registers. Flags: no result.
; Keeps every register; writes iplChecksum (0840h).
place storeIplChecksum
        push ax
        call iplChecksumOfImage
        mov [iplChecksum], ax
        pop ax
        ret

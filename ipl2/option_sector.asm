; The option sector, 0800h-084Fh: signature, option bytes, hide pairs and
; the checksum, with the values a fresh install carries. The filler bytes
; 87h DBh (xchg bx, bx) and 90h (nop) do nothing if run as code. The code at
; 0850h behind them is the menu's entry.

place OptionSector
        db "kavrex200", 0
place signatureFiller
        times 3 db 87h, 0DBh
place OptionBytes             ; the twelve option bytes, 0810h-081Bh
place prevDrive
        db FIRST_HARD_DISK      ; the partition last marked '*': first hard disk,
place prevIndex
        db 1                    ; its first entry
place menuDisplay
        db 0                    ; show the menu at every boot
place autoBootSeconds
        db 0                    ; no countdown
place autoBootChoice
        db 0                    ; auto boot the first 'A' partition
place hideScope
        db 0                    ; primary entries only
place int13Extension
        db 1                    ; "always": the extensions wherever the BIOS has them
place oneActiveRule
        db 2                    ; always
place patchWin98
        db 1
place patchDos
        db 1
place patchNtfs
        db 0
place hideNtfs
        db 0
place OptionBytesEnd
        times 2 db 87h, 0DBh
place optionReserved
        db 0
place reservedFiller
        times 7 db 87h, 0DBh
        db 90h
place HidePairTable
        db 06h, 16h             ; visible ID, hidden ID
        db 07h, 17h
        db 04h, 14h
        db 0Bh, 1Bh
        db 0Ch, 1Ch
        times 3 db 00h, 00h     ; unused pairs
place iplChecksum
        dw 0                    ; stamped before an install
place ChecksumStart
        times 7 db 87h, 0DBh

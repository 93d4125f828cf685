; The V2 segment, 0000h-5995h, as the tool carries it:
;   0000h entry table (far calls from the tool)      entries.asm
;   0600h MBR sector image, the stage                 mbr.asm
;   0800h extraMBR image (thirteen sectors):
;         0800h option sector fields                  option_sector.asm
;         0850h menu entry, then the services         menu.asm, ...
;         0FF8h on: run-time variables at the addresses the layout fixes
;   21E0h slot list (zero)
;   5990h ImageDescriptor
; Every fixed address is a label placed by `place` (place.inc) from
; common/v2_layout.hpp; code between two of them may grow until the next.
; The image is addressed from 0: at boot the segment is 0, so the stage runs
; at 0000:0600 after its move and the extraMBR code at 0000:0800.

        cpu 386
        bits 16
        org 0
        [map symbols ipl2.map]  ; beside the build's ipl2 folder, for the layout test

%include "v2_layout.inc"
%include "bios_calls.inc"
%include "screen.inc"
%include "place.inc"

%include "entries.asm"
fill_to MbrSector, 0
%include "mbr.asm"

; ---- extraMBR image: what the stage loads and the checksum covers ----
%include "option_sector.asm"
%include "menu.asm"
%include "console.asm"
%include "text.asm"
%include "hide_pair.asm"
%include "disk_access.asm"
%include "scan.asm"
%include "partition_walk.asm"
%include "hide_pair_preset.asm"

; Run-time variables of the menu (kept from one menu pass to the next).
place UnderDos
        db 0                    ; 1 while the code runs inside the tool
place walkMode
        db 0
place selDisk
        db 0
place selIndex
        db 0
place selRecord
        dw 0
place selEntry
        dw 0
place seekTarget
        dw 0
place editCellPos
        dw 0
place scrollDisk
        db 0
place scrollRow
        db 0

place pairCursor
        dw 0

; The table writer.
%include "table_writer.asm"

place optionRow
        dw 0
place OptionTable
%include "option_table.asm"
place savedInt13
        db 0

; The menu's key loop and its hex editor.
%include "key_loop.asm"
%include "hex_editor.asm"

place OptionsChanged
        db 0

; The boot option preset, the editor [O] opens.
%include "option_preset.asm"

; The INT 13h extensions' packet: size and the upper LBA keep these values,
; count, buffer and LBA are written before each extended transfer.
place DiskAddressPacket
        db DAP_BYTES            ; packet size
        db 0                    ; reserved
        dw 1                    ; sectors
        dw 0                    ; buffer offset
        dw 0                    ; buffer segment
        dd 0                    ; LBA bits 0-31
        dd 0                    ; LBA bits 32-63
fixed_size DiskAddressPacket, DAP_BYTES

; Services of the boot: the listed entries, the NTFS pass, booting a
; partition or a disk's MBR, the information block.
%include "listed_entries.asm"
%include "ntfs_pass.asm"
%include "boot.asm"
%include "disk_mbr.asm"
%include "partition_info.asm"
%include "option_texts.asm"

place SlotLimit
        dw 0F000h               ; 100 slots from SlotList at boot
place SlotOverflow
        db 0

; The checksummed range ends here; the filler behind it up to the slot list
; is neither checked nor run.
fill_to ChecksumEnd, 0
%if at_ChecksumEnd - at_ChecksumStart != 6548
  %error the checksummed range must be 6548 bytes
%endif
%if at_MbrStageEnd - at_MbrSector != 404
  %error the MBR stage must be 404 bytes
%endif
fill_to ExtraImageEnd, 0

; ---- behind the image: never on a disk ----
place SlotList
place ImageDescriptor
        dw 0                    ; segment of this block, filled in when it is loaded
        dw at_MbrSector         ; image start
        dw at_SlotData          ; image end
%if ($ - $$) != at_SegmentEnd
  %error the segment must end at at_SegmentEnd
%endif

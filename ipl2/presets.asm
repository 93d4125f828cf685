; The two preset editors the keys [H] and [O] open: the hide-ID pair preset
; and the boot option preset. Their editors are built with the presets'
; own work; until then each entry returns at once, so [H] and [O] clear the
; screen, change nothing and draw the menu again.
; In: nothing. Out: nothing. Keeps every register.

hidePairPreset:
        ret

bootOptionPreset:
        ret

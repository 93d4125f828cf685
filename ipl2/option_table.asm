; The OptionTable at 12ABh: the nine rows of the boot option preset in
; screen order, each a label at column 4 and a value text at column 49 of
; its screen row (option_row.inc has the fields). Included where
; segment.asm places the table.

OPTION_LABEL_COLUMN equ 4
OPTION_VALUE_COLUMN equ 49

%include "option_row.inc"

; option_row ROW, LABEL, SHOW, BYTE, MINIMUM, MAXIMUM
%macro option_row 6
        dw (%1 << 8) | OPTION_LABEL_COLUMN
        dw %2
        dw %3
        dw optionKey
        dw %4
        db %5, %6
        dw (%1 << 8) | OPTION_VALUE_COLUMN
%endmacro

        option_row  4, menuDisplayLabel,     showMenuDisplay,     menuDisplay,     0, 1
        option_row  5, autoBootSecondsLabel, showAutoBootSeconds, autoBootSeconds, 0, 30
        option_row  6, autoBootChoiceLabel,  showAutoBootChoice,  autoBootChoice,  0, 1
        option_row  7, hideScopeLabel,       showHideScope,       hideScope,       0, 2
        option_row  8, patchDosLabel,        showYesNo,           patchDos,        0, 1
        option_row  9, patchWin98Label,      showYesNo,           patchWin98,      0, 1
        option_row 10, int13ExtensionLabel,  showInt13Extension,  int13Extension,  0, 1
        option_row 11, oneActiveRuleLabel,   showOneActiveRule,   oneActiveRule,   0, 2
        option_row 12, hideNtfsLabel,        showYesNo,           hideNtfs,        0, 1

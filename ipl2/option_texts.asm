; The texts of the boot option preset: its title, key help and status
; message, the row labels of the OptionTable and the value texts.

optionTitleText:
        db "boot option preset", 0
optionHelpText:
        db "key: [Left,Right] change value", 13, 10, 0  ; presetHelpTail follows
int13ChangedText:
        db "changed int13 option, reload partition tables...", 0

menuDisplayLabel:
        db "o display boot partition menu", 0
autoBootSecondsLabel:
        db "o don't touch partition menu to auto boot", 0
autoBootChoiceLabel:
        db "o auto boot partition", 0
hideScopeLabel:
        db "o auto boot and Return key hide partiton", 0
patchDosLabel:
        db "o boot IPL patch to DOS", 0
patchWin98Label:
        db "o boot IPL patch to Windows98(FAT32=0B,0C)", 0
int13ExtensionLabel:
        db "o int13h extension access", 0
oneActiveRuleLabel:
        db "o always one 'A' primary partition in HDD1", 0
hideNtfsLabel:
        db "o hide NTFS partition to NT5", 0

alwaysText:
        db "always", 0
shiftKeyText:
        db "shift key", 0
noText:
        db "no", 0
yesText:
        db "yes", 0
firstActiveText:
        db "first 'A' partition", 0
previousSelectedText:
        db "previous '*' partition", 0
primaryOnlyText:
        db "primary only", 0
primaryAndExtensionText:
        db "primary and extension", 0
primaryThenExtensionText:
        db "primary->extension", 0
over8GText:
        db "over 8G", 0
noneText:
        db "none", 0
returnBootOnlyText:
        db "Return key boot only", 0

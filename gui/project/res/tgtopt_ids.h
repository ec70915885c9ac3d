// The target option dialogs of the emulator: Flash Option, Mask Option and
// Pseudo Emulation; the one place their templates and controls are numbered.
#pragma once

#define IDD_MASKOPT 1062
#define IDD_FLASHOPT 1164
#define IDD_PSEUDOEMU 1165

// Flash Option: each error check box is followed by its combo box (id + 1).
#define IDC_FO_ENABLE 100
#define IDC_FO_FRAME 101
#define IDC_FO_ADVANCED 102
#define IDC_FO_ERRGROUP 103
#define IDC_FO_BLOCKERASE 104
#define IDC_FO_BLOCKERASE_CODE 105
#define IDC_FO_BLOCKIVERIFY 106
#define IDC_FO_BLOCKIVERIFY_CODE 107
#define IDC_FO_WORDWRITE 108
#define IDC_FO_WORDWRITE_CODE 109
#define IDC_FO_BLANKCHECK 110
#define IDC_FO_BLANKCHECK_CODE 111
#define IDC_FO_SETINFO 112
#define IDC_FO_SETINFO_CODE 113
#define IDC_FO_ENV 114
#define IDC_FO_ENV_CODE 115
#define IDC_FO_GETINFO 116
#define IDC_FO_GETINFO_CODE 117
#define IDC_FO_EEPWRITE 118
#define IDC_FO_EEPWRITE_CODE 119
#define IDC_FO_EEPERASE 120
#define IDC_FO_EEPERASE_CODE 121
#define IDC_FO_FLMD0 122
#define IDC_FO_SECGROUP 123
#define IDC_FO_CHIPERASE 124
#define IDC_FO_SECBLOCKERASE 125
#define IDC_FO_PROGRAM 126
#define IDC_FO_READ 127
#define IDC_FO_BOOTBLOCK 128
#define IDC_FO_RESTORE 129
#define IDC_FO_HELP 130

// Mask Option; its Help is the dialog bases' help button (IDHELP_BUTTON).
#define IDC_MO_TERMLABEL 410
#define IDC_MO_TERM 411
#define IDC_MO_OPTLABEL 412
#define IDC_MO_OPT 413
#define IDC_MO_SET 414
#define IDC_MO_RESTORE 415
#define IDC_MO_HELP 9

// Pseudo Emulation: command buttons 101 to 105.
#define IDC_PE_GROUP 100
#define IDC_PE_CMD1 101
#define IDC_PE_CMD2 102
#define IDC_PE_CMD3 103
#define IDC_PE_CMD4 104
#define IDC_PE_CMD5 105
#define IDC_PE_CLOSE 111
#define IDC_PE_HELP 112

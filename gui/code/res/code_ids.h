// Ids of the code windows (source, disassembly, memory): the one place each
// is numbered. Read by the code and, through the preprocessor, by code.rc.
#pragma once

// The source view's template and its controls.
#define IDD_SRC_VIEW 1027
#define IDC_SRC_SEARCH 2100
#define IDC_SRC_BACK 2101
#define IDC_SRC_FORWARD 2102
#define IDC_SRC_STOPFORWARD 2200
#define IDC_SRC_STOPBACK 2201
#define IDC_SRC_WATCH 2110
#define IDC_SRC_QUICK 2111
#define IDC_SRC_REFRESH 2120
#define IDC_SRC_MARKS 110
#define IDC_SRC_PC 111
#define IDC_SRC_NUMBERS 112
#define IDC_SRC_TEXT 113
#define IDC_SRC_HISTORY 200

// The source view's context menus (English, Japanese).
#define IDR_SRC_CONTEXT 10015
#define IDR_SRC_CONTEXT_JP 10028

// The source view's own commands (the main menu's numbers).
#define ID_SRC_EVENTINFO 12358
#define ID_SRC_MIX 12359
#define ID_SRC_ACCESSBREAK 12435
#define ID_SRC_WRITEBREAK 12436
#define ID_SRC_READBREAK 12437
#define ID_SRC_CLEARBREAK 12438
#define ID_SRC_EXECCLEAR 12443
#define ID_SRC_ACCUMULATIVE 12444
#define ID_SRC_JUMPCOVERAGE 12691

// The source window's help topic.
#define SRC_HELP_CONTEXT 37
// The source frame's slot in the GUI placement table.
#define SRC_PLACEMENT 1

// The disassembly view's template and its controls (the button ids are the
// source view's).
#define IDD_DAS_VIEW 1020
#define IDC_DAS_MARKS 110
#define IDC_DAS_PC 111
#define IDC_DAS_ADDRESS 112
#define IDC_DAS_TEXT 113
#define IDC_DAS_SPARE 120
#define IDC_DAS_HISTORY 200
// Its context menus (English, Japanese).
#define IDR_DAS_CONTEXT 10016
#define IDR_DAS_CONTEXT_JP 10029
#define ID_DAS_EVENTINFO 12358
#define DAS_HELP_CONTEXT 71
#define DAS_PLACEMENT 2

// The Assemble address dialog.
#define IDD_DAS_ADDR 1134
#define IDC_DASA_LABEL 110
#define IDC_DASA_TO_LABEL 111
#define IDC_DASA_TO 112
#define IDC_DASA_RESTORE 100
#define DASA_HELP_CONTEXT 12

// The source window's dialogs: SourceText and Source Search.
// SourceText.
#define IDD_SRC_TEXT 1135
#define IDC_STXT_ADDRESS 300
#define IDC_STXT_LINE 310
#define IDC_STXT_OPTION 301
#define IDC_STXT_BROWSE 102
#define IDC_STXT_TO_LABEL 199
#define IDC_STXT_TO 200
#define IDC_STXT_FILE_LABEL 198
#define IDC_STXT_RESTORE 100

// Source Search.
#define IDD_SRC_SEARCH 1103
#define IDC_SRCH_TEXT_LABEL 110
#define IDC_SRCH_TEXT 200
#define IDC_SRCH_CASE 120
#define IDC_SRCH_CMD121 121
#define IDC_SRCH_DIRECTION 122
#define IDC_SRCH_UP 123
#define IDC_SRCH_DOWN 124
#define IDC_SRCH_SETFIND 100
#define IDC_SRCH_STOP 102
#define IDC_SRCH_FILE_LABEL 111
#define IDC_SRCH_FILE 201
#define IDC_SRCH_BROWSE 103

// Assemble Search (the shared ids are the Source Search's).
#define IDD_DAS_SEARCH 1104
#define IDC_ASRCH_SCAN 121
#define IDC_ASRCH_ADDR_LABEL 130
#define IDC_ASRCH_START 131
#define IDC_ASRCH_END 132
#define IDC_ASRCH_DASH 133
#define ASRCH_HELP_CONTEXT 32
#define ASRCH_DLG_NUMBER 5

// Symbol To Address.
#define IDD_SYM 1042
#define IDC_SYM_LABEL 420
#define IDC_SYM_TEXT 421
#define IDC_SYM_RESULT 422
#define IDC_SYM_RESTORE 424
#define IDC_SYM_RADIX_LABEL 425
#define IDC_SYM_HEX 426
#define IDC_SYM_DEC 427
#define IDC_SYM_OCT 428
#define IDC_SYM_BIN 429
#define SYM_HELP_CONTEXT 33
#define SYM_DLG_NUMBER 1

// DMM.
#define IDD_DMM 1118
#define IDC_DMM_MEMORY 500
#define IDC_DMM_REGISTER 501
#define IDC_DMM_SFR 502
#define IDC_DMM_ADDR_LABEL 503
#define IDC_DMM_ADDR 504
#define IDC_DMM_REG_LABEL 505
#define IDC_DMM_REG 506
#define IDC_DMM_SFRNAME_LABEL 507
#define IDC_DMM_SFRNAME 508
#define IDC_DMM_DATA_LABEL 511
#define IDC_DMM_DATA 512
#define IDC_DMM_SIZE_LABEL 513
#define IDC_DMM_BANK_LABEL 514
#define IDC_DMM_BANK 515
#define IDC_DMM_BYTE 516
#define IDC_DMM_WORD 517
#define IDC_DMM_DWORD 518
#define IDC_DMM_BREAK 519
#define IDC_DMM_SET 520
#define IDC_DMM_CLOSE 521
#define DMM_HELP_CONTEXT 83
#define DMM_DLG_NUMBER 21

// The source view's popups: the PC and the data tip.
#define IDD_SRC_PCTIP 1050
#define IDD_SRC_DATATIP 1053
#define IDC_SRC_TIPTEXT 100
#define IDT_SR_DATATIP 1101
#define IDT_SR_TIPCLOSE 1504

// The kernel's message table (err_table.cpp) and its lookup.
#pragma once
#include <cstdint>

struct ErrMsgRec {
    uint32_t code;  // 0 ends the table
    char severity;  // 'A' stop, 'F' warning, 'W' information
    const char* en; // message proper, no prefix, no full stop
    const char* ja; // the same in Japanese, UTF-8
};

// The table in its own order, ended by a record with code 0.
const ErrMsgRec* errTable();

// The record of a code: the first one in table order; when the record right
// after it has the same code and the hardware is an on-chip-debug adapter,
// that one. Null for code 0 and for a code without a record.
const ErrMsgRec* errFindRecord(uint32_t code, bool ocdAdapter);

// User I/O ports: the "I/O Port" section of the project and of the SFR
// window's environment files, and their removal at a debugger reset.
#pragma once
#include <prjkeys.h>

#include "util/envstore.h"

#include <cstdint>
#include <string>

// One port as the section keeps it.
struct ioPort {
    std::string name;
    uint8_t flags = 1; // bit 2 read-protected
    uint16_t size = 4; // 4 byte, 8 word, 16 double word
    uint16_t access = 0;
    uint8_t area = 1; // 1 "IO", 2 "MEM"
    uint32_t address = 0;
};

// "NAME,[p]r|w|rw,WIDTH,IO|MEM,0ADDR" of PORT.
std::string ioFormatPort(const ioPort& port);
// VALUE into *PORT; false when a token is missing, the name is not 1 to
// 15 characters, the width is not 8, 16 or 32, or the address is no
// expression.
bool ioParsePort(const char* value, ioPort* port);

// The SFR window's user-port rows as "Line" and "IOP0" ...; 0 or the
// store's error.
int ioWriteSection(envStore* store);
// Defines the section's ports in the kernel, the last key first; as many
// as consecutive "IOP" keys exist from 0, at most "Line"; a malformed value
// is skipped. 0, or the store's error when the section is missing.
int ioReadSection(envStore* store);
// Every user port removed from the kernel and from the SFR window's rows.
void ioDeleteUserPorts();

// Option > Add I/O Port...: the dialog owned by OWNER with NAME (the active
// view's selection, or null) as the initial name; always -1.
int ioRunAddPortDlg(HWND owner, const char* name);

// The project file's section (the section table's writer and reader).
int ioSaveProject(prjKeyCtx* ctx);
int ioLoadProject(prjKeyCtx* ctx);

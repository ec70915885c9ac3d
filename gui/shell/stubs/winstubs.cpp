// Stand-ins for the source and disassembly windows (see winstubs.h).
#include "winstubs.h"

#include "stubs.h"

void dasmClearDataList() {
    stubRecord("dasmClearDataList");
}

void dasmClearFlag() {
    stubRecord("dasmClearFlag");
}


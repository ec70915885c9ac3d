// The event lists' answers to the add-ons' event requests (message 1349).
#pragma once
#include <mvxaddon.h>

// Request 0 add, 2 remove, 3 get, 4 find by name, 5 n-th event, 6 enable,
// 7 disable, 8 count, 9 reset; -1 for others. No request calls the kernel.
int dbEvtAddonRequest(int request, AddonEvtReq* rec);

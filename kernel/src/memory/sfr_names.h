// User-defined SFR names: what the session calls.
#pragma once

void sfrResetUserNames();
void sfrFreeUserNames();

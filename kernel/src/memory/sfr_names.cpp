// Not yet built: no user-defined SFR name is held.
#include "sfr_names.h"

void sfrResetUserNames() {}
void sfrFreeUserNames() {}

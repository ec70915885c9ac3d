// Recording stand-ins of the run control's reset and download paths.
#include "runstubs.h"

#include "stubs.h"

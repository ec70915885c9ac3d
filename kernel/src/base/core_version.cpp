// Version record of the kernel library.
#include <mvxversion.h>

MVX_MODULE_VERSION(1, 0, 0, 0, "V1.00", "ZJQ0 debugger kernel");

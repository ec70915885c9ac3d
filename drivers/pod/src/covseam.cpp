// The access-attribute marking after mirror writes; the coverage part
// fills it in.
#include "pod_internal.h"

void cov_mark_ram(uint32_t, uint32_t) {}

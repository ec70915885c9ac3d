#include "pod_test_util.h"

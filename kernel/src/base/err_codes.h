// The kernel's error codes: the one table is the public header.
#pragma once
#include "../../include/mvxerr.h"

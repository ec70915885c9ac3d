/* util.c: arithmetic helpers */
#include "util.h"

int total;

int add(int a, int b)
{
    int r = a + b;
    total = r;
    return r;
}

/* main.c: the demo program of the ZJQ0F0103 */
#include "util.h"

enum color { RED, GREEN, BLUE };

union word {
    unsigned int w;
    unsigned char b[2];
};

struct flags {
    unsigned int ready : 1;
    unsigned int mode : 3;
    unsigned int count : 4;
};

struct point origin;
int table[4][2];
char *message_names[3];
enum color shade;
union word latch;
struct flags state;
static int ticks;

int main(void)
{
    int i;
    int sum = 0;
    for (i = 0; i < 4; i++) {
        int k = table[i][0];
        /* add also leaves each partial sum in total. */
        sum = add(sum, k);
    }
    /* A negative sum makes ticks 0, while the return value below keeps the sum as it is. */
    ticks = clamp(sum);
    return sum;
}

/* util.h: helpers shared by main.c and util.c */
#define MAX(a, b) ((a) > (b) ? (a) : (b))

struct point {
    int x;
    int y;
};

static int clamp(int v)
{
    return MAX(v, 0);
}

int add(int a, int b);

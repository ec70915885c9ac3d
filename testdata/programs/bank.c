/* bank.c: code in the common area and in two banks of the ZJQ0F0148 */
int level;

int far_one(int v)
{
    return v + 1;
}

int far_two(int v)
{
    return v * 2;
}

int main(void)
{
    level = far_one(level);
    level = far_two(level);
    return level;
}

/* A program for the debug information readers: a static inline function that calls another (so -O2
   builds inline chains two deep), a recursive function, a leaf that needs no frame, data and BSS. */

volatile int sink;
int table[4] = {1, 2, 3, 4};
int counter;

static inline int wrap(int v)
{
    return v & 3;
}

static inline int square_plus(int v)
{
    int r = v * v;
    r += table[wrap(v)];
    return r;
}

int fact(int n)
{
    if (n <= 1) return 1;
    return n * fact(n - 1);
}

int leaf(int a, int b)
{
    return a + b;
}

int main(void)
{
    int total = 0;

    for (int i = 0; i < 5; i++) {
        total += square_plus(i + sink);
    }

    counter = fact(total & 7) + leaf(total, 3);
    sink = total;
    return 0;
}

/* A small program with code, initialised data, zeroed data and absolute references between them,
   so the hunk file made from it has three hunks and 32-bit relocations in two of them. */

char greeting[] = "Hello from a hunk file";
char* greetingPointer = greeting;
int counters[64];
int* counterPointer = &counters[3];

int main(void)
{
    int total = 0;
    for (int i = 0; greetingPointer[i] != 0; ++i) {
        counters[i & 63] += greetingPointer[i];
        total += counters[i & 63];
    }
    *counterPointer = total;
    return total;
}

/* A program whose data asks for chip RAM by its section's name. */
__attribute__((section(".data_MEMF_CHIP"))) unsigned short picture[8] = {1, 2, 3, 4, 5, 6, 7, 8};

int main(void)
{
    return picture[3];
}

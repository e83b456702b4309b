// Nothing of its own: the targets built from this file compile the shared precompiled headers that
// other targets reuse (cmake/Precompiled.cmake).
int main()
{
    return 0;
}

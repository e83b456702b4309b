// A tiny loadable module for the shared-library tests.
extern "C" {
__attribute__((visibility("default"))) int vsl_test_value = 42;
__attribute__((visibility("default"))) int vsl_test_add(int a, int b)
{
    return a + b;
}
}

// A reader of its standard input that first waits for a second where no signal interrupts it, using
// no processor time, as a program loading its own files from a busy disk waits: the parent of a vfork
// waits so until its child ends. Then it reads everything and prints how many bytes it read.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

int main()
{
    const pid_t child = ::vfork();
    if (child == 0) {
        const timespec second{1, 0};
        ::nanosleep(&second, nullptr);
        ::_exit(0);
    }
    if (child < 0) return 1;
    ::waitpid(child, nullptr, 0);
    static char buffer[1 << 16];
    long long total = 0;
    for (ssize_t n = 0; (n = ::read(0, buffer, sizeof buffer)) != 0;) {
        if (n < 0) return 1;
        total += n;
    }
    std::printf("%lld\n", total);
    return 0;
}

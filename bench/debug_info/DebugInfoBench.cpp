// How long the debugger takes to read the debug information of a large program: a C program of
// generated functions (inline helpers, recursion, loops) is built by Debian's 68000 cross compiler
// with -O2 -g until its ELF file is about 1 MB, then the symbols, line table, inline scopes and
// call-frame information are read from memory again and again. The figure is the median wall time of
// one full read; the target is under 20 ms.
//
//   bench_debug_info [functions] [runs]     (defaults 1150 and 30; or bench_debug_info FILE.elf)

#include "bench/BenchCommandLine.h"
#include "core/debug/DebugFrame.h"
#include "core/debug/DebugInline.h"
#include "core/debug/DebugLines.h"
#include "core/debug/DebugSymbols.h"
#include "core/debug/ElfImage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: bench_debug_info [functions] [runs] | bench_debug_info FILE.elf [runs]\n"
    "Builds a program of generated functions with m68k-linux-gnu-gcc -O2 -g (about 1 MB of ELF at the\n"
    "default 1150 functions) in a private temporary folder, or takes the given ELF file, and times one\n"
    "full read of its symbols, line table, inline scopes and call frames (median of the runs).\n";

bool WriteProgram(const std::string& path, int functions)
{
    std::ofstream out(path);
    out << "volatile int sink;\nint table[8] = {1, 2, 3, 4, 5, 6, 7, 8};\n";
    for (int i = 0; i < functions; ++i) {
        out << "static inline int h" << i << "(int v) { return v * " << (i % 7 + 2) << " + table[v & 7]; }\n";
        out << "int f" << i << "(int a, int b)\n{\n    int s = 0;\n    for (int k = 0; k < a; k++) {\n"
            << "        s += h" << i << "(k + b);\n        if (s > 1000) s -= sink;\n    }\n";
        if (i > 0)
            out << "    return a > 1 ? s + f" << i - 1 << "(a - 1, s) : s;\n}\n";
        else
            out << "    return a > 1 ? s + f0(a - 1, b) : s;\n}\n";
    }
    out << "int main(void)\n{\n    return f" << functions - 1 << "(sink, 3);\n}\n";
    return bool(out);
}

bool Compile(const std::string& folder, std::string& elf)
{
    elf = folder + "/big.elf";
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const std::string source = folder + "/big.c";
        execlp("m68k-linux-gnu-gcc", "m68k-linux-gnu-gcc", "-m68000", "-O2", "-g", "-fno-reorder-functions",
               "-nostdlib", "-ffreestanding", "-fno-pic", "-fno-asynchronous-unwind-tables", "-Wl,-q",
               "-Wl,--build-id=none", "-Wl,-Ttext=0", "-o", elf.c_str(), VSL_BENCH_START, source.c_str(), "-lgcc",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    vsl::bench::EndWithBenchmark(pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
    vsl::bench::ForgetChild(pid);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv, kUsage)) return 0;
    std::string elf;
    std::string folder;
    int runs = 30;
    if (argc > 1 && std::string(argv[1]).size() > 4 && std::string(argv[1]).ends_with(".elf")) {
        elf = argv[1];
        if (argc > 2) runs = std::max(1, std::atoi(argv[2]));
    } else {
        const int functions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1150;
        if (argc > 2) runs = std::max(1, std::atoi(argv[2]));
        std::string pattern = (std::filesystem::temp_directory_path() / "vsl_bench_debuginfo.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "bench_debug_info: no temporary folder\n");
            return 1;
        }
        folder = pattern;
        std::printf("building %d functions with m68k-linux-gnu-gcc -O2 -g ...\n", functions);
        std::fflush(stdout);
        if (!WriteProgram(folder + "/big.c", functions) || !Compile(folder, elf)) {
            std::fprintf(stderr, "bench_debug_info: the program did not build (is gcc-m68k-linux-gnu installed?)\n");
            std::filesystem::remove_all(folder);
            return 1;
        }
    }
    std::vector<uint8_t> bytes;
    if (!vsl::core::ElfImage::ReadFile(elf, bytes)) {
        std::fprintf(stderr, "bench_debug_info: cannot read %s\n", elf.c_str());
        return 1;
    }
    const std::span<const uint8_t> span(bytes);
    std::vector<double> times;
    size_t symbols = 0, rows = 0, scopes = 0, fdes = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        vsl::core::DebugSymbols s;
        vsl::core::DebugLines l;
        vsl::core::DebugInline in;
        vsl::core::DebugFrame f;
        s.LoadFromElf(span);
        l.LoadFromElf(span);
        in.LoadFromElf(span);
        f.LoadFromElf(span);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        symbols = s.symbols().size();
        rows = l.rows().size();
        scopes = in.ScopeCount();
        fdes = f.fdes().size();
    }
    std::sort(times.begin(), times.end());
    std::printf("ELF %.2f MB: %zu symbols, %zu line rows, %zu inline scopes, %zu FDEs\n", double(bytes.size()) / 1e6,
                symbols, rows, scopes, fdes);
    std::printf("one full read: median %.2f ms, fastest %.2f ms, slowest %.2f ms (target under 20 ms)\n",
                times[times.size() / 2], times.front(), times.back());
    if (!folder.empty()) std::filesystem::remove_all(folder);
    return 0;
}

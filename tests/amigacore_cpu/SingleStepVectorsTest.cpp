// Runs the recorded single-step vectors of a real 68000 against the interpreter: one instruction from the
// recorded registers, prefetch and memory, then a comparison of every register and memory word.

#include "tests/amigacore_cpu/SingleStepVectors.h"
#include "amigacore/cpu/M68000.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using vsl::builtin::M68000;
using vsl::builtin::M68000State;

using vsl::testing::LoadVectors;
using vsl::testing::Vector;

const char* const kRegNames[19] = {"d0", "d1", "d2", "d3", "d4", "d5",  "d6",  "d7", "a0", "a1",
                                   "a2", "a3", "a4", "a5", "a6", "usp", "ssp", "sr", "pc"};

// One CPU over a flat 16 MiB memory, reused for every vector.
class Harness {
public:
    Harness() : memory_(1u << 24, 0) { cpu_.MapMemory(0, 1u << 24, memory_.data(), true); }

    // Returns true when registers and memory match; `detail` lists the differences. `cyclesOk` reports the
    // cycle total separately.
    bool Run(const Vector& v, std::string& detail, bool& cyclesOk, int& cyclesUsed)
    {
        for (auto [address, word] : v.initial.ram) Poke(address, word);
        M68000State state;
        const uint32_t* r = v.initial.regs;
        for (int i = 0; i < 8; ++i) state.regs.d[i] = r[i];
        for (int i = 0; i < 7; ++i) state.regs.a[i] = r[8 + i];
        state.regs.usp = r[15];
        state.regs.ssp = r[16];
        state.regs.sr = uint16_t(r[17]);
        state.regs.a[7] = (r[17] & 0x2000) ? r[16] : r[15];
        state.regs.pc = r[18] - 4;
        state.prefetch = {uint16_t(v.initial.prefetch[0]), uint16_t(v.initial.prefetch[1])};
        cpu_.SetState(state);
        int cycles = cpu_.Step();
        cyclesUsed = cycles;
        cyclesOk = uint32_t(cycles) == v.cycles;

        M68000State after = cpu_.State();
        uint32_t got[19];
        for (int i = 0; i < 8; ++i) got[i] = after.regs.d[i];
        for (int i = 0; i < 7; ++i) got[8 + i] = after.regs.a[i];
        got[15] = after.regs.usp;
        got[16] = after.regs.ssp;
        got[17] = after.regs.sr;
        got[18] = after.regs.pc + 4;
        bool ok = true;
        char buf[96];
        for (int i = 0; i < 19; ++i) {
            if (got[i] != v.final.regs[i]) {
                std::snprintf(buf, sizeof buf, " %s=%x(want %x)", kRegNames[i], got[i], v.final.regs[i]);
                detail += buf;
                ok = false;
            }
        }
        for (auto [address, word] : v.final.ram) {
            uint16_t have = Peek(address);
            if (have != word) {
                std::snprintf(buf, sizeof buf, " [%06x]=%04x(want %04x)", address, have, word);
                detail += buf;
                ok = false;
            }
        }
        if (ok && (after.prefetch[0] != v.final.prefetch[0] || after.prefetch[1] != v.final.prefetch[1])) {
            std::snprintf(buf, sizeof buf, " prefetch=%04x,%04x(want %04x,%04x)", after.prefetch[0], after.prefetch[1],
                          v.final.prefetch[0], v.final.prefetch[1]);
            detail += buf;
            ok = false;
        }
        for (auto [address, word] : v.initial.ram) Poke(address, 0);
        for (auto [address, word] : v.final.ram) Poke(address, 0);
        return ok;
    }

private:
    void Poke(uint32_t address, uint16_t word)
    {
        address &= 0xFFFFFE;
        memory_[address] = uint8_t(word >> 8);
        memory_[address + 1] = uint8_t(word);
    }
    uint16_t Peek(uint32_t address) const
    {
        address &= 0xFFFFFE;
        return uint16_t(memory_[address] << 8 | memory_[address + 1]);
    }

    std::vector<uint8_t> memory_;
    M68000 cpu_;
};

// The source of the vectors marks these as not verified against a real chip.
bool Unverified(const std::string& file)
{
    return file.rfind("TAS.", 0) == 0 || file.rfind("TRAPV.", 0) == 0;
}

TEST(M68000SingleStep, RecordedVectorsMatch)
{
    const std::filesystem::path dir = std::filesystem::path(VSL_TESTDATA_DIR) / "m68000-single-step";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "No vectors at " << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().ends_with(".json.bin")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    const char* filter = std::getenv("VSL_M68K_FILTER");  // a file name prefix, for working on one group
    const bool verbose = std::getenv("VSL_M68K_VERBOSE") != nullptr;
    const bool listCycles = std::getenv("VSL_M68K_CYCLES") != nullptr;  // list cycle total differences too
    Harness harness;
    size_t total = 0, passed = 0, cyclesPassed = 0;
    std::vector<std::string> failures;
    std::vector<std::string> weakFiles;
    for (const auto& path : files) {
        const std::string file = path.filename().string();
        if (filter && file.rfind(filter, 0) != 0) continue;
        std::vector<Vector> vectors;
        std::string error;
        ASSERT_TRUE(LoadVectors(path, vectors, error)) << file << ": " << error;
        size_t filePassed = 0, fileCycles = 0;
        for (const Vector& v : vectors) {
            std::string detail;
            bool cyclesOk = false;
            int cyclesUsed = 0;
            bool ok = harness.Run(v, detail, cyclesOk, cyclesUsed);
            if (listCycles && !cyclesOk)
                std::printf("CYCLES %s: %s %d (want %u)\n", file.c_str(), v.name.c_str(), cyclesUsed, v.cycles);
            if (ok) ++filePassed;
            if (cyclesOk) ++fileCycles;
            if (!ok) failures.push_back(file + ": " + v.name + (verbose ? detail : ""));
        }
        const bool unverified = Unverified(file);
        std::printf("%-24s %4zu/%-4zu passed, cycle totals %4zu/%-4zu%s\n", file.c_str(), filePassed, vectors.size(),
                    fileCycles, vectors.size(), unverified ? "  (unverified source, not counted)" : "");
        if (unverified) continue;
        total += vectors.size();
        passed += filePassed;
        cyclesPassed += fileCycles;
        if (!vectors.empty() && filePassed * 100 < vectors.size() * 98) weakFiles.push_back(file);
    }
    for (const std::string& f : failures) std::printf("FAILED %s\n", f.c_str());
    std::printf("Overall: %zu/%zu passed (%.2f%%), cycle totals %zu/%zu (%.2f%%)\n", passed, total,
                total ? 100.0 * double(passed) / double(total) : 0.0, cyclesPassed, total,
                total ? 100.0 * double(cyclesPassed) / double(total) : 0.0);
    ASSERT_GT(total, 0u);
    EXPECT_GE(passed * 1000, total * 995) << "Below 99.5% of the verified vectors";
    for (const std::string& f : weakFiles) ADD_FAILURE() << f << " passes below 98% of its vectors";
}

}  // namespace

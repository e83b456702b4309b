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
#include <memory>
#include <string>
#include <vector>

namespace {

using vsl::builtin::M68000;
using vsl::builtin::M68000State;

using vsl::testing::LoadVectors;
using vsl::testing::Vector;

const char* const kRegNames[19] = {"d0", "d1", "d2", "d3", "d4", "d5",  "d6",  "d7", "a0", "a1",
                                   "a2", "a3", "a4", "a5", "a6", "usp", "ssp", "sr", "pc"};

// How the CPU reaches the memory: mapped host pages (the fast paths), only through the bus callbacks, or
// mapped but shared with other bus masters that never take a slot (every access asks for its bus slot).
enum class MemoryRoad { Mapped, Bus, Shared };

// One CPU over a flat 16 MiB memory, reused for every vector.
class Harness {
public:
    explicit Harness(MemoryRoad road = MemoryRoad::Mapped) : memory_(1u << 24, 0)
    {
        vsl::builtin::M68000Bus bus;
        bus.context = this;
        if (road == MemoryRoad::Bus) {
            bus.read8 = [](void* self, uint32_t a) { return static_cast<Harness*>(self)->memory_[a]; };
            bus.read16 = [](void* self, uint32_t a) { return static_cast<Harness*>(self)->Peek(a); };
            bus.write8 = [](void* self, uint32_t a, uint8_t v) { static_cast<Harness*>(self)->memory_[a] = v; };
            bus.write16 = [](void* self, uint32_t a, uint16_t v) { static_cast<Harness*>(self)->Poke(a, v); };
        } else {
            cpu_.MapMemory(0, 1u << 24, memory_.data(), true);
        }
        if (road == MemoryRoad::Shared) {
            bus.chipWait = [](void*, uint64_t) { return 0u; };
            cpu_.SetChipBus(0, 1u << 24, true);
        }
        cpu_.SetBus(bus);
    }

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

std::filesystem::path VectorDirectory()
{
    return std::filesystem::path(VSL_TESTDATA_DIR) / "m68000-single-step";
}
// The vector files of `dir`, in name order.
std::vector<std::filesystem::path> VectorFiles(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().ends_with(".json.bin")) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(M68000SingleStep, RecordedVectorsMatch)
{
    const std::filesystem::path dir = VectorDirectory();
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "No vectors at " << dir;
    const std::vector<std::filesystem::path> files = VectorFiles(dir);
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

// The slow paths (the bus, shared memory) are separate code from the plain-memory paths the vectors
// above run: through them every vector must end exactly as it does there, registers, memory, prefetch
// and cycles alike.
TEST(M68000SingleStep, RecordedVectorsEndAlikeThroughTheBusAndSharedMemory)
{
    const std::filesystem::path dir = VectorDirectory();
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "No vectors at " << dir;
    const std::vector<std::filesystem::path> files = VectorFiles(dir);
    ASSERT_FALSE(files.empty());

    Harness mapped(MemoryRoad::Mapped);
    const struct {
        const char* name;
        MemoryRoad road;
    } roads[] = {{"bus", MemoryRoad::Bus}, {"shared", MemoryRoad::Shared}};
    std::vector<std::unique_ptr<Harness>> others;
    for (const auto& r : roads) others.push_back(std::make_unique<Harness>(r.road));
    size_t total = 0, passed = 0;
    std::vector<std::string> differences;
    for (const auto& path : files) {
        std::vector<Vector> vectors;
        std::string error;
        ASSERT_TRUE(LoadVectors(path, vectors, error)) << path << ": " << error;
        for (const Vector& v : vectors) {
            std::string detail;
            bool cyclesOk = false;
            int cycles = 0;
            const bool ok = mapped.Run(v, detail, cyclesOk, cycles);
            ++total;
            if (ok) ++passed;
            for (size_t i = 0; i < others.size(); ++i) {
                std::string otherDetail;
                bool otherCyclesOk = false;
                int otherCycles = 0;
                const bool otherOk = others[i]->Run(v, otherDetail, otherCyclesOk, otherCycles);
                if (otherOk != ok || otherDetail != detail || otherCycles != cycles) {
                    differences.push_back(path.filename().string() + ": " + v.name + " through the " + roads[i].name +
                                          ": " + (otherOk ? "matches" : "differs:" + otherDetail) + ", " +
                                          std::to_string(otherCycles) + " cycles; in plain memory " +
                                          (ok ? "matches" : "differs:" + detail) + ", " + std::to_string(cycles) +
                                          " cycles");
                }
            }
        }
    }
    std::printf("%zu vectors, %zu matched in plain memory, %zu ended otherwise through the bus or shared memory\n",
                total, passed, differences.size());
    ASSERT_GT(total, 0u);
    EXPECT_GE(passed * 1000, total * 995);
    for (size_t i = 0; i < differences.size() && i < 20; ++i) ADD_FAILURE() << differences[i];
    EXPECT_TRUE(differences.empty()) << differences.size() << " vectors ended otherwise";
}

}  // namespace

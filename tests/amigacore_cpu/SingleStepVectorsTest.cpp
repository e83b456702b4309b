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

// An instruction run just before a vector, on the same CPU: one with a memory operand, whose time an address
// error of the vector's instruction must not take for its own. It reads memory only (its words and data are
// cleared before the vector's memory is laid out) and ends with `pc` after it.
struct Primer {
    const char* text;
    std::vector<uint16_t> words;
    uint32_t a0 = 0;
};
constexpr uint32_t kPrimerAt = 0x000800;  // where a primer's words lie
constexpr uint32_t kPrimerData = 0x001000;
const Primer kPrimers[] = {
    {"MOVE.W ($1000).L,D0", {0x3039, 0x0000, 0x1000}},
    {"MOVEM.L ($1000).L,<none>", {0x4CF9, 0x0000, 0x0000, 0x1000}},
    {"MOVE.L (0,A0,D1.W),D2", {0x2430, 0x1000}, kPrimerData},
    {"CMP.W (2,A0),D0", {0xB068, 0x0002}, kPrimerData},
    {"ADD.L -(A0),D0", {0xD0A0}, kPrimerData + 8},
    {"JMP ($806).L", {0x4EF9, 0x0000, kPrimerAt + 6}},
};

// How the CPU reaches the memory: mapped host pages (the fast paths), only through the bus callbacks, or
// mapped but shared with other bus masters that never take a slot (every access asks for its bus slot).
// MappedFetched: mapped, and the CPU's block of the last instruction fetch made the one the vector's
// instruction lies in, by a NOP run there first (at words the vector leaves alone), so that the instruction
// may take the roads that keep the CPU's state in registers: SetState leaves that block as it was.
enum class MemoryRoad { Mapped, Bus, Shared, MappedFetched };

// One CPU over a flat 16 MiB memory, reused for every vector.
class Harness {
public:
    explicit Harness(MemoryRoad road = MemoryRoad::Mapped) : memory_(1u << 24, 0), road_(road)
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
    // cycle total separately. With a primer, the CPU runs it first and then takes the vector's registers as a
    // debugger sets them (its prefetch then comes from the vector's memory, which holds the same words).
    bool Run(const Vector& v, std::string& detail, bool& cyclesOk, int& cyclesUsed, const Primer* primer = nullptr)
    {
        if (primer && !RunPrimer(*primer, detail)) return false;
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
        fetched_ = false;
        if (primer) {
            cpu_.SetRegisters(state.regs);
            if (cpu_.State().prefetch != state.prefetch) {
                detail += " (the vector's memory does not hold its prefetch)";
                return false;
            }
        } else {
            if (road_ == MemoryRoad::MappedFetched) fetched_ = FetchInBlockOf(v, state.regs.pc + 2);
            cpu_.SetState(state);
        }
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
    // Whether the last Run's instruction began with its words fetched (MappedFetched).
    bool Fetched() const { return fetched_; }

private:
    // Runs a NOP in the 4 KiB block of `address` (the CPU's fetch blocks), at words the vector's memory
    // does not use, whose closing prefetch makes that block the CPU's; then clears its words. False when
    // the block has no such place.
    bool FetchInBlockOf(const Vector& v, uint32_t address)
    {
        constexpr uint32_t kBlock = 4096;
        const uint32_t first = address & 0xFFF000;
        auto used = [&](uint32_t a) {
            for (auto [at, word] : v.initial.ram)
                if ((at & ~1u) == a) return true;
            for (auto [at, word] : v.final.ram)
                if ((at & ~1u) == a) return true;
            return false;
        };
        for (uint32_t at = first; at + 6 <= first + kBlock; at += 2) {
            if (used(at) || used(at + 2) || used(at + 4)) continue;
            Poke(at, 0x4E71);
            M68000State nop;
            nop.regs.a[7] = nop.regs.ssp = 0x002000;
            nop.regs.pc = at;
            nop.prefetch = {0x4E71, 0};
            cpu_.SetState(nop);
            cpu_.Step();
            Poke(at, 0);
            return cpu_.Registers().pc == at + 2;
        }
        return false;
    }
    bool RunPrimer(const Primer& primer, std::string& detail)
    {
        for (size_t i = 0; i < primer.words.size(); ++i) Poke(kPrimerAt + 2 * uint32_t(i), primer.words[i]);
        M68000State state;
        state.regs.a[0] = primer.a0;
        state.regs.a[7] = state.regs.ssp = 0x002000;
        state.regs.pc = kPrimerAt;
        state.prefetch = {primer.words[0], primer.words.size() > 1 ? primer.words[1] : uint16_t(0)};
        cpu_.SetState(state);
        cpu_.Step();
        const uint32_t end = kPrimerAt + 2 * uint32_t(primer.words.size());
        for (uint32_t a = kPrimerAt; a < end; a += 2) Poke(a, 0);
        if (cpu_.Registers().pc != end) {
            detail += std::string(" (the primer ") + primer.text + " did not run through)";
            return false;
        }
        return true;
    }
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
    MemoryRoad road_;
    bool fetched_ = false;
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
    std::vector<std::string> cycleFiles;  // files where a vector's cycle total differs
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
        if (fileCycles != vectors.size())
            cycleFiles.push_back(file + ": " + std::to_string(vectors.size() - fileCycles) + " cycle totals differ");
    }
    for (const std::string& f : failures) std::printf("FAILED %s\n", f.c_str());
    std::printf("Overall: %zu/%zu passed (%.2f%%), cycle totals %zu/%zu (%.2f%%)\n", passed, total,
                total ? 100.0 * double(passed) / double(total) : 0.0, cyclesPassed, total,
                total ? 100.0 * double(cyclesPassed) / double(total) : 0.0);
    ASSERT_GT(total, 0u);
    EXPECT_GE(passed * 1000, total * 995) << "Below 99.5% of the verified vectors";
    for (const std::string& f : weakFiles) ADD_FAILURE() << f << " passes below 98% of its vectors";
    for (const std::string& f : cycleFiles) ADD_FAILURE() << f;
}

// An address error takes the time the chip spends before the faulting access and then the exception's own
// sequence, whatever instruction ran before: every vector with one, run right after an instruction with a
// memory operand (a different one by turns), must end as recorded, cycle total included.
TEST(M68000SingleStep, AddressErrorsTakeTheirOwnTimeAfterAnyInstruction)
{
    const std::filesystem::path dir = VectorDirectory();
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "No vectors at " << dir;
    const std::vector<std::filesystem::path> files = VectorFiles(dir);
    ASSERT_FALSE(files.empty());

    Harness harness;
    size_t total = 0, next = 0;
    std::map<std::string, size_t> differing;  // by primer
    std::vector<std::string> failures;
    for (const auto& path : files) {
        const std::string file = path.filename().string();
        if (Unverified(file)) continue;
        std::vector<Vector> vectors;
        std::string error;
        ASSERT_TRUE(LoadVectors(path, vectors, error)) << file << ": " << error;
        for (const Vector& v : vectors) {
            if (!v.addressError) continue;
            const Primer& primer = kPrimers[next++ % std::size(kPrimers)];
            std::string detail;
            bool cyclesOk = false;
            int cycles = 0;
            const bool ok = harness.Run(v, detail, cyclesOk, cycles, &primer);
            ++total;
            if (ok && cyclesOk) continue;
            ++differing[primer.text];
            failures.push_back(file + ": " + v.name + " after " + primer.text + ":" + detail + " " +
                               std::to_string(cycles) + " cycles (want " + std::to_string(v.cycles) + ")");
        }
    }
    std::printf("%zu vectors with an address error, %zu ended otherwise after another instruction\n", total,
                failures.size());
    for (const auto& [primer, count] : differing) std::printf("  after %s: %zu\n", primer.c_str(), count);
    ASSERT_GT(total, 1000u);
    for (size_t i = 0; i < failures.size() && i < 20; ++i) ADD_FAILURE() << failures[i];
    EXPECT_TRUE(failures.empty()) << failures.size() << " vectors ended otherwise";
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

// An instruction whose words lie in the block of the last fetch, with its operands in plain memory, runs
// on a road of its own that keeps the CPU's state in registers; from SetState, as the vectors above start,
// it seldom does (the block is the previous vector's). Every vector runs here again with its block made
// the CPU's first, and must end exactly as it does above: registers, memory, prefetch and cycles.
TEST(M68000SingleStep, RecordedVectorsEndAlikeFromWordsInTheFetchBlock)
{
    const std::filesystem::path dir = VectorDirectory();
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "No vectors at " << dir;
    const std::vector<std::filesystem::path> files = VectorFiles(dir);
    ASSERT_FALSE(files.empty());

    Harness mapped(MemoryRoad::Mapped);
    Harness fetched(MemoryRoad::MappedFetched);
    size_t total = 0, fromBlock = 0;
    std::vector<std::string> differences;
    for (const auto& path : files) {
        std::vector<Vector> vectors;
        std::string error;
        ASSERT_TRUE(LoadVectors(path, vectors, error)) << path << ": " << error;
        for (const Vector& v : vectors) {
            std::string detail, otherDetail;
            bool cyclesOk = false, otherCyclesOk = false;
            int cycles = 0, otherCycles = 0;
            const bool ok = mapped.Run(v, detail, cyclesOk, cycles);
            const bool otherOk = fetched.Run(v, otherDetail, otherCyclesOk, otherCycles);
            ++total;
            if (!fetched.Fetched()) continue;
            ++fromBlock;
            if (otherOk != ok || otherDetail != detail || otherCycles != cycles) {
                differences.push_back(path.filename().string() + ": " + v.name +
                                      " from the fetch block: " + (otherOk ? "matches" : "differs:" + otherDetail) +
                                      ", " + std::to_string(otherCycles) + " cycles; as recorded " +
                                      (ok ? "matches" : "differs:" + detail) + ", " + std::to_string(cycles) +
                                      " cycles");
            }
        }
    }
    std::printf("%zu vectors, %zu from words in the fetch block, %zu ended otherwise there\n", total, fromBlock,
                differences.size());
    EXPECT_GE(fromBlock * 100, total * 99);
    for (size_t i = 0; i < differences.size() && i < 20; ++i) ADD_FAILURE() << differences[i];
    EXPECT_TRUE(differences.empty()) << differences.size() << " vectors ended otherwise";
}

}  // namespace

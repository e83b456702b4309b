#include "amigacore/state/MachineState.h"

#include "amigacore/Machine.h"
#include "amigacore/expansion/DriveBoard.h"
#include "amigacore/state/StateChunks.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

namespace vsl::builtin {

namespace {

// Format 2 added the hard-drive board ("VHDB") and the debug resources programs registered ("VDRS").
// A state of format 1 did not hold the board, so it loads only into a machine without hard drives,
// where it has nothing to disagree with; its machine starts with no resources registered. Format 3
// added each hard-disk image's identity to the board's part: a state of format 2 loads only into a
// machine without hard-disk images. Format 4 added the exceptions the CPU had yet to take ("VCPU"):
// a state of an earlier format loads only when it was not taken while the CPU traced its
// instructions, where no trace exception can be waiting. Format 5 added what the FPU keeps of a waiting
// exception for FSAVE's frame, the command word and the exceptional operand ("VFPX", in the states of
// a machine with an FPU): a machine loading a state of an earlier format has zeros there, as it had.
constexpr uint32_t kStateFormat = 5;
constexpr uint32_t kFormatWithoutBoard = 1;
constexpr uint32_t kFormatWithoutImageIdentities = 2;
constexpr uint32_t kFormatWithoutPendingExceptions = 3;
constexpr uint32_t kFormatWithoutFpuExceptional = 4;
constexpr uint16_t kSrTrace = 0x8000;
// A 68020's registers beyond the 68000's ("V020", only in the states of a machine with one, so that a
// 68000 machine's states stay as they were): MSP, VBR, CACR, CAAR, SFC and DFC. Its SR (with M) and its
// interrupt stack pointer are in the "CPU " part, where the 68000's SR and SSP are.
constexpr size_t kCpu020Bytes = 4 * 4 + 2;
// The 68030's and 68040's own part: the processor (30 or 40), the FPU's eight data registers (sign and
// exponent, mantissa), FPCR, FPSR, FPIAR, its null state and a waiting exception (bits 0 and 1 of
// a byte), and the MMU's registers (TC, CRP, SRP,
// the 68040's URP and SRP, four transparent translation registers, MMUSR).
constexpr size_t kCpu030Bytes = 1 + 8 * 10 + 3 * 4 + 1 + 4 + 2 * 8 + 2 * 4 + 4 * 4 + 4;
// The FPU's exceptional command word and operand (sign and exponent, mantissa).
constexpr size_t kFpuExceptionalBytes = 2 + 2 + 8;

// The custom registers the "CHIP" chunk carries after its first four bytes: runs of registers from
// first to last; a step of 4 stores a register pair as one long.
struct ChipRun {
    uint16_t first;
    uint16_t last;
    uint16_t step;
};
constexpr ChipRun kChipRuns[] = {
    {0x000, 0x01E, 2}, {0x020, 0x020, 4}, {0x024, 0x046, 2}, {0x048, 0x054, 4}, {0x058, 0x07E, 2},
    {0x080, 0x084, 4}, {0x088, 0x09E, 2}, {0x0E0, 0x0FC, 4}, {0x100, 0x11E, 2}, {0x180, 0x1FE, 2},
};

}  // namespace

namespace {

// Whether `size` bytes are all zero, compared a block at a time against zeros (a state's padding is
// tens of KiB, read on every load of a kept state).
bool AllZero(const uint8_t* data, size_t size)
{
    static constexpr uint8_t kZeros[4096] = {};
    while (size > 0) {
        const size_t run = std::min(size, sizeof kZeros);
        if (std::memcmp(data, kZeros, run) != 0) return false;
        data += run;
        size -= run;
    }
    return true;
}

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

uint64_t Fnv(uint64_t hash, const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= kFnvPrime;
    }
    return hash;
}

uint64_t FnvLittle(uint64_t hash, uint64_t value)
{
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return Fnv(hash, bytes, 8);
}

// How many of a state's chunks have the tag, and the index-th of them (null when there is none): a
// state has a few dozen chunks, looked through on every load of a kept state.
size_t CountTagged(const std::vector<StateChunk>& chunks, const std::string& tag)
{
    return static_cast<size_t>(
        std::count_if(chunks.begin(), chunks.end(), [&](const StateChunk& chunk) { return chunk.tag == tag; }));
}

const StateChunk* Tagged(const std::vector<StateChunk>& chunks, const std::string& tag, size_t index = 0)
{
    for (const StateChunk& chunk : chunks) {
        if (chunk.tag == tag && index-- == 0) return &chunk;
    }
    return nullptr;
}

std::string KiB(size_t bytes)
{
    return std::to_string(bytes / 1024) + " KiB";
}

// Copies into a RAM bank the pages of `from` whose blocks are marked (any of the bank's mirrors within
// `window`), noting them written.
void CopyMarkedPages(Machine& m, const Machine::Bank& bank, uint32_t window, const uint8_t* from, const uint8_t* blocks)
{
    constexpr uint32_t kPage = uint32_t{1} << M68000::kWrittenBits;
    if (!bank.host || bank.size == 0) return;
    for (uint32_t offset = 0; offset < bank.size; offset += kPage) {
        bool marked = false;
        for (uint64_t mirror = 0; mirror < window && !marked; mirror += bank.size)
            marked = blocks[((bank.start + mirror + offset) & M68000::kAddressMask) >> M68000::kWrittenBits] != 0;
        if (!marked) continue;
        const uint32_t length = std::min(kPage, bank.size - offset);
        std::memcpy(bank.host + offset, from + offset, length);
        m.NoteWritten(bank.start + offset, length);
    }
}

}  // namespace

// --- The whole machine --------------------------------------------------------------------------

struct MachineState::Parts {
    // Field lists of the machine itself and of the parts that keep values outside a chip list.
    template <typename Visitor>
    static void MachineFields(vsl::builtin::Machine& m, Visitor&& visit)
    {
        visit("CLOCK", m.clock_);
        visit("FRAMESTART", m.frameStart_);
        visit("CPUOFFSET", m.cpuCycleOffset_);
        visit("LINEEVENT", m.lineEvent_);
        visit("LINEEVENTLINE", m.lineEventLine_);
        visit("CIATICKS", m.ciaTicks_);
        visit("BLITBUSY", m.blitBusy_);
        visit("BLITEND", m.blitEnd_);
        visit("BLITPOS", m.blitPos_);
        visit("BLITCYCLES", m.blitCycles_);
        visit("BLITTOTAL", m.blitTotal_);
        visit("BOOKINGS", m.bookings_);
        visit("BLITCYCLELENGTH", m.blitCycleLength_);
        visit("BLITCYCLEBUS", m.blitCycleBus_);
        visit("LONGFRAME", m.longFrame_);
        visit("OVERLAY", m.overlay_);
        visit("WRITEACTIVITY", m.writeActivity_);
        visit("INDEXDONE", m.indexDone_);
        visit("LASTPRB", m.lastPrb_);
        visit("LASTSERIALOUT", m.lastSerialOut_);
        visit("KEYAWAITINGACK", m.keyAwaitingAck_);
        visit("KEYNEXT", m.keyNext_);
        visit("RESETKEYS", m.resetKeys_);
        visit("JOYCOUNTER", m.joyCounter_);
        visit("JOYDIRECTIONS", m.joyDirections_);
        visit("FIRE", m.fire_);
        visit("SECOND", m.second_);
        visit("MOUSEMODE", m.mouseMode_);
        // Only a machine with fast RAM has its board (and the states of the others stay as they were).
        if (!m.fast_.empty()) m.fastBoard_.VisitFields(visit);
        if (m.Aga()) m.gayle_.VisitFields(visit);
    }

    // The sound mixer's position and filter memory, saved bit for bit so the sound goes on unbroken.
    static void SavePaulaMixer(Paula& p, ChunkWriter& w)
    {
        auto put = [&](double v) {
            uint64_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            w.U64(bits);
        };
        for (double v : p.sum_) put(v);
        for (double v : p.summedTo_) put(v);
        put(p.lastOutput_);
        put(p.nextOutput_);
        for (double v : p.filter_) put(v);
    }
    static constexpr size_t kPaulaMixerBytes = (4 + 4 + 2 + 8) * 8;
    static void LoadPaulaMixer(Paula& p, ChunkReader& r)
    {
        auto get = [&]() {
            const uint64_t bits = r.U64();
            double v = 0;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        };
        for (double& v : p.sum_) v = get();
        for (double& v : p.summedTo_) v = get();
        p.lastOutput_ = get();
        p.nextOutput_ = get();
        for (double& v : p.filter_) v = get();
        // What was waiting to leave the machine belongs to the time before the load.
        p.audioOut_.clear();
        p.serial_.clear();
        for (auto& trace : p.trace_) trace.clear();
    }

    static void SaveDrive(FloppyDrive& d, int index, ChunkWriter& w)
    {
        w.U8(d.present_);
        w.U8(d.writeProtected_);
        w.U8(d.motor_);
        w.U8(d.selected_);
        w.U32(static_cast<uint32_t>(d.cylinder_));
        w.U8(static_cast<uint8_t>(d.side_));
        w.U8(d.changed_);
        w.U32(static_cast<uint32_t>(d.idBit_));
        w.U8(d.dirty_);
        w.U32(static_cast<uint32_t>(d.image_.size()));
        w.Block(d.image_.data(), d.image_.size(), kBlockDrive0 + index);
    }
    struct DriveValues {
        bool present = false, writeProtected = false, motor = false, selected = false, changed = false, dirty = false;
        int cylinder = 0, side = 0, idBit = 0;
        const uint8_t* image = nullptr;
        size_t imageSize = 0;
    };
    static bool ReadDrive(ChunkReader& r, DriveValues& v)
    {
        v.present = r.U8();
        v.writeProtected = r.U8();
        v.motor = r.U8();
        v.selected = r.U8();
        v.cylinder = static_cast<int>(r.U32());
        v.side = r.U8() & 1;
        v.changed = r.U8();
        v.idBit = static_cast<int>(r.U32());
        v.dirty = r.U8();
        v.imageSize = r.U32();
        v.image = r.Here();
        r.Skip(v.imageSize);
        return r.ok && r.Remaining() == 0 && v.cylinder >= 0 && v.cylinder <= FloppyDrive::kMaxCylinder &&
               (v.imageSize == 0 || v.imageSize == FloppyDrive::kDdBytes || v.imageSize == FloppyDrive::kHdBytes);
    }
    // `image`: the state's disk image replaces the drive's (else the drive holds it already).
    static void ApplyDrive(FloppyDrive& d, const DriveValues& v, bool image)
    {
        d.present_ = v.present;
        d.writeProtected_ = v.writeProtected;
        d.motor_ = v.motor;
        d.selected_ = v.selected;
        d.cylinder_ = v.cylinder;
        d.side_ = v.side;
        d.changed_ = v.changed;
        d.idBit_ = v.idBit;
        d.dirty_ = v.dirty;
        if (image) {
            d.image_.assign(v.image, v.image + v.imageSize);
            ++d.imageChanges_;
        }
        d.track_.clear();
        d.trackBuiltFor_ = -1;
    }

    // The picture: the frame being built and the last completed one, each with its lines' layers.
    // Into the kLayerBytes at `bytes`.
    static void SaveLayers(const Denise::LineLayers& l, uint8_t* bytes)
    {
        size_t at = 0;
        const auto u16 = [&](uint16_t v) {
            bytes[at++] = static_cast<uint8_t>(v >> 8);
            bytes[at++] = static_cast<uint8_t>(v);
        };
        bytes[at++] = l.inside;
        u16(static_cast<uint16_t>(l.from));
        u16(static_cast<uint16_t>(l.to));
        u16(l.bplcon0);
        u16(l.bplcon2);
        bytes[at++] = l.planes;
        for (uint8_t armed : l.sprites.armed) bytes[at++] = armed;
        for (const auto* words : {&l.sprites.pos, &l.sprites.ctl, &l.sprites.data, &l.sprites.datb}) {
            for (uint16_t v : *words) u16(v);
        }
    }
    static constexpr size_t kLayerBytes = 1 + 2 * 4 + 1 + 8 + 4 * 8 * 2;
    static void LoadLayers(Denise::LineLayers& l, ChunkReader& r, int maxPlanes)
    {
        // Taken at once and read where they lie, as SaveLayers writes them: a frame has hundreds of lines.
        uint8_t bytes[kLayerBytes] = {};
        r.Bytes(bytes, kLayerBytes);
        size_t at = 0;
        const auto u16 = [&] {
            const auto v = static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
            at += 2;
            return v;
        };
        l.inside = bytes[at++];
        l.from = static_cast<int16_t>(u16());
        l.to = static_cast<int16_t>(u16());
        l.bplcon0 = u16();
        l.bplcon2 = u16();
        l.planes = static_cast<uint8_t>(std::min<int>(bytes[at++], maxPlanes));
        static_assert(sizeof(l.sprites.armed) == 8);
        std::memcpy(l.sprites.armed.data(), bytes + at, l.sprites.armed.size());
        at += l.sprites.armed.size();
        for (auto* words : {&l.sprites.pos, &l.sprites.ctl, &l.sprites.data, &l.sprites.datb}) {
            for (uint16_t& v : *words) v = u16();
        }
        l.from = static_cast<int16_t>(std::clamp<int>(l.from, 0, Denise::kWidth));
        l.to = static_cast<int16_t>(std::clamp<int>(l.to, l.from, Denise::kWidth));
    }
    static void SavePictureFrame(const Compositor::Frame& f, ChunkWriter& w, int block)
    {
        w.Block(f.raw.data(), f.raw.size(), block);
        // Written in place, all lines at once: a frame has hundreds of them.
        uint8_t* layers = w.Room(f.lines.size() * kLayerBytes);
        for (const Denise::LineLayers& line : f.lines) {
            SaveLayers(line, layers);
            layers += kLayerBytes;
        }
        for (uint16_t v : f.startPalette) w.U16(v);
        w.U8(f.interlace);
        w.U8(f.longFrame);
        w.U32(static_cast<uint32_t>(f.writes.size()));
        for (const auto& write : f.writes) {
            w.U32(static_cast<uint32_t>(write.line));
            w.U32(static_cast<uint32_t>(write.x));
            w.U8(write.index);
            w.U16(write.value);
        }
        // Lisa's frames also hold the 24-bit palette as they began and each line's BPLCON3 and BPLCON4.
        if (f.aga) {
            for (uint32_t v : f.startPalette24) w.U32(v);
            for (const Denise::LineLayers& line : f.lines) {
                w.U16(line.bplcon3);
                w.U16(line.bplcon4);
            }
            for (const Denise::WideSprites& wide : f.wide) {
                w.U8(wide.pixels);
                for (const auto* words : {&wide.data, &wide.datb}) {
                    for (uint64_t v : *words) w.U64(v);
                }
            }
        }
    }
    static size_t AgaFrameBytes(const Compositor::Frame& f)
    {
        return f.aga ? Denise::kAgaColours * 4 + Compositor::kLines * (4 + 1 + 16 * 8) : 0;
    }
    static bool CheckPictureFrame(const Compositor::Frame& f, ChunkReader& r)
    {
        r.Skip(f.raw.size() + f.lines.size() * kLayerBytes + f.startPalette.size() * 2 + 2);
        const uint32_t writes = r.U32();
        if (!r.ok || writes > 65536 || r.Remaining() < static_cast<size_t>(writes) * 11) return false;
        r.Skip(static_cast<size_t>(writes) * 11);
        if (r.Remaining() < AgaFrameBytes(f)) return false;
        r.Skip(AgaFrameBytes(f));
        return r.ok;
    }
    static void LoadPictureFrame(Compositor::Frame& f, ChunkReader& r)
    {
        r.Bytes(f.raw.data(), f.raw.size());
        for (Denise::RawSource& source : f.sources) source.valid = false;
        for (Denise::LineLayers& line : f.lines) LoadLayers(line, r, f.aga ? 8 : 6);
        LoadFrameRest(f, r);
    }
    // What follows the lines' layers: the palette, the colour writes and Lisa's parts.
    static void LoadFrameRest(Compositor::Frame& f, ChunkReader& r)
    {
        for (uint16_t& v : f.startPalette) v = r.U16();
        f.interlace = r.U8();
        f.longFrame = r.U8();
        f.writes.resize(r.U32());
        for (auto& write : f.writes) {
            write.line = static_cast<int>(r.U32());
            write.x = static_cast<int>(r.U32());
            write.index = static_cast<uint8_t>(r.U8() & (f.aga ? 255 : 31));
            write.value = static_cast<uint16_t>(r.U16() & (f.aga ? 0xCFFF : 0xFFF));
        }
        if (f.aga) {
            for (uint32_t& v : f.startPalette24) v = r.U32() & 0xFFFFFF;
            for (Denise::LineLayers& line : f.lines) {
                line.bplcon3 = r.U16();
                line.bplcon4 = r.U16();
            }
            for (Denise::WideSprites& wide : f.wide) {
                wide.pixels = static_cast<uint8_t>(std::clamp<int>(r.U8(), 16, 64));
                for (auto* words : {&wide.data, &wide.datb}) {
                    for (uint64_t& v : *words) v = r.U64();
                }
            }
        }
    }
    // The frame in progress as LoadPictureFrame reads it, copying the bitplane values and layers of only
    // the lines changed since the copy in `r` was made at clock `since`: the others hold them already.
    static void LoadChangedLines(Compositor& c, ChunkReader& r, uint64_t since)
    {
        Compositor::Frame& f = c.building_;
        const uint8_t* raw = r.Here();
        r.Skip(f.raw.size());
        const uint8_t* layers = r.Here();
        r.Skip(f.lines.size() * kLayerBytes);
        if (!r.ok) return;
        for (int line = 0; line < Compositor::kLines; ++line) {
            if (!c.BuildingLineChangedSince(line, since)) continue;
            const size_t at = static_cast<size_t>(line);
            std::memcpy(f.raw.data() + at * Compositor::kWidth, raw + at * Compositor::kWidth, Compositor::kWidth);
            f.sources[at].valid = false;
            ChunkReader lineReader(layers + at * kLayerBytes, kLayerBytes);
            LoadLayers(f.lines[at], lineReader, f.aga ? 8 : 6);
            // The line holds the state's now: changed for any other copy of the frame.
            c.TouchLine(line);
        }
        LoadFrameRest(f, r);
    }
    static void SavePicture(Compositor& c, ChunkWriter& w)
    {
        SavePictureFrame(c.building_, w, kBlockPicture);
        SavePictureFrame(c.shown_, w, kBlockShownPicture);
    }
    static bool CheckPicture(Compositor& c, ChunkReader r)
    {
        return CheckPictureFrame(c.building_, r) && CheckPictureFrame(c.shown_, r) && r.Remaining() == 0;
    }
    // With `keepShown` the shown frame is the state's already and is passed over.
    // With `building` the frame in progress is copied only where it changed since the clock read `since`.
    static void LoadPicture(Compositor& c, ChunkReader& r, bool keepShown, bool building, uint64_t since)
    {
        if (building && since <= c.BuildingClock()) {
            LoadChangedLines(c, r, since);
        } else {
            LoadPictureFrame(c.building_, r);
            // Every line holds the state's now: changed for any other copy of the frame.
            c.TouchAllLines();
        }
        if (keepShown)
            CheckPictureFrame(c.shown_, r);
        else
            LoadPictureFrame(c.shown_, r);
    }
};

void MachineState::Save(Machine& m, const std::string& coreVersion, std::vector<uint8_t>& out)
{
    SaveTo(m, coreVersion, out, nullptr);
}

void MachineState::SaveHead(Machine& m, const std::string& coreVersion, std::vector<uint8_t>& head,
                            std::vector<ChunkWriter::Hole>& holes)
{
    SaveTo(m, coreVersion, head, &holes);
}

void MachineState::SaveTo(Machine& m, const std::string& coreVersion, std::vector<uint8_t>& out,
                          std::vector<ChunkWriter::Hole>* holes)
{
    out.clear();
    ChunkWriter w(out, holes);
    w.Begin("ASF ");
    w.U32(kStateFormat);
    const size_t lengthAt = out.size();
    w.U32(0);  // the whole state's length, filled in at the end
    w.Text(coreVersion);
    w.End();

    const M68000State cpu = m.cpu_.State();
    w.Begin("CPU ");
    for (uint32_t v : cpu.regs.d) w.U32(v);
    for (uint32_t v : cpu.regs.a) w.U32(v);
    w.U32(cpu.regs.usp);
    w.U32(cpu.regs.ssp);
    w.U32(cpu.regs.pc);
    w.U16(cpu.regs.sr);
    w.U16(cpu.prefetch[0]);
    w.U16(cpu.prefetch[1]);
    w.U8(cpu.stopped);
    w.U8(cpu.halted);
    w.U64(cpu.cycles);
    w.U8(static_cast<uint8_t>(m.cpu_.InterruptLevel()));
    w.End();
    w.Begin("VCPU");
    w.U8(cpu.tracePending);
    w.U8(cpu.nmiPending);
    w.End();
    if (m.cpu_.Has020()) {
        w.Begin("V020");
        w.U32(cpu.regs.msp);
        w.U32(cpu.regs.vbr);
        w.U32(cpu.regs.cacr);
        w.U32(cpu.regs.caar);
        w.U8(cpu.regs.sfc);
        w.U8(cpu.regs.dfc);
        w.End();
    }
    if (m.cpu_.FloatingPoint().Model() != FpuModel::None) {
        const FpuRegisters fpu = m.cpu_.FloatingPoint().Registers();
        const M68000MmuRegisters& mmu = m.cpu_.MmuRegisters();
        w.Begin("V030");
        w.U8(m.cpu_.Model() == M68000Model::MC68040 ? 40 : 30);
        for (const FpuExtended& x : fpu.fp) {
            w.U16(x.signExponent);
            w.U64(x.mantissa);
        }
        w.U32(fpu.fpcr);
        w.U32(fpu.fpsr);
        w.U32(fpu.fpiar);
        w.U8(uint8_t((fpu.null ? 1 : 0) | (fpu.pending ? 2 : 0)));  // and an exception waiting
        w.U32(mmu.tc);
        w.U64(mmu.crp);
        w.U64(mmu.srp);
        w.U32(mmu.urp040);
        w.U32(mmu.srp040);
        for (uint32_t t : mmu.tt) w.U32(t);
        w.U32(mmu.mmusr);
        w.End();
        w.Begin("VFPX");
        w.U16(fpu.exceptionalCommand);
        w.U16(fpu.exceptionalOperand.signExponent);
        w.U64(fpu.exceptionalOperand.mantissa);
        w.End();
    }

    // The registers as last written, where outside readers find them.
    const CustomStorageEntry* shadow = m.shadow_;
    auto reg = [&](uint32_t offset) { return shadow[(offset / 2) % kCustomRegisterCount].value; };
    w.Begin("CHIP");
    w.U32(0);
    for (const ChipRun& run : kChipRuns) {
        for (uint32_t offset = run.first; offset <= run.last; offset += run.step) {
            w.U16(reg(offset));
            if (run.step == 4) w.U16(reg(offset + 2));
        }
    }
    w.End();
    for (int n = 0; n < 8; ++n) {
        const char tag[5] = {'S', 'P', 'R', static_cast<char>('0' + n), 0};
        w.Begin(tag);
        w.U16(reg(0x120 + 4 * n));
        w.U16(reg(0x122 + 4 * n));
        for (int k = 0; k < 4; ++k) w.U16(reg(0x140 + 8 * n + 2 * k));
        w.End();
    }
    for (int n = 0; n < 4; ++n) {
        const char tag[5] = {'A', 'U', 'D', static_cast<char>('0' + n), 0};
        const uint32_t base = 0x0A0 + 16 * n;
        w.Begin(tag);
        w.U8(0);
        w.U8(static_cast<uint8_t>(reg(base + 8)));  // volume
        w.U32(0);
        w.U16(reg(base + 4));   // length
        w.U16(reg(base + 6));   // period
        w.U16(reg(base + 10));  // data
        w.U16(reg(base));       // location, high then low
        w.U16(reg(base + 2));
        w.End();
    }
    w.Begin("VSHD");
    for (int i = 0; i < kCustomRegisterCount; ++i) w.U16(shadow[i].value);
    w.End();

    w.Begin("VCHP");
    const std::vector<uint8_t> chips = m.SaveChips();
    w.Bytes(chips.data(), chips.size());
    w.End();
    w.Begin("VPAU");
    Parts::SavePaulaMixer(m.paula_, w);
    w.End();
    w.Begin("VMAC");
    // Bookings of the past are never looked at again: they are left out, so states stay alike.
    m.ForgetPastBookings();
    std::vector<uint8_t> fields;
    Parts::MachineFields(m, chipfields::Saver{fields});
    w.Bytes(fields.data(), fields.size());
    w.End();
    // How much the serial port had sent by this moment: a run again over time already run says it once.
    w.Begin("VSER");
    w.U64(m.paula_.SerialSent());
    w.End();
    // The parts of a size of their own come last, after the disks and the RAM: the pictures' lists of
    // colour writes, the key queue and the debug resources vary from frame to frame, and the images
    // then stay where they lie in every state of the machine (a history's deltas and the frame-start
    // capture compare the states where their bytes lie).
    for (int i = 0; i < Machine::kDrives; ++i) {
        const char tag[5] = {'V', 'D', 'R', static_cast<char>('0' + i), 0};
        w.Begin(tag);
        Parts::SaveDrive(m.drives_[static_cast<size_t>(i)], i, w);
        w.End();
    }
    w.Begin("VHDB");
    DriveBoard::SaveState(m.driveBoard_, w);
    w.End();
    if (m.HasIdePort()) {
        w.Begin("VIDE");
        m.ide_.SaveState(w);
        w.End();
    }
    const std::tuple<const char*, const std::vector<uint8_t>*, int> images[] = {{"CRAM", &m.chip_, kBlockChip},
                                                                                {"BRAM", &m.slow_, kBlockSlow},
                                                                                {"FRAM", &m.fast_, kBlockFast},
                                                                                {"BRAM", &m.ranger_, kBlockRanger}};
    for (const auto& [tag, bytes, block] : images) {
        w.Begin(tag);
        w.Block(bytes->data(), bytes->size(), block);
        w.End();
    }
    w.Begin("VKEY");
    w.U32(static_cast<uint32_t>(m.keyQueue_.size()));
    for (uint8_t key : m.keyQueue_) w.U8(key);
    w.End();
    w.Begin("VPIC");
    Parts::SavePicture(m.compositor_, w);
    w.End();
    w.Begin("VDRS");
    w.U32(static_cast<uint32_t>(m.resources_.Entries().size()));
    for (const DebugResourceRecord& entry : m.resources_.Entries()) {
        w.U32(entry.address);
        w.U32(entry.size);
        w.Bytes(reinterpret_cast<const uint8_t*>(entry.name), sizeof entry.name);
        for (uint16_t v : {entry.type, entry.flags, entry.width, entry.height, entry.depth, entry.paletteEntries})
            w.U16(v);
        w.Bytes(entry.reserved, sizeof entry.reserved);
    }
    w.End();
    w.Finish();
    const uint32_t total = static_cast<uint32_t>(w.Size());
    for (int i = 0; i < 4; ++i) out[lengthAt + static_cast<size_t>(i)] = static_cast<uint8_t>(total >> (24 - 8 * i));
}

bool MachineState::Load(Machine& m, const std::string& coreVersion, const uint8_t* data, size_t size,
                        std::string& error, const Unchanged* unchanged, bool foldersMayHaveMoved)
{
    if (!data || size < 8 || std::memcmp(data, "ASF ", 4) != 0) {
        error = "The data is not a save state of this core (it does not begin with its header).";
        return false;
    }
    std::vector<StateChunk> chunks;
    size_t end = 0;
    const bool walked = WalkChunks(data, size, chunks, &end);
    if (chunks.empty() || chunks.front().tag != "ASF ") {
        error = "The save state's header is damaged.";
        return false;
    }
    ChunkReader header(data + chunks.front().offset, chunks.front().size);
    const uint32_t format = header.U32();
    const uint32_t length = header.U32();
    const std::string version = header.Text();
    if (!header.ok) {
        error = "The save state's header is damaged.";
        return false;
    }
    if (version != coreVersion ||
        (format != kStateFormat && format != kFormatWithoutBoard && format != kFormatWithoutImageIdentities &&
         format != kFormatWithoutPendingExceptions && format != kFormatWithoutFpuExceptional)) {
        error = "The save state was made by \"" + version + "\" (state format " + std::to_string(format) +
                "), not by this core (\"" + coreVersion + "\", state format " + std::to_string(kStateFormat) +
                "); it cannot be loaded.";
        return false;
    }
    if (size < length) {
        error = "The save state is " + std::to_string(size) + " bytes long but its header says " +
                std::to_string(length) + "; it was cut short.";
        return false;
    }
    // A kept state (one loaded with what stayed unchanged) is the core's own, its padding laid as zeros
    // when it was taken and never written since: only a state from outside is looked through.
    if (!unchanged && !AllZero(data + length, size - length)) {
        error = "The save state is " + std::to_string(size) + " bytes long but its header says " +
                std::to_string(length) + "; the bytes after it are not padding.";
        return false;
    }
    if (!walked || end != length) {
        error = "The save state's chunks do not fit its length of " + std::to_string(length) + " bytes.";
        return false;
    }

    auto one = [&](const std::string& tag, size_t expected, const StateChunk*& found) {
        if (CountTagged(chunks, tag) != 1) {
            error = "The save state has no \"" + tag + "\" part.";
            return false;
        }
        found = Tagged(chunks, tag);
        if (expected != static_cast<size_t>(-1) && found->size != expected) {
            error = "The save state's \"" + tag + "\" part is " + std::to_string(found->size) + " bytes, not " +
                    std::to_string(expected) + ".";
            return false;
        }
        return true;
    };
    constexpr size_t kAny = static_cast<size_t>(-1);
    const size_t currentChips = m.SavedChipsSize();
    chipfields::Sizer currentFields;
    Parts::MachineFields(m, currentFields);
    const StateChunk *cpu = nullptr, *shadow = nullptr, *chips = nullptr, *mixer = nullptr, *fields = nullptr,
                     *keys = nullptr, *picture = nullptr;
    if (!one("CPU ", 16 * 4 + 3 * 4 + 3 * 2 + 2 + 8 + 1, cpu) || !one("VSHD", kCustomRegisterCount * 2, shadow) ||
        !one("VCHP", currentChips, chips) || !one("VPAU", Parts::kPaulaMixerBytes, mixer) ||
        !one("VMAC", currentFields.bytes, fields) || !one("VKEY", kAny, keys) || !one("VPIC", kAny, picture)) {
        // The chips' part has the size of the chip set that made it.
        if (chips && chips->size != currentChips) {
            error = "The save state was made on a machine with other chips than this one's (the original, the "
                    "enhanced or the AGA chips); start the machine with the same model to load it.";
        }
        return false;
    }
    const StateChunk* pending = nullptr;
    if (format > kFormatWithoutPendingExceptions) {
        if (!one("VCPU", 2, pending)) return false;
    } else {
        // The SR follows the 16 data and address registers, USP, SSP and PC in the CPU's part.
        ChunkReader sr(data + cpu->offset + 16 * 4 + 3 * 4, 2);
        if (sr.U16() & kSrTrace) {
            error = "The save state comes from an earlier version of this core's states, which did not hold the "
                    "exceptions the CPU had yet to take; it was taken while the CPU traced its instructions, so "
                    "a trace exception may be missing from it, and it cannot be loaded.";
            return false;
        }
    }
    // The 68020's own registers: in the state exactly when this machine has one.
    const StateChunk* cpu020 = nullptr;
    const bool has020 = Tagged(chunks, "V020") != nullptr;
    if (has020 != m.cpu_.Has020()) {
        error = has020 ? "The save state comes from a machine with a 68020; this machine has a 68000."
                       : "The save state comes from a machine with a 68000; this machine has a 68020.";
        return false;
    }
    if (has020 && !one("V020", kCpu020Bytes, cpu020)) return false;
    // The 68030's and 68040's: in the state exactly when this machine has one of them, and the same.
    const StateChunk* cpu030 = nullptr;
    const int ownProcessor = m.cpu_.Model() == M68000Model::MC68040   ? 40
                             : m.cpu_.Model() == M68000Model::MC68030 ? 30
                                                                      : 0;
    int stateProcessor = 0;
    if (Tagged(chunks, "V030") != nullptr) {
        if (!one("V030", kCpu030Bytes, cpu030)) return false;
        stateProcessor = data[cpu030->offset] == 40 ? 40 : 30;
    }
    const StateChunk* fpuExceptional = nullptr;
    if (cpu030 && format > kFormatWithoutFpuExceptional && !one("VFPX", kFpuExceptionalBytes, fpuExceptional))
        return false;
    if (stateProcessor != ownProcessor) {
        const auto name = [](int p) { return p == 40 ? "a 68040" : p == 30 ? "a 68030" : "no FPU"; };
        error = std::string("The save state comes from a machine with ") + name(stateProcessor) +
                "; this machine has " + name(ownProcessor) + ".";
        return false;
    }
    // RAM images: the same sizes as this machine's, in the order written.
    std::vector<uint8_t>* ram[4] = {&m.chip_, &m.slow_, &m.fast_, &m.ranger_};
    const char* ramNames[4] = {"chip RAM", "slow RAM", "fast RAM", "RAM at $A80000"};
    const StateChunk* ramChunks[4] = {};
    {
        if (CountTagged(chunks, "CRAM") != 1 || CountTagged(chunks, "BRAM") != 2 || CountTagged(chunks, "FRAM") != 1) {
            error = "The save state does not hold the machine's RAM images.";
            return false;
        }
        ramChunks[0] = Tagged(chunks, "CRAM");
        ramChunks[1] = Tagged(chunks, "BRAM", 0);
        ramChunks[2] = Tagged(chunks, "FRAM");
        ramChunks[3] = Tagged(chunks, "BRAM", 1);
        for (int i = 0; i < 4; ++i) {
            if (ramChunks[i]->size != ram[i]->size()) {
                error = "The save state holds " + KiB(ramChunks[i]->size) + " of " + ramNames[i] +
                        " but this machine has " + KiB(ram[i]->size()) +
                        "; start the machine with the same memory to load it.";
                return false;
            }
        }
    }
    ChunkReader keyReader(data + keys->offset, keys->size);
    const uint32_t keyCount = keyReader.U32();
    if (!keyReader.ok || keyCount > 64 || keyReader.Remaining() != keyCount) {
        error = "The save state's keyboard part is damaged.";
        return false;
    }
    if (!Parts::CheckPicture(m.compositor_, ChunkReader(data + picture->offset, picture->size))) {
        error = "The save state's picture part is damaged.";
        return false;
    }
    Parts::DriveValues drives[Machine::kDrives];
    for (int i = 0; i < Machine::kDrives; ++i) {
        const std::string tag = std::string("VDR") + static_cast<char>('0' + i);
        const StateChunk* chunk = nullptr;
        if (!one(tag, kAny, chunk)) return false;
        ChunkReader reader(data + chunk->offset, chunk->size);
        if (!Parts::ReadDrive(reader, drives[i])) {
            error = "The save state's part for drive DF" + std::to_string(i) + " is damaged.";
            return false;
        }
    }

    // The hard-drive board last: it may open the guest's files again, so nothing after it refuses.
    std::vector<DebugResourceRecord> resources;
    if (format != kFormatWithoutBoard) {
        const StateChunk* chunk = nullptr;
        if (!one("VDRS", kAny, chunk)) return false;
        ChunkReader r(data + chunk->offset, chunk->size);
        const uint32_t count = r.U32();
        if (!r.ok || count > static_cast<uint32_t>(DebugResources::kCapacity) ||
            r.Remaining() != static_cast<size_t>(count) * sizeof(DebugResourceRecord)) {
            error = "The save state's part for the debug resources is damaged.";
            return false;
        }
        resources.resize(count);
        for (DebugResourceRecord& entry : resources) {
            entry.address = r.U32();
            entry.size = r.U32();
            r.Bytes(reinterpret_cast<uint8_t*>(entry.name), sizeof entry.name);
            entry.name[sizeof entry.name - 1] = 0;
            for (uint16_t* v :
                 {&entry.type, &entry.flags, &entry.width, &entry.height, &entry.depth, &entry.paletteEntries})
                *v = r.U16();
            r.Bytes(entry.reserved, sizeof entry.reserved);
        }
    }
    DriveBoard::Restore board;
    if (format == kFormatWithoutBoard) {
        if (m.driveBoard_ && m.driveBoard_->DriveCount() > 0) {
            error = "The save state comes from an earlier version of this core's states, which did not hold the "
                    "hard-drive board; it loads only into a machine without hard drives, and this one has " +
                    DriveBoard::Describe(m.driveBoard_->Spec(0)) + ".";
            return false;
        }
    } else {
        const StateChunk* chunk = nullptr;
        if (!one("VHDB", kAny, chunk)) return false;
        if (!DriveBoard::Prepare(m.driveBoard_, ChunkReader(data + chunk->offset, chunk->size),
                                 format != kFormatWithoutImageIdentities, board, error, foldersMayHaveMoved))
            return false;
    }

    // The IDE port's drives; a state of a build before them leaves the drives as after power-on.
    IdePort::Restore ide;
    bool ideSaved = false;
    if (m.HasIdePort() && Tagged(chunks, "VIDE") != nullptr) {
        const StateChunk* chunk = nullptr;
        if (!one("VIDE", kAny, chunk)) return false;
        if (!m.ide_.Prepare(ChunkReader(data + chunk->offset, chunk->size), ide, error)) return false;
        ideSaved = true;
    }

    // Everything fits: from here on nothing refuses.
    ChunkReader c(data + cpu->offset, cpu->size);
    M68000State state;
    for (uint32_t& v : state.regs.d) v = c.U32();
    for (uint32_t& v : state.regs.a) v = c.U32();
    state.regs.usp = c.U32();
    state.regs.ssp = c.U32();
    state.regs.pc = c.U32();
    state.regs.sr = c.U16();
    state.prefetch[0] = c.U16();
    state.prefetch[1] = c.U16();
    state.stopped = c.U8();
    state.halted = c.U8();
    state.cycles = c.U64();
    const int level = c.U8() & 7;
    if (pending) {
        ChunkReader p(data + pending->offset, pending->size);
        state.tracePending = p.U8() != 0;
        state.nmiPending = p.U8() != 0;
    }
    if (cpu020) {
        ChunkReader x(data + cpu020->offset, cpu020->size);
        state.regs.msp = x.U32();
        state.regs.vbr = x.U32();
        state.regs.cacr = x.U32();
        state.regs.caar = x.U32();
        state.regs.sfc = x.U8();
        state.regs.dfc = x.U8();
    }

    // The level first: the state says whether its edge is still to be taken.
    m.cpu_.SetInterruptLevel(level);
    m.cpu_.SetState(state);
    if (cpu030) {
        ChunkReader x(data + cpu030->offset + 1, cpu030->size - 1);
        FpuRegisters fpu;
        for (FpuExtended& r : fpu.fp) {
            r.signExponent = x.U16();
            r.mantissa = x.U64();
        }
        fpu.fpcr = x.U32();
        fpu.fpsr = x.U32();
        fpu.fpiar = x.U32();
        const uint8_t fpuState = x.U8();
        fpu.null = (fpuState & 1) != 0;
        fpu.pending = (fpuState & 2) != 0;
        if (fpuExceptional) {
            ChunkReader e(data + fpuExceptional->offset, fpuExceptional->size);
            fpu.exceptionalCommand = e.U16();
            fpu.exceptionalOperand.signExponent = e.U16();
            fpu.exceptionalOperand.mantissa = e.U64();
        }
        m.cpu_.FloatingPoint().SetRegisters(fpu);
        M68000MmuRegisters mmu;
        mmu.tc = x.U32();
        mmu.crp = x.U64();
        mmu.srp = x.U64();
        mmu.urp040 = x.U32();
        mmu.srp040 = x.U32();
        for (uint32_t& t : mmu.tt) t = x.U32();
        mmu.mmusr = x.U32();
        m.cpu_.SetMmuRegisters(mmu);
    }

    m.LoadChips(data + chips->offset, chips->size);
    LoadChipFields(m, data + fields->offset, fields->size);
    ChunkReader mixerReader(data + mixer->offset, mixer->size);
    Parts::LoadPaulaMixer(m.paula_, mixerReader);
    // A state without the count (of an earlier build) begins it again.
    if (const StateChunk* sent = Tagged(chunks, "VSER"); sent != nullptr && sent->size == 8) {
        ChunkReader sentReader(data + sent->offset, 8);
        m.paula_.SetSerialSent(sentReader.U64());
    } else {
        m.paula_.SetSerialSent(0);
    }
    ChunkReader shadowReader(data + shadow->offset, shadow->size);
    for (int i = 0; i < kCustomRegisterCount; ++i) m.shadow_[i] = {shadowReader.U16(), {}};
    m.keyQueue_.assign(keyReader.Here(), keyReader.Here() + keyCount);
    ChunkReader pictureReader(data + picture->offset, picture->size);
    // The picture stays the one of the frame that last ended until the host redraws: a frame whose
    // compose was put off is composed before its layers are replaced.
    m.Picture();
    Parts::LoadPicture(m.compositor_, pictureReader, unchanged && unchanged->shownPicture,
                       unchanged && unchanged->buildingKept, unchanged ? unchanged->buildingClock : 0);
    for (int i = 0; i < Machine::kDrives; ++i) {
        FloppyDrive& drive = m.drives_[static_cast<size_t>(i)];
        const bool same = unchanged && unchanged->imageChanges &&
                          drive.imageChanges_ == unchanged->imageChanges[static_cast<size_t>(i)] &&
                          drive.image_.size() == drives[i].imageSize;
        Parts::ApplyDrive(drive, drives[i], !same);
    }
    if (unchanged && unchanged->blocks) {
        const Machine::Bank banks[4] = {m.ChipBank(), m.SlowBank(), m.FastBank(), m.RangerBank()};
        for (int i = 0; i < 4; ++i)
            CopyMarkedPages(m, banks[i], i == 0 ? Machine::kChipWindow : banks[i].size, data + ramChunks[i]->offset,
                            unchanged->blocks);
    } else {
        for (int i = 0; i < 4; ++i) std::memcpy(ram[i]->data(), data + ramChunks[i]->offset, ram[i]->size());
        m.NoteAllWritten();
    }
    if (m.driveBoard_) m.driveBoard_->Apply(std::move(board));
    if (ideSaved) {
        m.ide_.Apply(ide);
    } else {
        m.ide_.Reset();
    }
    m.resources_.Restore(std::move(resources));
    // The overlay decides what the CPU sees at 0.
    m.MapMemory();
    // The logs of the frame in progress belonged to the time before the load: the frame's log begins
    // again, and a CPU that waits in STOP is idle from before it, as at the start of any frame.
    m.idleOpen_ = m.cpu_.Stopped();
    m.idleStopCycle_ = m.cpu_.StopCycle();
    if (m.events_) m.events_->StartFrame(m.frameStart_);
    m.indexMemo_.valid = false;  // the drives and the last pulse are the loaded ones
    return true;
}

void MachineState::LoadChipFields(Machine& m, const uint8_t* data, size_t size)
{
    chipfields::Loader loader{data, size};
    Parts::MachineFields(m, loader);
    m.indexMemo_.valid = false;
}

bool MachineState::AtFrameStart(const Machine& m)
{
    return m.clock_ == m.frameStart_;
}

uint64_t MachineState::ShownPictureChanges(const Machine& m)
{
    return m.compositor_.ShownChanges();
}

uint64_t MachineState::BuildingClock(const Machine& m)
{
    return m.compositor_.BuildingClock();
}

uint64_t MachineState::RamDigest(Machine& m)
{
    uint64_t hash = kFnvBasis;
    const Machine::Bank banks[] = {m.ChipBank(),
                                   m.SlowBank(),
                                   m.FastBank(),
                                   {m.ranger_.empty() ? nullptr : m.ranger_.data(), Machine::kRangerBase,
                                    static_cast<uint32_t>(m.ranger_.size())}};
    // Regions in address order of their kind, as the frontend lists them.
    for (const Machine::Bank& bank : banks) {
        if (!bank.host || bank.size == 0) continue;
        hash = FnvLittle(hash, bank.start);
        hash = FnvLittle(hash, bank.size);
        hash = Fnv(hash, bank.host, bank.size);
    }
    return hash;
}

}  // namespace vsl::builtin

#include "emulator/CpuRegisterCatalog.h"

#include <cstring>
#include <fmt/format.h>

namespace vsl::core {

namespace {

constexpr CpuRegDef kCatalog[kCpuRegCount] = {
    {kRegUsp, "USP", 0, 0x13F, "User stack pointer"},
    {kRegIsp, "ISP", 0, 0x13F, "Interrupt (supervisor) stack pointer; the only supervisor stack before the 68020"},
    {kRegMsp, "MSP", 0, 0x11C, "Master stack pointer, in use while SR.M is set"},
    {kRegVbr, "VBR", 1, 0x13E, "Vector base register"},
    {kRegSfc, "SFC", 1, 0x3E, "Source function code"},
    {kRegDfc, "DFC", 1, 0x3E, "Destination function code"},
    {kRegCacr, "CACR", 1, 0x3C, "Cache control register"},
    {kRegCaar, "CAAR", 1, 0x10C, "Cache address register"},
    {kRegBuscr, "BUSCR", 1, 0x20, "Bus control register"},
    {kRegPcr, "PCR", 1, 0x20, "Processor configuration register"},
    {kRegTc, "TC", 2, 0x38, "Translation control"},
    {kRegCrp, "CRP", 2, 0x108, "CPU root pointer (64-bit)"},
    {kRegSrp, "SRP", 2, 0x138, "Supervisor root pointer (64-bit on the 68030)"},
    {kRegUrp, "URP", 2, 0x130, "User root pointer"},
    {kRegTt0, "TT0", 2, 0x8, "Transparent translation 0"},
    {kRegTt1, "TT1", 2, 0x8, "Transparent translation 1"},
    {kRegItt0, "ITT0", 2, 0x30, "Instruction transparent translation 0"},
    {kRegItt1, "ITT1", 2, 0x30, "Instruction transparent translation 1"},
    {kRegDtt0, "DTT0", 2, 0x30, "Data transparent translation 0"},
    {kRegDtt1, "DTT1", 2, 0x30, "Data transparent translation 1"},
    {kRegMmusr, "MMUSR", 2, 0x18, "MMU status"},
    {static_cast<CpuRegId>(kRegFp0 + 0), "FP0", 3, 0x3C, "Floating-point data register"},
    {static_cast<CpuRegId>(kRegFp0 + 1), "FP1", 3, 0x3C, "Floating-point data register"},
    {static_cast<CpuRegId>(kRegFp0 + 2), "FP2", 3, 0x3C, "Floating-point data register"},
    {static_cast<CpuRegId>(kRegFp0 + 3), "FP3", 3, 0x3C, "Floating-point data register"},
    {static_cast<CpuRegId>(kRegFp0 + 4), "FP4", 3, 0x3C, "Floating-point data register"},
    {static_cast<CpuRegId>(kRegFp0 + 5), "FP5", 3, 0x3C, "Floating-point data register"},
    {static_cast<CpuRegId>(kRegFp0 + 6), "FP6", 3, 0x3C, "Floating-point data register"},
    {static_cast<CpuRegId>(kRegFp0 + 7), "FP7", 3, 0x3C, "Floating-point data register"},
    {kRegFpcr, "FPCR", 3, 0x3C, "FPU control register"},
    {kRegFpsr, "FPSR", 3, 0x3C, "FPU status register"},
    {kRegFpiar, "FPIAR", 3, 0x13C, "FPU instruction address register"},
};

constexpr int kModels[6] = {68000, 68010, 68020, 68030, 68040, 68060};

// The MOVEC control slot of a catalogue register, or -1.
int ControlSlot(CpuRegId id)
{
    switch (id) {
    case kRegMsp: return 12;
    case kRegVbr: return 10;
    case kRegSfc: return 0;
    case kRegDfc: return 1;
    case kRegCacr: return 2;
    case kRegCaar: return 11;
    case kRegBuscr: return 8;
    case kRegPcr: return 17;
    case kRegTc: return 3;
    case kRegSrp: return 16;
    case kRegUrp: return 15;
    case kRegItt0: return 4;
    case kRegItt1: return 5;
    case kRegDtt0: return 6;
    case kRegDtt1: return 7;
    case kRegMmusr: return 14;
    default: return -1;
    }
}

bool IsFpu(const CpuRegDef& def)
{
    return def.group == 3;
}

bool Is030Mmu(CpuRegId id)
{
    return id == kRegTc || id == kRegCrp || id == kRegSrp || id == kRegTt0 || id == kRegTt1 || id == kRegMmusr;
}

bool SlotValid(const CpuExtendedState& s, int slot)
{
    return slot >= 0 && ((s.controlValid >> slot) & 1);
}

uint32_t U32(const CpuExtRaw& raw, size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, raw.bytes.data() + offset, 4);
    return v;
}

std::string Names(uint32_t bits, int high, int low, const char* const* names)
{
    std::string out;
    for (int bit = high; bit >= low; --bit) {
        if (!((bits >> bit) & 1)) continue;
        if (!out.empty()) out += ' ';
        out += names[high - bit];
    }
    return out.empty() ? "-" : out;
}

}  // namespace

std::optional<CpuExtendedState> ParseCpuExtState(const CpuExtRaw& raw, int bytes)
{
    if (bytes < 592 || U32(raw, 0) != 592) return std::nullopt;
    CpuExtendedState s;
    s.cpuModel = static_cast<int32_t>(U32(raw, 4));
    s.fpuModel = static_cast<int32_t>(U32(raw, 8));
    s.mmuModel = static_cast<int32_t>(U32(raw, 12));
    s.mmuIsEc = U32(raw, 16) != 0;
    s.supervisor = U32(raw, 20) != 0;
    s.master = U32(raw, 24) != 0;
    s.interruptMask = U32(raw, 28) & 7;
    s.stopped = U32(raw, 32) != 0;
    s.usp = U32(raw, 36);
    s.isp = U32(raw, 40);
    s.msp = U32(raw, 44);
    s.controlValid = U32(raw, 48);
    for (size_t i = 0; i < s.control.size(); ++i) s.control[i] = U32(raw, 52 + 4 * i);
    s.fpuValid = U32(raw, 124) != 0;
    for (size_t i = 0; i < 8; ++i) {
        CpuExtendedState::FpReg& r = s.fp[i];
        r.exponent = U32(raw, 128 + 12 * i);
        r.mantissaHigh = U32(raw, 132 + 12 * i);
        r.mantissaLow = U32(raw, 136 + 12 * i);
        const char* text = reinterpret_cast<const char*>(raw.bytes.data() + 272 + 40 * i);
        r.text.assign(text, strnlen(text, 40));
    }
    s.fpcr = U32(raw, 224);
    s.fpsr = U32(raw, 228);
    s.fpiar = U32(raw, 232);
    s.mmu030Valid = U32(raw, 236) != 0;
    s.crp = (static_cast<uint64_t>(U32(raw, 240)) << 32) | U32(raw, 244);
    s.srp = (static_cast<uint64_t>(U32(raw, 248)) << 32) | U32(raw, 252);
    s.tc = U32(raw, 256);
    s.tt0 = U32(raw, 260);
    s.tt1 = U32(raw, 264);
    s.mmusr = static_cast<uint16_t>(U32(raw, 268));
    return s;
}

std::span<const CpuRegDef> CpuRegisterCatalog()
{
    return kCatalog;
}

const CpuRegDef& GetCpuRegister(CpuRegId id)
{
    return kCatalog[id];
}

const CpuRegDef* FindCpuRegister(std::string_view name)
{
    if (name.empty()) return nullptr;
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper == "SSP") return &kCatalog[kRegIsp];
    if (upper == "BUSC") return &kCatalog[kRegBuscr];
    if (upper == "MMUS") return &kCatalog[kRegMmusr];
    for (const CpuRegDef& def : kCatalog) {
        if (upper == def.name) return &def;
    }
    return nullptr;
}

int CpuModelBit(int model)
{
    for (int i = 0; i < 6; ++i) {
        if (kModels[i] == model) return 1 << i;
    }
    return 0;
}

bool CpuHasRegister(const CpuRegDef& def, int cpuModel, bool hasFpu)
{
    const int bit = CpuModelBit(cpuModel);
    return bit != 0 && (def.flags & static_cast<uint32_t>(bit)) && (!IsFpu(def) || hasFpu);
}

std::string SupportedOnText(const CpuRegDef& def)
{
    const uint32_t models = def.flags & 0x3F;
    std::string text;
    if (models == 0x3F) {
        text = "every 680x0";
    } else {
        int lowest = 0;
        while (lowest < 6 && !((models >> lowest) & 1)) ++lowest;
        const uint32_t run = (0x3Fu >> lowest) << lowest;
        if (lowest < 5 && models == run) {
            text = fmt::format("{}+", kModels[lowest]);
        } else {
            for (int i = 0; i < 6; ++i) {
                if (!((models >> i) & 1)) continue;
                if (!text.empty()) text += " / ";
                text += std::to_string(kModels[i]);
            }
        }
    }
    if (IsFpu(def)) text += " with an FPU";
    return text;
}

std::string NotOnCpuText(const CpuRegDef& def, int cpuModel)
{
    const int bit = CpuModelBit(cpuModel);
    if (bit != 0 && (def.flags & static_cast<uint32_t>(bit)) && IsFpu(def))
        return fmt::format("{}: no FPU fitted ({})", def.name, SupportedOnText(def));
    return fmt::format("{}: not on a {} ({})", def.name, cpuModel, SupportedOnText(def));
}

std::string IspName(int cpuModel)
{
    return cpuModel < 68020 ? "SSP" : "ISP";
}

std::string ActiveStackName(const CpuExtendedState& state)
{
    if (!state.supervisor) return "USP";
    return state.master ? "MSP" : IspName(state.cpuModel);
}

CpuRegReading ReadCpuRegister(const CpuExtendedState& s, const CpuRegDef& def)
{
    CpuRegReading r;
    const int bit = CpuModelBit(s.cpuModel);
    if (bit == 0 || !(def.flags & static_cast<uint32_t>(bit)) || (IsFpu(def) && s.fpuModel == 0)) return {};
    if (def.id >= kRegFp0 && def.id <= kRegFp7) {
        if (!s.fpuValid) return {};
        r.width = 24;
        r.fp = &s.fp[static_cast<size_t>(def.id - kRegFp0)];
        r.valid = true;
        return r;
    }
    if (def.id == kRegUsp || def.id == kRegIsp) {
        r.value = def.id == kRegUsp ? s.usp : s.isp;
        r.width = 8;
        r.valid = true;
        return r;
    }
    if (def.id == kRegFpcr || def.id == kRegFpsr || def.id == kRegFpiar) {
        if (!s.fpuValid) return {};
        r.value = def.id == kRegFpcr ? s.fpcr : def.id == kRegFpsr ? s.fpsr : s.fpiar;
        r.width = 8;
        r.valid = true;
        return r;
    }
    if (s.cpuModel == 68030 && Is030Mmu(def.id)) {
        if (!s.mmu030Valid) return {};
        switch (def.id) {
        case kRegTc: r.value = s.tc, r.width = 8; break;
        case kRegTt0: r.value = s.tt0, r.width = 8; break;
        case kRegTt1: r.value = s.tt1, r.width = 8; break;
        case kRegCrp: r.value = s.crp, r.width = 16; break;
        case kRegSrp: r.value = s.srp, r.width = 16; break;
        default: r.value = s.mmusr, r.width = 4; break;
        }
        r.valid = true;
        return r;
    }
    const int slot = ControlSlot(def.id);
    if (!SlotValid(s, slot)) return {};
    r.value = def.id == kRegMsp ? s.msp : s.control[static_cast<size_t>(slot)];
    r.width = 8;
    r.valid = true;
    return r;
}

std::string FormatFpRaw(const CpuExtendedState::FpReg& reg)
{
    return fmt::format("{:04X}-{:08X}-{:08X}", reg.exponent >> 16, reg.mantissaHigh, reg.mantissaLow);
}

std::string FormatCpuRegister(const CpuRegReading& reading)
{
    if (reading.fp) return FormatFpRaw(*reading.fp);
    if (reading.width == 16)
        return fmt::format("{:08X}:{:08X}", static_cast<uint32_t>(reading.value >> 32),
                           static_cast<uint32_t>(reading.value));
    return fmt::format("{:0{}X}", reading.value, reading.width);
}

std::string FormatFpValue(const CpuExtendedState::FpReg& reg)
{
    if (!reg.text.empty() && reg.text[0] == '#') return reg.text.substr(1);
    return reg.text;
}

const char* UaeSettableName(const CpuExtendedState& s, const CpuRegDef& def)
{
    if (!CpuHasRegister(def, s.cpuModel, s.fpuModel != 0) || IsFpu(def)) return nullptr;
    if (def.id == kRegUsp) return s.supervisor ? "USP" : "A7";
    if (def.id == kRegIsp) return s.supervisor && !s.master ? "A7" : "ISP";
    if (s.cpuModel == 68030 && Is030Mmu(def.id)) return nullptr;
    if (!SlotValid(s, ControlSlot(def.id))) return nullptr;
    if (def.id == kRegMsp) return s.supervisor && s.master ? "A7" : "MSP";
    if (def.id == kRegBuscr) return "BUSC";
    if (def.id == kRegMmusr) return "MMUS";
    return def.name;
}

std::string DecodeFpcr(uint32_t fpcr)
{
    static const char* const kPrecision[] = {"X", "S", "D", "?"};
    static const char* const kRounding[] = {"RN", "RZ", "RM", "RP"};
    static const char* const kEnables[] = {"BSUN", "SNAN", "OPERR", "OVFL", "UNFL", "DZ", "INEX2", "INEX1"};
    return fmt::format("prec {} round {} enable {}", kPrecision[(fpcr >> 6) & 3], kRounding[(fpcr >> 4) & 3],
                       Names(fpcr, 15, 8, kEnables));
}

std::string DecodeFpsr(uint32_t fpsr)
{
    static const char* const kExceptions[] = {"BSUN", "SNAN", "OPERR", "OVFL", "UNFL", "DZ", "INEX2", "INEX1"};
    static const char* const kAccrued[] = {"IOP", "OVFL", "UNFL", "DZ", "INEX"};
    return fmt::format("N={} Z={} I={} NAN={} Q={}{} exc {} acc {}", (fpsr >> 27) & 1, (fpsr >> 26) & 1,
                       (fpsr >> 25) & 1, (fpsr >> 24) & 1, (fpsr >> 23) & 1 ? "-" : "", (fpsr >> 16) & 0x7F,
                       Names(fpsr, 15, 8, kExceptions), Names(fpsr, 7, 3, kAccrued));
}

std::string FpuName(int fpuModel, int cpuModel)
{
    if (fpuModel == 0) return "None";
    if (fpuModel == 68040 || fpuModel == 68060 || fpuModel == cpuModel) return fmt::format("{} internal", fpuModel);
    return std::to_string(fpuModel);
}

std::string CpuMmuName(const CpuExtendedState& state)
{
    if (state.mmuModel == 0) return "None";
    if (state.mmuIsEc) return fmt::format("68EC0{}", state.mmuModel % 100);
    return std::to_string(state.mmuModel);
}

}  // namespace vsl::core

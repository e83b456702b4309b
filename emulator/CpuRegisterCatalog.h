#pragma once
// The registers beyond D0-D7, A0-A7, PC and SR that some members of the 680x0 family have (stack
// pointers, MOVEC control registers, MMU and FPU), as the core hands them over in one 592-byte block;
// the one catalogue of them, and the small functions the CPU window, the console and the tools share to
// read, name and format them. A 68000 has none of the control, MMU or FPU registers.
//
// Pure functions over values; thread-safe.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vsl::core {

// The core's raw block, little-endian.
struct CpuExtRaw {
    std::array<uint8_t, 592> bytes{};
};

struct CpuExtendedState {
    struct FpReg {
        uint32_t exponent = 0;  // sign and exponent in the upper 16 bits
        uint32_t mantissaHigh = 0;
        uint32_t mantissaLow = 0;
        std::string text;
    };
    int32_t cpuModel = 0;
    int32_t fpuModel = 0;
    int32_t mmuModel = 0;
    bool mmuIsEc = false;
    bool supervisor = false;
    bool master = false;
    uint32_t interruptMask = 0;
    bool stopped = false;
    uint32_t usp = 0, isp = 0, msp = 0;
    uint32_t controlValid = 0;
    std::array<uint32_t, 18> control{};
    bool fpuValid = false;
    std::array<FpReg, 8> fp{};
    uint32_t fpcr = 0, fpsr = 0, fpiar = 0;
    bool mmu030Valid = false;
    uint64_t crp = 0, srp = 0;
    uint32_t tc = 0, tt0 = 0, tt1 = 0;
    uint16_t mmusr = 0;
};

enum CpuRegId : int {
    kRegUsp,
    kRegIsp,
    kRegMsp,
    kRegVbr,
    kRegSfc,
    kRegDfc,
    kRegCacr,
    kRegCaar,
    kRegBuscr,
    kRegPcr,
    kRegTc,
    kRegCrp,
    kRegSrp,
    kRegUrp,
    kRegTt0,
    kRegTt1,
    kRegItt0,
    kRegItt1,
    kRegDtt0,
    kRegDtt1,
    kRegMmusr,
    kRegFp0,
    kRegFp7 = kRegFp0 + 7,
    kRegFpcr,
    kRegFpsr,
    kRegFpiar,
    kCpuRegCount
};

struct CpuRegDef {
    CpuRegId id;
    const char* name;
    int group;       // 0 stack, 1 control, 2 MMU, 3 FPU
    uint32_t flags;  // bit 0 68000 ... bit 5 68060
    const char* description;
};

struct CpuRegReading {
    uint64_t value = 0;
    uint32_t width = 0;  // hex digits: 4, 8, 16 or 24
    const CpuExtendedState::FpReg* fp = nullptr;
    bool valid = false;
};

std::optional<CpuExtendedState> ParseCpuExtState(const CpuExtRaw& raw, int bytes);
std::span<const CpuRegDef> CpuRegisterCatalog();
const CpuRegDef& GetCpuRegister(CpuRegId id);
const CpuRegDef* FindCpuRegister(std::string_view name);
int CpuModelBit(int model);
bool CpuHasRegister(const CpuRegDef& def, int cpuModel, bool hasFpu);
std::string SupportedOnText(const CpuRegDef& def);
std::string NotOnCpuText(const CpuRegDef& def, int cpuModel);
std::string IspName(int cpuModel);
std::string ActiveStackName(const CpuExtendedState& state);
CpuRegReading ReadCpuRegister(const CpuExtendedState& state, const CpuRegDef& def);
std::string FormatCpuRegister(const CpuRegReading& reading);
std::string FormatFpRaw(const CpuExtendedState::FpReg& reg);
std::string FormatFpValue(const CpuExtendedState::FpReg& reg);
const char* UaeSettableName(const CpuExtendedState& state, const CpuRegDef& def);
std::string DecodeFpcr(uint32_t fpcr);
std::string DecodeFpsr(uint32_t fpsr);
std::string FpuName(int fpuModel, int cpuModel);
std::string CpuMmuName(const CpuExtendedState& state);

}  // namespace vsl::core

/*
 * Turns an ELF file's call-frame tables into rows that tell how to unwind from a code address.
 * Loading copies the table bytes into m_section, reads the CIEs and FDEs out of them and sorts the
 * FDEs by start address. ResolveRow then finds the FDE around an address and runs the CIE's
 * program and after it the FDE's, stopping before the first advance past that address. The entries
 * hold byte offsets into m_section and indexes into m_cies, so the three vectors belong together
 * and are cleared together.
 */
#include "core/debug/DebugFrame.h"

#include "core/debug/DwarfCursor.h"
#include "core/debug/ElfImage.h"

#include <algorithm>
#include <unordered_map>

namespace vsl::core {

namespace {

constexpr uint32_t kCieId = 0xFFFFFFFF;
constexpr uint32_t kReservedLength = 0xFFFFFFF0;
// A program of nothing but remember_state would otherwise keep a row for each of its bytes.
constexpr size_t kMaxRememberedRows = 256;

uint32_t Be32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void SetRule(CfiRow& row, uint64_t column, CfiRow::Rule kind, int32_t offset = 0, uint32_t reg = 0)
{
    if (column >= CfiRow::kColumns) return;
    row.rules[column] = {kind, offset, reg};
}

}  // namespace

void DebugFrame::Clear()
{
    m_section.clear();
    m_cies.clear();
    m_fdes.clear();
}

bool DebugFrame::LoadFromElf(const std::string& path)
{
    return ElfImage::LoadFile(*this, path);
}

bool DebugFrame::LoadFromElf(std::span<const uint8_t> bytes)
{
    Clear();
    ElfImage elf;
    if (!elf.Open(bytes, ElfImage::Order::BigOnly, true)) return false;
    // The compiler's .debug_frame, and the .eh_frame that libgcc's C routines bring, which the hunk
    // converters leave out of the program but keep in the ELF: their entries are read one after
    // the other from one buffer.
    if (const auto frame = elf.Find(".debug_frame", false); frame && !frame->empty()) {
        // A copy, because the entries keep offsets into these bytes and ResolveRow runs programs
        // from them long after the caller's span may be gone.
        m_section.assign(frame->begin(), frame->end());
        if (!ReadEntries(0, m_section.size(), false, 0)) return false;
    }
    for (const ElfImage::Section& section : elf.Sections()) {
        if (elf.NameOf(section) != ".eh_frame" || !elf.Inside(section) || section.size == 0) continue;
        const std::span<const uint8_t> contents = elf.Contents(section);
        const size_t begin = m_section.size();
        m_section.insert(m_section.end(), contents.begin(), contents.end());
        ReadEntries(begin, m_section.size(), true, section.address);
        break;
    }
    // FindFde's binary search needs this order. The CIEs keep their places, since an FDE names its
    // CIE by index.
    std::sort(m_fdes.begin(), m_fdes.end(), [](const Fde& a, const Fde& b) { return a.start < b.start; });
    return !m_fdes.empty();
}

// `size` is the end position in m_section, not a length. The first pass collects the CIEs and the
// second the FDEs, so an FDE may stand before the CIE it names.
bool DebugFrame::ReadEntries(size_t begin, size_t size, bool eh, uint32_t address)
{
    if (size - begin < 8) return true;
    // A pointer of the .eh_frame encoding `encoding` at the cursor: absolute or relative to its own
    // place, in 2, 4 or LEB128 bytes; false for the encodings a static 68000 link does not write.
    const auto pointer = [&](DwarfCursor& c, uint8_t encoding, bool relative, uint32_t& value) {
        // The pointer's own link address, taken before the read moves the cursor: with the section
        // at 0x1000, begin 200 and the cursor at 220 it is 0x1014.
        const uint32_t at = address + uint32_t(c.Position() - begin);
        switch (encoding & 0x0F) {
        case 0x00:
        case 0x03:
        case 0x0B: value = c.U32(); break;
        case 0x02: value = c.U16(); break;
        case 0x0A: value = uint32_t(int32_t(int16_t(c.U16()))); break;
        case 0x01: value = uint32_t(c.Uleb()); break;
        case 0x09: value = uint32_t(c.Sleb()); break;
        default: return false;
        }
        // For encoding 0x1B the low digit reads four bytes and the 0x10 adds the place: 0xFFFFFFF0
        // read at 0x1014 wraps to 0x1004, sixteen bytes back.
        if ((encoding & 0x70) == 0x10 && relative) value += at;
        return c.Ok() && (encoding & 0x70) <= 0x10;
    };
    std::unordered_map<size_t, size_t> cieIndex;
    for (int pass = 0; pass < 2; ++pass) {
        size_t offset = begin;
        while (size - offset >= 4) {
            const uint32_t length = Be32(m_section, offset);
            if (length == 0) break;
            if (length == kReservedLength) {
                m_fdes.clear();
                return false;
            }
            const uint64_t end = uint64_t{offset} + 4 + length;
            if (end > size || size - offset < 8) break;
            const uint32_t id = Be32(m_section, offset + 4);
            const bool isCie = eh ? id == 0 : id == kCieId;
            if (isCie && pass == 0) {
                Cie cie;
                DwarfCursor c(m_section, offset + 8, size_t(end));
                c.U8();  // version
                const uint8_t version = c.Ok() && offset + 8 < end ? m_section[offset + 8] : 0;
                bool valid = c.Ok() && offset + 8 < end;
                std::string augmentation;
                if (valid) {
                    augmentation = c.CString();
                    // .eh_frame's augmentations begin with 'z' (their data's length follows).
                    valid = c.Ok() && (augmentation.empty() || (eh && augmentation[0] == 'z'));
                }
                if (valid) {
                    cie.codeAlignment = uint32_t(c.Uleb());
                    cie.dataAlignment = int32_t(c.Sleb());
                    cie.returnAddressRegister = version == 1 ? c.U8() : uint32_t(c.Uleb());
                    // Advance deltas are multiplied by the code alignment, so with zero they could
                    // not move the location.
                    valid = c.Ok() && cie.codeAlignment != 0;
                }
                if (valid && !augmentation.empty()) {
                    cie.augmented = true;
                    const uint64_t dataLength = c.Uleb();
                    // Capping the length at `end` keeps the sum from overflowing while an
                    // oversized one still fails below: position 40, end 100 and a length of 2^40
                    // give 140, which is past the end.
                    const size_t dataEnd = c.Position() + size_t(std::min<uint64_t>(dataLength, end));
                    // The letters after 'z' tell in order what the data holds. They must be
                    // understood one by one to reach the one wanted here, 'R'; an unknown letter
                    // makes the CIE invalid.
                    for (size_t k = 1; valid && k < augmentation.size(); ++k) {
                        switch (augmentation[k]) {
                        case 'R': cie.fdeEncoding = c.U8(); break;
                        case 'L': c.U8(); break;
                        case 'S': break;
                        case 'P': {
                            const uint8_t encoding = c.U8();
                            uint32_t ignored = 0;
                            valid = pointer(c, encoding, false, ignored);
                            break;
                        }
                        default: valid = false; break;
                        }
                    }
                    valid = valid && c.Ok() && dataEnd <= end;
                    if (valid) c.Seek(dataEnd);
                }
                if (valid) {
                    cie.instructionsBegin = c.Position();
                    cie.instructionsEnd = end;
                    cie.valid = true;
                } else {
                    // An unreadable CIE still takes its place in m_cies, emptied and marked
                    // invalid; FDEs that name it are passed over and the load goes on.
                    cie = Cie{};
                }
                cieIndex[offset] = m_cies.size();
                m_cies.push_back(cie);
            } else if (!isCie && pass == 1) {
                // .debug_frame names its CIE by its offset in the section, .eh_frame by the distance
                // back to it from the pointer's own place.
                const size_t cieAt = eh ? offset + 4 - id : begin + id;
                const auto it = cieIndex.find(cieAt);
                if (it != cieIndex.end() && m_cies[it->second].valid && size - offset >= 16) {
                    const Cie& cie = m_cies[it->second];
                    Fde fde;
                    DwarfCursor c(m_section, offset + 8, size_t(end));
                    bool valid = true;
                    if (eh) {
                        // The start may be relative to its place; the range is a plain length in
                        // the same size, so it loses the relative bits: 0x1B becomes 0x0B.
                        valid = pointer(c, cie.fdeEncoding, true, fde.start) &&
                                pointer(c, cie.fdeEncoding & 0x0F, false, fde.range);
                        if (valid && cie.augmented) {
                            const uint64_t skip = c.Uleb();
                            valid = c.Ok() && skip <= end - c.Position();
                            if (valid) c.Seek(c.Position() + size_t(skip));
                        }
                    } else {
                        fde.start = c.U32();
                        fde.range = c.U32();
                    }
                    fde.cie = it->second;
                    fde.instructionsBegin = c.Position();
                    fde.instructionsEnd = end;
                    if (valid && c.Ok() && fde.instructionsBegin <= end && fde.range != 0) m_fdes.push_back(fde);
                }
            }
            offset = size_t(end);
        }
    }
    return true;
}

// Takes the last FDE that starts at or before the address and tests that one alone, which relies
// on FDEs not overlapping. The unsigned difference needs no end address that could overflow: start
// 0x100 with range 0x20 holds 0x11F but not 0x120.
const DebugFrame::Fde* DebugFrame::FindFde(uint32_t address) const
{
    const auto after = std::upper_bound(m_fdes.begin(), m_fdes.end(), address,
                                        [](uint32_t value, const Fde& f) { return value < f.start; });
    if (after == m_fdes.begin()) return nullptr;
    const Fde& fde = *(after - 1);
    return address - fde.start < fde.range ? &fde : nullptr;
}

bool DebugFrame::Covers(uint32_t address) const
{
    return FindFde(address) != nullptr;
}

bool DebugFrame::ResolveRow(uint32_t address, CfiRow& row) const
{
    const Fde* fde = FindFde(address);
    if (!fde || fde->cie >= m_cies.size() || !m_cies[fde->cie].valid) return false;
    const Cie& cie = m_cies[fde->cie];
    CfiRow scratch{};
    scratch.cfaRegister = 15;
    scratch.returnAddressColumn = cie.returnAddressRegister;
    uint32_t location = fde->start;
    // No location exceeds this target, so the CIE's program is not cut short by an advance. Its
    // row doubles as the initial one, so a restore in it changes nothing.
    if (!RunProgram(cie.instructionsBegin, cie.instructionsEnd, cie, 0xFFFFFFFF, location, scratch, scratch))
        return false;
    // The restore instructions of the FDE's program go back to these rules, so the copy must be
    // made between the two runs.
    const CfiRow initial = scratch;
    location = fde->start;
    if (!RunProgram(fde->instructionsBegin, fde->instructionsEnd, cie, address, location, scratch, initial))
        return false;
    // Only 0x0C and 0x12 define the frame address as a whole; a row that got just a register or an
    // offset is of no use.
    if (!scratch.cfaDefined) return false;
    row = scratch;
    return true;
}

// Returns true when the program ends or an advance would go past the target, and false when an
// instruction cannot be followed. An empty program is true and changes nothing.
bool DebugFrame::RunProgram(uint64_t begin, uint64_t end, const Cie& cie, uint32_t target, uint32_t& location,
                            CfiRow& row, const CfiRow& initial) const
{
    end = std::min<uint64_t>(end, m_section.size());
    if (begin >= end) return true;
    // Local to one run, so the FDE's program cannot pop a row the CIE's program remembered.
    std::vector<CfiRow> remembered;
    DwarfCursor c(m_section, size_t(begin), size_t(end));
    // Multiplied unsigned, where overflow wraps instead of being undefined: n 2 with data
    // alignment -4 gives -8.
    const auto factored = [&](int64_t n) { return int32_t(uint32_t(n) * uint32_t(cie.dataAlignment)); };
    // False when the target lies before the new location: the row as it stands describes it.
    const auto advanceTo = [&](uint32_t next) {
        // An advance to the target itself goes on, because the rules after it hold from the new
        // location: for target 0x104 an advance to 0x104 continues and one to 0x106 stops.
        if (next > target) return false;
        location = next;
        return true;
    };
    while (c.Position() < c.End()) {
        const uint8_t op = c.U8();
        const uint8_t low = op & 0x3F;
        // The top two bits mark the instructions that pack an operand into the low six: 0x43 with
        // code alignment 2 advances by 6, and 0x98 followed by 1 with data alignment -4 puts
        // column 24 at the frame address minus 4.
        switch (op >> 6) {
        case 1:
            if (!advanceTo(location + uint32_t(low) * cie.codeAlignment)) return true;
            continue;
        case 2: {
            const uint64_t n = c.Uleb();
            SetRule(row, low, CfiRow::Rule::Offset, factored(int64_t(n)));
            if (!c.Ok()) return true;
            continue;
        }
        case 3:
            if (low < CfiRow::kColumns) row.rules[low] = initial.rules[low];
            continue;
        default: break;
        }
        switch (op) {
        case 0x00: break;
        case 0x01: {
            const uint32_t next = c.U32();
            if (!c.Ok()) return false;
            if (!advanceTo(next)) return true;
            break;
        }
        case 0x02:
        case 0x03:
        case 0x04: {
            const uint32_t delta = uint32_t(c.Fixed(op == 0x02 ? 1 : op == 0x03 ? 2 : 4));
            if (!c.Ok()) return false;
            if (!advanceTo(location + delta * cie.codeAlignment)) return true;
            break;
        }
        case 0x05: {
            const uint64_t reg = c.Uleb();
            const uint64_t n = c.Uleb();
            if (!c.Ok()) return false;
            SetRule(row, reg, CfiRow::Rule::Offset, factored(int64_t(n)));
            break;
        }
        case 0x06: {
            const uint64_t reg = c.Uleb();
            if (!c.Ok()) return false;
            if (reg < CfiRow::kColumns) row.rules[reg] = initial.rules[reg];
            break;
        }
        case 0x07:
        case 0x08: {
            const uint64_t reg = c.Uleb();
            if (!c.Ok()) return false;
            SetRule(row, reg, op == 0x07 ? CfiRow::Rule::Undefined : CfiRow::Rule::SameValue);
            break;
        }
        case 0x09: {
            const uint64_t reg = c.Uleb();
            const uint64_t other = c.Uleb();
            if (!c.Ok()) return false;
            SetRule(row, reg, CfiRow::Rule::Register, 0, uint32_t(other));
            break;
        }
        case 0x0A:
            if (remembered.size() >= kMaxRememberedRows) return false;
            remembered.push_back(row);
            break;
        case 0x0B:
            if (remembered.empty()) return false;
            // The whole row returns, the frame address rule included.
            row = remembered.back();
            remembered.pop_back();
            break;
        case 0x0C:
        case 0x12: {
            const uint64_t reg = c.Uleb();
            const int64_t n = op == 0x0C ? int64_t(c.Uleb()) : c.Sleb();
            if (!c.Ok()) return false;
            row.cfaRegister = uint32_t(reg);
            row.cfaOffset = op == 0x0C ? int32_t(n) : factored(n);
            row.cfaDefined = true;
            break;
        }
        case 0x0D: {
            const uint64_t reg = c.Uleb();
            if (!c.Ok()) return false;
            row.cfaRegister = uint32_t(reg);
            break;
        }
        case 0x0E:
        case 0x13: {
            const int64_t n = op == 0x0E ? int64_t(c.Uleb()) : c.Sleb();
            if (!c.Ok()) return false;
            row.cfaOffset = op == 0x0E ? int32_t(n) : factored(n);
            break;
        }
        case 0x11:
        case 0x14:
        case 0x15:
        case 0x2F: {
            const uint64_t reg = c.Uleb();
            const int64_t n =
                op == 0x14 ? int64_t(c.Uleb()) : (op == 0x2F ? int64_t(uint64_t{0} - c.Uleb()) : c.Sleb());
            if (!c.Ok()) return false;
            const bool val = op == 0x14 || op == 0x15;
            SetRule(row, reg, val ? CfiRow::Rule::ValOffset : CfiRow::Rule::Offset, factored(n));
            break;
        }
        case 0x2E:
            // This operand does not affect the row but must be read to reach the next instruction.
            c.Uleb();
            if (!c.Ok()) return false;
            break;
        // The length of an unknown instruction cannot be told, and the rules given as DWARF
        // expressions (0x0F, 0x10, 0x16) have no form in CfiRow, so the address stays unresolved.
        default: return false;
        }
    }
    return true;
}

}  // namespace vsl::core

// Code in the console: disassembly listings (D, DD, DDD) that Return continues, assemble mode (A), in
// which the user types over an instruction's row and Return writes the new instruction, and copper
// listings (C) sixteen instructions at a time.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "core/debug/AsmTokens.h"
#include "core/debug/LibraryCallAnnotator.h"
#include "core/debug/MemoryAnnotations.h"

#include <fmt/format.h>

#include <cctype>

namespace vsl::core {

namespace {

// Turns memory into instruction rows and typed rows back into memory. MakeDisasmArLine decodes and
// colours one row, EmitDisasmLine prints it with the user's notes above it, and both the D
// listings and assemble mode build on these two. m_state tells which listing Return goes on with;
// m_lastDisasmAddress holds the next address for disassembly, m_nextAddress the one for the
// assembler and the copper. The row builder also keeps a short history of the rows above for the
// library-call annotator, so its result depends on the order in which rows are built.
constexpr const char* kLvoFile = "assets/amiga_lvos.json";
// A comment block is framed as wide as the rule under a section's end.
constexpr int kDisasmBlockWidth = 47;

// Colours the instruction text of a row as the disassembly window does; a comment the row carries
// after a semicolon is coloured whole.
void ColourInstruction(const std::string& text, size_t from, std::vector<ArSpan>& spans)
{
    const size_t comment = text.find(';', from);
    // The cut part keeps its leading columns, because token positions are used directly as columns
    // of the whole row. Cutting at the front as well would shift the colours.
    const std::string instruction = comment == std::string::npos ? text : text.substr(0, comment);
    for (const AsmToken& token : TokenizeAsm(instruction, from)) {
        const uint8_t role = AsmTokenColor(token.type);
        // Role 0 means no colour of its own. The other role numbers are cast straight to ArColor,
        // so the two numberings must agree.
        if (role != 0) spans.push_back({uint32_t(token.start), uint32_t(token.length), ArColor(role), 0});
    }
    if (comment != std::string::npos)
        spans.push_back({uint32_t(comment), uint32_t(text.size() - comment), ArColor::AsmComment, 0});
}

}  // namespace

// Builds a row without printing it, yet it is not free of side effects: it updates the history of
// rows above even though it is const. When it returns false, line and next are left as they were.
bool ArCommandInterpreter::MakeDisasmArLine(uint32_t address, ArLine& line, uint32_t& next) const
{
    if (!m_host.DisassembleOne) return false;
    Disassembler::Line decoded;
    // A successor that does not lie above the address counts as failure. This keeps listings
    // moving forward and stops them at the top of the address space, where 0xFFFFFFFE + 2 wraps to
    // 0.
    if (!m_host.DisassembleOne(address, decoded) || decoded.next <= address) return false;
    next = decoded.next;
    line = ArLine();
    line.text = Disassembler::FormatLine(decoded);
    line.spans.push_back({0, 8, ArColor::Address, 0});
    line.spans.push_back({10, uint32_t(decoded.bytes.size()), ArColor::Data, 0});
    // The instruction's column is counted back from the end of the row, which works only while the
    // instruction is the last thing in it. The suffixes must therefore be appended after this
    // point.
    const size_t textStart = line.text.size() - decoded.text.size();
    ColourInstruction(line.text, textStart, line.spans);

    // The library-call comment of a JSR or JMP through a library base. A row that does not follow the
    // last one listed starts a new run of rows above.
    if (m_disasmAboveNext != address) m_disasmAbove.clear();
    ArCpuState cpu;
    const bool atPc = m_host.GetCpuState && m_host.GetCpuState(cpu) && cpu.pc == address;
    // The suffix is worked out before this row joins the history, so that a row is not counted
    // among the rows above itself.
    const std::string suffix = LibraryCallSuffix(decoded.text, atPc, m_disasmAbove);
    // Drops the oldest row so that the history holds at most 64.
    if (m_disasmAbove.size() >= 64) m_disasmAbove.erase(m_disasmAbove.begin());
    m_disasmAbove.push_back(decoded.text);
    // Lets the next call see whether it continues this run: after a 4-byte row at 0x1000 the value
    // is 0x1004, and a row at any other address clears the history.
    m_disasmAboveNext = next;
    if (!suffix.empty()) {
        // The span is recorded before the text is appended, because the old length is the column
        // where the suffix begins. The label and comment suffixes below depend on the same order.
        line.spans.push_back({uint32_t(line.text.size()), uint32_t(suffix.size()), ArColor::AsmComment, 0});
        line.text += suffix;
    }
    // The user's names of the branch target and operands, then the comments of the row and its operands.
    if (const MemoryAnnotations* notes = m_host.memoryAnnotations) {
        const std::string labels = notes->BuildBranchLabelSuffix(address, decoded.text);
        if (!labels.empty()) {
            line.spans.push_back({uint32_t(line.text.size()), uint32_t(labels.size()), ArColor::AsmLabel, 0});
            line.text += labels;
        }
        const std::string comments = notes->BuildAnnotationSuffix(address, decoded.text);
        if (!comments.empty()) {
            line.spans.push_back({uint32_t(line.text.size()), uint32_t(comments.size()), ArColor::Info, 0});
            line.text += comments;
        }
    }
    return true;
}

std::string ArCommandInterpreter::LibraryCallSuffix(const std::string& text, bool atPc,
                                                    const std::vector<std::string>& above) const
{
    if (!m_libraryCallsLoaded) {
        // Set before loading, so that a load that yields no tables is not tried again for each
        // row.
        m_libraryCallsLoaded = true;
        m_libraryCalls.LoadTables(kLvoFile);
    }
    if (!m_libraryCalls.HasTables()) return {};
    LibraryCallAnnotator::Context context;
    if (m_host.GetCpuState) {
        // The callbacks read registers and memory when the annotator asks for them, and report
        // false if the value is not to be had. One whose source is missing stays unset.
        context.addressRegister = [this](int index, uint32_t& value) {
            if (index < 0 || index > 7) return false;
            ArCpuState cpu;
            if (!m_host.GetCpuState(cpu)) return false;
            value = cpu.a[size_t(index)];
            return true;
        };
    }
    if (m_memory != nullptr) {
        context.byte = [this](uint32_t at, uint8_t& value) {
            bool readable = false;
            value = m_memory->ReadByte(at, &readable);
            return readable;
        };
    }
    // Replaces the annotator's default mask only for a machine with 32 address bits.
    if (m_host.getMachineStatus && AddressBits(m_host.getMachineStatus().running) == 32)
        context.addressMask = 0xFFFFFFFF;
    return m_libraryCalls.AnnotateRow(text, atPc, above, context).value_or(std::string());
}

bool ArCommandInterpreter::EmitDisasmLine(uint32_t address)
{
    if (!m_host.DisassembleOne) {
        Error("Error: disassembler unavailable");
        return false;
    }
    ArLine line;
    uint32_t next = 0;
    // The row is built before anything is printed, so that a failed decode leaves no label or
    // comment block standing without its instruction.
    if (!MakeDisasmArLine(address, line, next)) {
        Error(fmt::format("Error: cannot disassemble at ${:08X}", address));
        return false;
    }
    // The comment block and the label of the address stand above its row.
    if (const MemoryAnnotations* notes = m_host.memoryAnnotations) {
        if (const std::optional<std::string> block = notes->GetBlock(address))
            for (const std::string& row : MemoryAnnotations::BuildCommentBlockLines(*block, kDisasmBlockWidth))
                Emit(row, ArColor::AsmComment);
        if (const std::optional<std::string> label = notes->ShownLabel(address)) Emit(*label + ":", ArColor::AsmLabel);
    }
    Emit(line);
    // The rule under a section's end marks listings; in assemble mode the row after it is where the
    // next instruction goes, and a rule there would take it as a comment.
    if (m_state != Assemble && line.text.size() > kAsmTextColumn &&
        Disassembler::IsSectionEnd(line.text.substr(kAsmTextColumn)))
        Emit(";" + std::string(47, '='), ArColor::AsmComment);
    // Callers read this to go on, and it changes only on success. That is why they may dereference
    // it once this method has returned true.
    m_lastDisasmAddress = next;
    return true;
}

bool ArCommandInterpreter::EmitDisasmAtPc()
{
    ArCpuState cpu;
    if (!m_host.GetCpuState || !m_host.GetCpuState(cpu)) return false;
    return EmitDisasmLine(cpu.pc);
}

// With no address the listing resumes where the last one stopped, or at the PC if there was none.
// Without an end it prints the given number of rows and stays open for Return; with an end it runs
// to completion and closes.
void ArCommandInterpreter::CmdDisasm(const std::string& args, int rows)
{
    if (!RequireRunning()) return;
    const std::vector<std::string> tokens = Tokenize(args);
    uint32_t start = 0;
    if (tokens.empty()) {
        ArCpuState cpu;
        if (m_lastDisasmAddress) {
            start = *m_lastDisasmAddress;
        } else if (m_host.GetCpuState && m_host.GetCpuState(cpu)) {
            start = cpu.pc;
        } else {
            Error("Error: cannot read CPU state");
            return;
        }
    } else {
        const std::optional<uint32_t> value = ParseNumber(tokens[0]);
        if (!value) {
            Error("Error: bad address");
            return;
        }
        start = *value;
    }
    if (tokens.size() < 2) {
        m_state = Disassembly;
        m_listingEnd.reset();
        uint32_t address = start;
        for (int row = 0; row < rows; ++row) {
            if (!EmitDisasmLine(address)) {
                m_state = None;
                return;
            }
            address = *m_lastDisasmAddress;
        }
        return;
    }
    const std::optional<uint32_t> end = ParseNumber(tokens[1]);
    if (!end || *end < start) {
        Error("Error: bad end address");
        return;
    }
    m_state = Disassembly;
    m_listingEnd = *end;
    uint32_t address = start;
    for (int row = 0;; ++row) {
        // Tested before printing, so exactly kDisasmRowCap rows appear before the message. The cap
        // bounds a range typed far too large.
        if (row == kDisasmRowCap) {
            Info("Output capped.");
            break;
        }
        if (!EmitDisasmLine(address)) break;
        address = *m_lastDisasmAddress;
        // The end is inclusive by start address. With 4-byte instructions, 0x1000 to 0x1004 prints
        // two rows and stops at 0x1008; an instruction that begins at or before the end is shown
        // whole.
        if (address > *end) break;
    }
    m_state = None;
    m_listingEnd.reset();
}

void ArCommandInterpreter::HandleAddressedListing()
{
    if (m_state == Disassembly) {
        if (!RequireRunning()) return;
        if (m_listingEnd && m_lastDisasmAddress && *m_listingEnd < *m_lastDisasmAddress) {
            m_state = None;
            m_listingEnd.reset();
            return;
        }
        // Return adds a single row here, whereas the copper branch below adds a full page.
        if (!EmitDisasmLine(m_lastDisasmAddress.value_or(0))) m_state = None;
    } else if (m_state == CopperList) {
        if (!RequireRunning()) return;
        for (int row = 0; row < kCopperRowsPerPage; ++row) {
            if (!EmitCopperLine(m_nextAddress)) {
                m_state = None;
                return;
            }
        }
    } else {
        Info("Not a command, and no listing goes on from this row: nothing done.");
    }
}

void ArCommandInterpreter::CmdAssemble(const std::string& args)
{
    if (!m_host.Assembler) {
        Error("Error: assembler not installed");
        return;
    }
    if (!RequireRunning()) return;
    const std::vector<std::string> tokens = Tokenize(args);
    const std::optional<uint32_t> address = tokens.empty() ? std::nullopt : ParseNumber(tokens[0]);
    if (!address) {
        Error("Usage: A <addr>");
        return;
    }
    // Must be set before the first row is printed, because EmitDisasmLine leaves out the rule
    // under a section's end in this state.
    m_state = Assemble;
    // Instructions lie on even addresses, so 0x1001 becomes 0x1000.
    m_nextAddress = *address & ~1u;
    Info(fmt::format("Assembling at ${:08X} - type over, ESC to exit.", m_nextAddress));
    if (!EmitDisasmLine(m_nextAddress)) m_state = None;
}

void ArCommandInterpreter::HandleAssembleLine(const std::string& line)
{
    if (!m_host.Assembler) {
        m_state = None;
        Error("Error: assembler not installed");
        return;
    }
    if (!RequireRunning()) return;
    uint32_t at = m_nextAddress;
    std::string text = line;
    // A row that starts with eight hex digits and a colon carries its own address, so the user can
    // move to another row and assemble there. Other text is taken whole as an instruction for
    // m_nextAddress.
    if (line.size() > 10 && ar::ParseHexAt(line, 0, 8) && line[8] == ':') {
        at = *ar::ParseHexAt(line, 0, 8) & ~1u;
        text = line.size() > kAsmTextColumn ? line.substr(kAsmTextColumn) : line.substr(9);
    }
    text = ar::Trim(text);
    // Stored before assembling, so that after a rejected instruction or a failed write the mode
    // stays on and the next attempt goes to the same address.
    m_nextAddress = at;

    ArLine row;
    uint32_t next = 0;
    const bool built = MakeDisasmArLine(at, row, next);
    // Puts the row back as memory has it and moves on by the length of the instruction there,
    // writing nothing. It uses row and next, so it may run only when built is true.
    const auto stepOver = [&] {
        RewriteCurrent(row);
        if (!EmitDisasmLine(next)) {
            m_state = None;
            return;
        }
        m_nextAddress = next;
    };
    if (text.empty()) {
        if (!built) {
            Error(fmt::format("Error: cannot disassemble at ${:08X}", at));
            m_state = None;
            return;
        }
        stepOver();
        return;
    }
    if (built) {
        Disassembler::Line current;
        // The comparison ignores case and outer blanks. Text that matches is not assembled, which
        // leaves the bytes in memory exactly as they are.
        if (m_host.DisassembleOne(at, current) && ar::ToUpper(ar::Trim(current.text)) == ar::ToUpper(text)) {
            stepOver();
            return;
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!m_host.Assembler->AssembleOne(text, at, bytes, error)) {
        Error("Error: " + error);
        return;
    }
    if (!m_memory->Write(at, bytes.data(), bytes.size(), error)) {
        Error("Error: " + error);
        return;
    }
    StateChanged();
    if (MakeDisasmArLine(at, row, next)) RewriteCurrent(row);
    // The step is the length just written, not that of the old instruction. Two bytes typed over a
    // 4-byte instruction at 0x1000 lead to 0x1002, where the old second word is now decoded as an
    // instruction.
    const uint32_t after = at + uint32_t(bytes.size());
    m_nextAddress = after;
    if (!EmitDisasmLine(after)) m_state = None;
}

// Returns false in two cases, and callers stop on both: an unreadable word, which prints an error,
// and the end marker FFFF FFFE, whose row is still printed.
bool ArCommandInterpreter::EmitCopperLine(uint32_t address)
{
    bool firstReadable = false;
    bool secondReadable = false;
    const uint16_t first = ReadWord(address, &firstReadable);
    const uint16_t second = ReadWord(address + 2, &secondReadable);
    if (!firstReadable || !secondReadable) {
        Error(fmt::format("Error: unmapped address ${:08X}", address));
        return false;
    }
    ArLine line;
    const std::string text =
        m_host.DisassembleCopperInstruction ? m_host.DisassembleCopperInstruction(first, second) : "????";
    line.text = fmt::format("{:08X}: {:04X} {:04X}  {}", address, first, second, text);
    line.spans = {{0, 8, ArColor::Address, 0},
                  {10, 9, ArColor::Data, 0},
                  {21, uint32_t(line.text.size() - 21), ArColor::Mnemonic, 0}};
    // A clear bit 0 in the first word marks a copper MOVE, whose register offset is in that word:
    // 0180 0FFF writes to offset 0x180. WAIT and SKIP have the bit set and name no register.
    if ((first & 1) == 0 && m_host.CustomRegisterName) {
        const uint32_t offset = first & 0x1FE;
        const std::string name = m_host.CustomRegisterName(offset);
        // Column 26 is five characters into the instruction text, which starts at 21, so this
        // depends on how the host lays out a MOVE.
        if (!name.empty()) line.spans.push_back({26, uint32_t(name.size()), ArColor::RegisterName, offset});
    }
    Emit(line);
    m_nextAddress = address + 4;
    return !(first == 0xFFFF && second == 0xFFFE);
}

void ArCommandInterpreter::CmdCopper(const std::string& args)
{
    if (!RequireRunning()) return;
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Error("Usage: C <1|2|ADDR>");
        return;
    }
    uint32_t address = 0;
    // A bare 1 or 2 selects a copper list and is not read as an address.
    if (tokens[0] == "1" || tokens[0] == "2") {
        if (!m_host.GetCopperListAddress || !m_host.GetCopperListAddress(tokens[0] == "1" ? 1 : 2, address)) {
            Error("Error: cannot read copper pointers");
            return;
        }
        Info(fmt::format("COP{}LC = ${:08X}", tokens[0], address));
    } else {
        const std::optional<uint32_t> value = ParseNumber(tokens[0]);
        if (!value) {
            Error("Error: bad address");
            return;
        }
        address = *value;
    }
    m_state = CopperList;
    m_nextAddress = address & ~1u;
    for (int row = 0; row < kCopperRowsPerPage; ++row) {
        if (!EmitCopperLine(m_nextAddress)) {
            m_state = None;
            return;
        }
    }
}

}  // namespace vsl::core

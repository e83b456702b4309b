// BLIT / BLITLOG and REGLOG / REGS: the blits and the custom-register writes of the last emulated
// frame, as the Blitter and Register Operations windows show them.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

namespace {

// The row limit of a log command: its default without a word, 0 (all) for ALL or *, else the number.
std::optional<size_t> LogLimit(const std::vector<std::string>& words, size_t fallback)
{
    // Without a word each command keeps its own default, 16 rows for blits and 32 for register
    // writes.
    if (words.empty()) return fallback;
    const std::string word = ar::ToUpper(words[0]);
    if (word == "ALL" || word == "*") return size_t(0);
    const std::optional<uint32_t> count = ArCommandInterpreter::ParseNumber(words[0]);
    // Kept apart from a limit of 0: nullopt makes the caller print its usage line, whereas a typed
    // 0 means the same as ALL.
    if (!count) return std::nullopt;
    return size_t(*count);
}

}  // namespace

// Reads the limit first and passes it to the host, which returns a snapshot already cut to that
// many rows. The totals in the heading come from separate fields, not from counting the rows.
void ArCommandInterpreter::CmdBlitLog(const std::string& args)
{
    if (!m_host.getBlitLog) {
        Error("Error: blitter log unavailable");
        return;
    }
    const std::optional<size_t> limit = LogLimit(Tokenize(args), 16);
    if (!limit) {
        Error("Error: usage BLIT (<count> | ALL)");
        return;
    }
    const BlitLogSnapshot log = m_host.getBlitLog(*limit);
    // Tested before the totals, so that having no data at all is not reported as a frame without
    // blits.
    if (!log.available) {
        Info("No blitter data - start the emulator and run a frame.");
        return;
    }
    if (log.totalBlits == 0) {
        Info("No blits this frame.");
        return;
    }
    Emit(fmt::format("Blitter log - {} blits (CPU {}, Copper {}) | Bus {:.1f}% ({}/71,364 CCK)", log.totalBlits,
                     log.cpuBlits, log.copperBlits, log.busPercent, log.totalDmaCycles),
         ArColor::Heading);
    EmitTableHead("  #  L-Ref     Ln  Clk  Trig    Op          Size  Mnt    Cyc  Channels");
    int number = 0;
    for (const BlitLogEntry& blit : log.blits) {
        std::string channels;
        // The letter comes from the channel's index, so skipping an unused one does not rename the
        // rest. With only the first and fourth in use the text might be "A:$012000(-2) D:$020000";
        // a modulo of 0 is left out, and others carry their sign.
        for (size_t c = 0; c < blit.channels.size(); ++c) {
            const BlitLogEntry::Channel& channel = blit.channels[c];
            if (!channel.used) continue;
            if (!channels.empty()) channels += ' ';
            channels += fmt::format("{}:${:06X}", char('A' + c), channel.pointer);
            if (channel.modulo != 0) channels += fmt::format("({:+d})", channel.modulo);
        }
        ArLine line;
        line.text = fmt::format("{:>3}  L{:07X}  {:>3}  {:>3}  {:<6}  {:<5}  {:>9}  ${:02X}  {:>5}  {}", ++number,
                                blit.startCycle, blit.line, blit.clock, blit.copper ? "Copper" : "CPU", blit.op,
                                fmt::format("{}x{}", blit.width, blit.rows), blit.minterm, blit.cycles, channels);
        // Marks the L-Ref column: three digits of row number and two spaces put it at 5, and "L"
        // with seven hex digits is 8 long. A change to the row format must be carried over here.
        line.spans.push_back({5, 8, ArColor::Address, 0});
        Emit(line);
    }
    if (log.truncated)
        Info(
            fmt::format("... {} of {} blits shown - use BLIT ALL for the full log.", log.blits.size(), log.totalBlits));
}

// Follows the same steps as the blitter log, with one more check for a core that cannot record
// register writes.
void ArCommandInterpreter::CmdRegLog(const std::string& args)
{
    if (!m_host.getRegLog) {
        Error("Error: register log unavailable");
        return;
    }
    const std::optional<size_t> limit = LogLimit(Tokenize(args), 32);
    if (!limit) {
        Error("Error: usage REGLOG (<count> | ALL)");
        return;
    }
    const RegLogSnapshot log = m_host.getRegLog(*limit);
    if (!log.available) {
        Info("No register data - start the emulator and run a frame.");
        return;
    }
    // Must come before the test for zero writes, or a core without this support could be taken for
    // a frame in which nothing was written.
    if (!log.coreSupported) {
        Error("Error: the loaded PuAE core predates the register-log patch - rebuild it.");
        return;
    }
    if (log.totalWrites == 0) {
        Info("No register writes this frame.");
        return;
    }
    Emit(fmt::format("Register log - {} writes (CPU {}, Copper {}) | {} changed | {} registers", log.totalWrites,
                     log.cpuWrites, log.copperWrites, log.changedWrites, log.distinctRegisters),
         ArColor::Heading);
    EmitTableHead("  #  L-Ref     Ln  Clk  Src     Register  Value  Was     PC");
    int number = 0;
    for (const RegLogEntry& write : log.writes) {
        // "first" is tested before "changed", so prevValue is printed only for a changed write
        // that is not the first. A register going from $0020 to $0040 shows $0040 under Value and
        // $0020 under Was; rewriting $0040 shows "same".
        const std::string was = write.first     ? "first"
                                : write.changed ? fmt::format("${:04X}", write.prevValue)
                                                : std::string("same");
        ArLine line;
        line.text = fmt::format("{:>3}  L{:07X}  {:>3}  {:>3}  {:<6}  {:<8}  ${:04X}  {:<6}  ${:06X}", ++number,
                                write.lRef, write.line, write.clock, write.copper ? "Copper" : "CPU", write.name,
                                write.value, was, write.pc);
        // Same column as in the blitter log, since both rows begin with a three-wide number, two
        // spaces and the L-Ref.
        line.spans.push_back({5, 8, ArColor::Address, 0});
        Emit(line);
    }
    if (log.truncated)
        Info(fmt::format("... {} of {} writes shown - use REGLOG ALL for the full log.", log.writes.size(),
                         log.totalWrites));
}

// Unlike the other two logs, this one takes a count and a direction together, in any order. Of two
// words for the same setting the later one wins, and a setting not named keeps the default of
// DiskLogQuery.
void ArCommandInterpreter::CmdDiskLog(const std::string& args)
{
    if (!m_host.getDiskLog) {
        Error("Error: disk log unavailable");
        return;
    }
    DiskLogQuery query;
    for (const std::string& word : Tokenize(args)) {
        const std::string upper = ar::ToUpper(word);
        if (upper == "ALL" || upper == "*") {
            // Zero lifts the row limit, as in LogLimit.
            query.limit = 0;
        } else if (upper == "R" || upper == "READ") {
            query.direction = 2;
        } else if (upper == "W" || upper == "WRITE") {
            query.direction = 3;
        } else if (const std::optional<uint32_t> count = ParseNumber(word)) {
            // The limit is an int, so larger counts are capped first; $FFFFFFFF would otherwise
            // turn negative in the cast.
            query.limit = int(std::min<uint32_t>(*count, 0x7FFFFFFF));
        } else {
            Error("Error: usage DSKLOG (<count> | ALL) (READ | WRITE)");
            return;
        }
    }
    const DiskLogSnapshot log = m_host.getDiskLog(query);
    if (!log.available) {
        Info("No disk data - start the emulator (a core older than PuAE 1.19.0 has no disk log).");
        return;
    }
    if (log.totalTransfers == 0) {
        Info("No disk transfers recorded.");
        return;
    }
    // These counts come from the snapshot's own fields, so they are not tallied from the rows
    // listed below.
    Emit(fmt::format("Disk log - {} transfers ({} read / {} write) | {} B read, {} B written", log.reads + log.writes,
                     log.reads, log.writes, log.bytesRead, log.bytesWritten),
         ArColor::Heading);
    if (log.anyWrites)
        Emit(fmt::format("*** {} WRITE transfer(s) - this program wrote back to the disk ***", log.writes),
             ArColor::Heading);
    if (log.droppedEvents) Info("Warning: the core event ring overflowed - some transfers are missing.");
    EmitTableHead("  #  Seq  Frame  Dir    Trig    PC       Drv Cyl/Sd  DSKPT    Bytes  Sectors  SHA-1");
    int number = 0;
    for (const DiskLogEntry& transfer : log.transfers) {
        // With no sectors this is true as well (0 equals 0), which is why the text below tests for
        // zero first and prints "-". Eleven sectors with eleven good checksums read "11 ok"; with
        // ten good ones, "11?".
        const bool sectorsOk = transfer.sectorsChecksumOk == transfer.sectorCount;
        const std::string sectors = transfer.sectorCount == 0
                                        ? std::string("-")
                                        : fmt::format("{}{}", transfer.sectorCount, sectorsOk ? " ok" : "?");
        // Each flag brings its own leading space, so the row can put them straight after the hash
        // and an unflagged transfer gets no trailing blank.
        std::string flags;
        if (transfer.aborted) flags += " ABORTED";
        if (transfer.turbo) flags += " turbo";
        // Limited to writes, because a read has nothing to store and would otherwise carry this
        // note for no reason.
        if (transfer.direction == "write" && !transfer.persistedToFile) flags += " (not persisted)";
        ArLine line;
        // The hash is shortened to its first 12 characters to keep the row narrow. An empty hash
        // is fine too, as substr from 0 then gives an empty string.
        line.text = fmt::format(
            "{:>3}  {:>3}  {:>5}  {:<5}  {:<6}  {:06X}  {:>3} {:>3}/{:<3}  ${:06X}  {:>5}  {:<7}  {}{}", ++number,
            transfer.seq, transfer.frame, transfer.direction, transfer.trigger, transfer.pc, transfer.drive,
            transfer.cyl, transfer.side, transfer.dskpt, transfer.bytes, sectors, transfer.sha1.substr(0, 12), flags);
        // Marks the PC, which has no "$" here. The columns before it take 5 + 5 + 7 + 7 + 8 = 32
        // characters with their gaps, and the PC is six digits long.
        line.spans.push_back({32, 6, ArColor::Address, 0});
        Emit(line);
    }
    // Compares with the matching transfers rather than the total, so a READ or WRITE filter does
    // not make the list look cut short.
    if (log.truncated)
        Info(fmt::format("... {} of {} matching transfers shown - use DSKLOG ALL for the full log.",
                         log.transfers.size(), log.matched));
}

}  // namespace vsl::core

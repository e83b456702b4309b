// STATE: the application's named snapshots of the whole machine, listed, taken, restored and deleted
// through the host's hooks. The store checks the names and gives its own reasons; the command prints
// them after "Error: ".

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

// The limit is one byte short of a megabyte, so 1048576 bytes prints as "1.0M" and 524288 as
// "512K". Very small sizes round down to "0K".
std::string SizeText(uint64_t bytes)
{
    if (bytes > 1048575) return fmt::format("{:.1f}M", double(bytes) / 1048576.0);
    return fmt::format("{:.0f}K", double(bytes) / 1024.0);
}

}  // namespace

// All four hooks must be present, even for a plain listing. Without a word the command lists; the
// other words need a name, which is a single token.
void ArCommandInterpreter::CmdState(const std::string& args)
{
    if (!m_host.listStates || !m_host.saveState || !m_host.loadState || !m_host.deleteState) {
        Error("Error: state snapshots unavailable");
        return;
    }
    const std::vector<std::string> tokens = Tokenize(args);
    const std::string word = tokens.empty() ? std::string("LIST") : ar::ToUpper(tokens[0]);
    // Called after a save, load or delete that worked; the failure paths return before reaching
    // it, so listeners hear of real changes alone.
    const auto notify = [this] {
        if (m_host.notifyStateChanged) m_host.notifyStateChanged();
    };
    if (word == "LIST") {
        if (tokens.size() > 1) {
            Error("Usage: STATE LIST");
            return;
        }
        const std::vector<ArHost::StateEntry> states = m_host.listStates();
        if (states.empty()) {
            Info("No snapshots. STATE SAVE <name> takes one.");
            return;
        }
        Emit("Name                       Frame     Size  Where   Created", ArColor::Default);
        for (const ArHost::StateEntry& state : states)
            Emit(fmt::format("  {:<24} {:>6}  {:>7}  {:<6}  {}", state.name, state.frame, SizeText(state.sizeBytes),
                             state.onDisk ? "disk" : "memory", state.created),
                 ArColor::Default);
        return;
    }
    // Unknown words are turned away before the name is looked at, so they get the full usage line
    // instead of one built from the mistyped word.
    if (word != "SAVE" && word != "LOAD" && word != "DELETE" && word != "DEL") {
        Error("Usage: STATE (LIST)   |   STATE SAVE <name> (PERSIST)   |   STATE LOAD|DELETE <name>");
        return;
    }
    if (tokens.size() < 2) {
        Error(fmt::format("Usage: STATE {} <name>", word));
        return;
    }
    const std::string& name = tokens[1];
    if (word == "SAVE") {
        for (size_t i = 2; i < tokens.size(); ++i) {
            const std::string option = ar::ToUpper(tokens[i]);
            if (option != "PERSIST" && option != "P") {
                Error(fmt::format("Error: unknown option '{}' (expected PERSIST)", tokens[i]));
                return;
            }
        }
        // The loop above has let nothing but PERSIST or P through, so the presence of a third
        // token is enough.
        const bool persist = tokens.size() > 2;
        std::string warning;
        const std::string error = m_host.saveState(name, persist, warning);
        // An empty text means success. A warning is separate from it: the snapshot was saved, and
        // the warning is printed after the success line.
        if (!error.empty()) {
            Error("Error: " + error);
            return;
        }
        Info(fmt::format("Saved snapshot '{}'{}.", name, persist ? " to disk" : ""));
        if (!warning.empty()) Error("Warning: " + warning);
        notify();
        return;
    }
    if (word == "LOAD") {
        const std::string error = m_host.loadState(name);
        if (!error.empty()) {
            Error("Error: " + error);
            return;
        }
        Info(fmt::format("Restored snapshot '{}'.", name));
        // Read after the restore, so the line shows the frame the machine now stands at.
        if (m_host.getFrameCount) Info(fmt::format("Frame: {}", m_host.getFrameCount()));
        notify();
        return;
    }
    // Only DELETE and DEL reach this point. The hook returns just true or false, and false is
    // reported as an unknown name.
    if (!m_host.deleteState(name)) {
        Error(fmt::format("Error: no snapshot named '{}'", name));
        return;
    }
    Info(fmt::format("Deleted snapshot '{}'.", name));
    notify();
}

}  // namespace vsl::core

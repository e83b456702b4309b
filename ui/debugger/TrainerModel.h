#pragma once
// What the Trainer window does with the memory-lock store, without a frame: the add dialog's form and
// the lock it builds (checked field by field, the first fault reported), switching locks on and off,
// re-resolving every anchor, removing one lock or all (an applied patch is written back first), the
// selection and the status line. Locks are always added switched off.
//
// UI thread only.

#include "core/debug/MemoryLocks.h"
#include "core/debug/TrainerFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class TrainerModel {
public:
    // The add dialog's fields; the text fields are emptied by ResetTextFields, the rest keep what
    // they held at the previous use.
    struct AddForm {
        std::string description;
        std::string address;  // hex
        std::string value;    // hex
        std::string bytes;    // hex bytes
        std::string pattern;
        std::string verify;
        int mode = 0;    // 0 block, 1 set, 2 patch
        int anchor = 0;  // 0 absolute, 1 seglist, 2 signature, 3 operand
        int width = 0;   // 0 8-bit, 1 16-bit, 2 32-bit
        int length = 1;
        int segment = 0;
        int offset = 0;
        int targetOffset = 0;
        int operandAt = 2;
        int operandSize = 4;
    };

    // The store (null: the window shows it has none) and the machine context resolution reads (empty
    // or without memory while no machine runs).
    TrainerModel(core::MemoryLocks* locks, std::function<core::LockContext()> context)
        : m_locks(locks), m_context(std::move(context))
    {}

    core::MemoryLocks* Locks() const { return m_locks; }
    bool HasContext() const { return static_cast<bool>(m_context); }

    // Hex, or decimal after a leading "!"; leading blanks allowed, trailing characters ignored. No
    // digits, or a value above 32 bits: ok false.
    static uint32_t ParseNumberField(const char* text, bool& ok);

    AddForm form;
    void ResetTextFields();
    // Builds the lock from the form and adds it (switched off, then every anchor resolved when a
    // machine runs). False with the fault as the error status; the dialog then stays open.
    bool AddFromForm();

    // The "On" checkbox.
    void SetEnabled(const std::string& id, bool on);
    // "Rescan": every anchor resolved again against the running machine.
    void Rescan();
    // "Clear": applied patches written back, then every lock removed.
    void ClearAll();
    // The row's remove button: an applied patch written back, then the lock removed.
    void Remove(const std::string& id);

    // A trainer file into the store in place of its locks: every entry switched off and given a new
    // id, then every anchor resolved when a machine runs, so loading never changes guest memory.
    // False with `error` filled and the store as it was.
    bool LoadTrainerFile(const std::string& path, core::TrainerMatch match, std::string& error);
    // "Open...": a name ending in ".cht" (as written) is imported as a cheat file, any other is
    // loaded as a trainer; the status says what came in or why nothing did.
    void OpenFile(const std::string& path);
    // "Save As...": every lock, as a trainer without a disk's identification.
    void SaveAs(const std::string& path);
    // A trainer the program loaded itself (offered for an identified disk).
    void NoteTrainer(const std::string& path, core::TrainerMatch match)
    {
        m_trainerPath = path;
        m_trainerMatch = match;
    }
    const std::string& TrainerPath() const { return m_trainerPath; }
    core::TrainerMatch TrainerMatch() const { return m_trainerMatch; }

    // The machine went away: the selection and the status line are dropped (the locks stay).
    void ForgetMachine()
    {
        m_selectedId.clear();
        SetStatus({}, false);
    }

    const std::string& SelectedId() const { return m_selectedId; }
    void Select(const std::string& id) { m_selectedId = id; }
    const std::string& Status() const { return m_status; }
    bool StatusIsError() const { return m_statusIsError; }

    // Table texts: "$0005" for a set lock, "3 bytes" for a patch or a block.
    static std::string ValueText(const core::LockEntry& entry);
    // The detail pane's lines after the description.
    static std::vector<std::string> DetailLines(const core::LockEntry& entry);

private:
    void SetStatus(std::string text, bool error)
    {
        m_status = std::move(text);
        m_statusIsError = error;
    }
    // Resolves every anchor when a machine with memory runs; false otherwise.
    bool ResolveAll();
    void WriteBackPatch(const core::LockEntry& entry);
    void WriteBackAllPatches();

    core::MemoryLocks* m_locks = nullptr;
    std::function<core::LockContext()> m_context;
    std::string m_selectedId;
    std::string m_trainerPath;
    core::TrainerMatch m_trainerMatch = core::TrainerMatch::None;
    std::string m_status;
    bool m_statusIsError = false;
};

}  // namespace vsl::ui

#pragma once
// The user's notes on guest addresses: per address a one-line comment (shown after the instruction),
// a label (its name, shown above it and wherever an operand or branch names the address) and a
// comment block (lines shown above it). One store serves the disassembly, the annotations window,
// the console and the tools; each reads it when it draws or answers, so there are no notices.
// Beside the user's labels the listings show the running program's own names (its ELF's functions),
// which the store only reads and never saves.
//
// Every change rewrites the whole file at once ("memory_annotations.json": an array of objects in
// address order, "address" in decimal and the non-empty "block", "comment" and "label"). A file that
// cannot be read at start is refused with a sentence and kept beside itself as "<file>.bad", so the
// next change does not lose what the user had in it.
//
// Threading: UI thread only; no lock.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct Annotation {
    std::string comment;
    std::string label;
    std::string block;  // lines separated by "\n"

    bool operator==(const Annotation&) const = default;
};

class MemoryAnnotations {
public:
    explicit MemoryAnnotations(std::string path) : m_path(std::move(path)) {}

    std::optional<std::string> GetComment(uint32_t address) const;
    std::optional<std::string> GetLabel(uint32_t address) const;
    std::optional<std::string> GetBlock(uint32_t address) const;
    // The lowest address the user labelled with exactly that text; none when no label has it.
    std::optional<uint32_t> FindLabel(const std::string& label) const;

    // The running program's names: the code symbol that starts at an address, and the data symbol an
    // address is ("name" or "name+offset"; empty for none), which names operands only.
    struct ProgramNames {
        std::function<std::optional<std::string>(uint32_t address)> nameAt;
        std::function<std::string(uint32_t address)> dataAt{};
    };
    void SetProgramNames(ProgramNames names) { m_programNames = std::move(names); }
    // The label a listing shows: the user's, else the program's symbol starting there.
    std::optional<std::string> ShownLabel(uint32_t address) const;

    // Empty text removes the field (and the entry once all three are empty). Each change saves.
    void SetComment(uint32_t address, const std::string& text);
    void SetLabel(uint32_t address, const std::string& text);
    void SetBlock(uint32_t address, const std::string& text);
    // False, saving nothing, when there was nothing to remove.
    bool RemoveComment(uint32_t address);
    bool RemoveLabel(uint32_t address);
    bool RemoveBlock(uint32_t address);
    bool Remove(uint32_t address);
    void Clear();

    // Writes the file; false with a sentence (also kept as LastSaveError) when the host refused.
    bool Save(std::string* error = nullptr) const;
    // Reads the file into the store (entries of addresses the file names are replaced). A missing
    // file is no error. A file that is not JSON or not an array is refused: false with a sentence,
    // the store unchanged and a copy of the file kept as "<file>.bad".
    bool Load(std::string& error);
    // The document Save writes, and the reading Load does (also for a file the user imports).
    std::string ToJsonText() const;
    static bool ParseDocument(const std::string& text, std::map<uint32_t, Annotation>& entries, std::string& error);

    const std::map<uint32_t, Annotation>& Entries() const { return m_entries; }
    const std::string& Path() const { return m_path; }
    const std::string& LastSaveError() const { return m_lastSaveError; }

    // The addresses a disassembled instruction's operands name ("$" numbers outside parentheses and
    // not immediates), in order, repeats kept.
    static std::vector<uint32_t> ExtractOperandAddresses(const std::string& text);
    // "  ; comment" for the instruction's own address and then each operand address with a comment.
    std::string BuildAnnotationSuffix(uint32_t address, const std::string& text) const;
    // "  <label>" for a branch target and each operand address with a shown label (not the
    // instruction's own), or for an operand the program's data symbol there.
    std::string BuildBranchLabelSuffix(uint32_t address, const std::string& text) const;
    // A block framed by rules of `width` "=" (at least one): ";====", "; line" for each line, ";====".
    static std::vector<std::string> BuildCommentBlockLines(const std::string& text, int width);

private:
    enum class Field { Comment, Label, Block };
    void SetField(uint32_t address, Field field, const std::string& text);
    bool RemoveField(uint32_t address, Field field);
    std::optional<std::string> GetField(uint32_t address, Field field) const;
    void Changed();

    std::string m_path;
    std::map<uint32_t, Annotation> m_entries;
    ProgramNames m_programNames;
    mutable std::string m_lastSaveError;
};

}  // namespace vsl::core

#pragma once
// The AmigaOS libraries' function tables and the library-call trace. For each library, device or
// resource (keyed by its node name, "dos.library") the tables say which function sits at which
// jump-table offset (LVO), and for some functions the registers, names and types of the arguments and
// the result. Trace lists the calls found in the CPU trace history: every call through a library runs
// the JMP at base - LVO, so a record whose PC is such an entry is a call, its registers hold the
// arguments and the long at its A7 is the return address.
//
// Threading: loaded and used on the UI thread only; no lock.

#include "core/debug/ExecReaders.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class CpuTraceHistory;

enum class LvoArgType : uint32_t { Long = 0, ULong = 1, Ptr = 2, CStr = 3, BStr = 4, BPtr = 5 };

struct LvoArgSpec {
    std::string reg;  // "d0" ... "a7"
    std::string name;
    LvoArgType type = LvoArgType::ULong;
};

struct LvoSpec {
    std::string name;
    std::vector<LvoArgSpec> args;
    bool hasResult = false;
    LvoArgSpec result;  // its register is always "d0"
};

struct LibraryCallValue {
    std::string name;
    std::string reg;
    uint32_t value = 0;
    std::string text;  // empty when the type gives none
};

struct LibraryCallQuery {
    std::string library;                 // empty: every library
    std::vector<std::string> functions;  // compared without regard to case; empty: every function
    uint64_t sinceSeq = 0;
    int32_t limit = 0;  // 0 or below: no limit
};

struct LibraryCallEntry {
    uint64_t seq = 0, frame = 0;
    uint32_t cycle = 0, lRef = 0;
    uint32_t returnsTo = 0;
    uint32_t entryPc = 0;
    std::string library, function;
    uint32_t lvo = 0;
    std::vector<LibraryCallValue> args;
    bool hasResult = false;
    LibraryCallValue result;
};

struct LibraryCallTraceResult {
    bool available = false;
    std::string message;
    uint32_t librariesScanned = 0;
    uint32_t totalCalls = 0;
    bool truncated = false;
    std::vector<LibraryCallEntry> calls;
};

class LibraryCallTracer {
public:
    // Each replaces its table with the file's; false (and an empty table) when the file cannot be read,
    // is not a JSON object, has a mistyped member or names no library.
    bool LoadNameTables(const std::string& path);
    bool LoadArgTables(const std::string& path);
    static bool ParseArgType(const std::string& text, LvoArgType& type);
    // Letters A-Z lowered, every other byte kept.
    static std::string LowerAscii(std::string text);

    const LvoSpec* FindSpec(const std::string& library, uint32_t lvo) const;
    // The guest address of a function's jump-table entry in the running system.
    std::optional<uint32_t> ResolveEntry(const exec::Readers& readers, uint32_t execBase, const std::string& library,
                                         const std::string& function, uint32_t* lvoOut) const;
    static LibraryCallValue DecodeValue(const LvoArgSpec& spec, uint32_t value, const exec::Readers& readers);
    LibraryCallTraceResult Trace(const CpuTraceHistory& history, const exec::Readers& readers, uint32_t execBase,
                                 const LibraryCallQuery& query) const;

private:
    std::map<std::string, std::map<uint32_t, LvoSpec>> m_argTables;
    std::map<std::string, std::map<uint32_t, std::string>> m_nameTables;
};

}  // namespace vsl::core

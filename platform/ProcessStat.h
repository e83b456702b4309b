#pragma once
// One reading of a process's status line (/proc/<pid>/stat): its numbered fields as the proc(5)
// manual numbers them (3 the state, 14 and 15 the user and system time in clock ticks, 22 the
// start time since boot). The command name (field 2, in parentheses) may hold spaces and
// parentheses: the fields are counted from its last ')'.
//
// Threading: a value; reading is safe from any thread.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::platform {

class ProcessStat {
public:
    // Nothing when there is no such process or its line cannot be read.
    static std::optional<ProcessStat> Read(pid_t pid);
    // The line of one thread of a process (/proc/<pid>/task/<tid>/stat).
    static std::optional<ProcessStat> ReadThread(pid_t pid, pid_t tid);

    // Field `number` (3 on) as an unsigned number; nothing when absent or not a number.
    std::optional<std::uint64_t> Number(int number) const;
    // The state letter of field 3 ('R' running or waiting for a processor, 'S' asleep, ...); '\0'
    // when absent.
    char State() const;

private:
    static std::optional<ProcessStat> ReadFile(const std::string& path);

    std::vector<std::string> m_fields;  // from field 3 on
};

}  // namespace vsl::platform

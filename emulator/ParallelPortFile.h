#pragma once
// This computer's side of the emulated Amiga's parallel port: a printer that writes everything it is
// sent to the end of a host file. The file is created when missing, never opened through a symbolic
// link, and kept open (and appended to) until another file or none is chosen; a failed write keeps
// its reason for the status and drops the bytes.
//
// UI thread only: the frontend writes into it between emulated frames.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vsl {

class ParallelPortFile {
public:
    ParallelPortFile() = default;
    ~ParallelPortFile();
    ParallelPortFile(const ParallelPortFile&) = delete;
    ParallelPortFile& operator=(const ParallelPortFile&) = delete;

    // Closes the file that was open and opens this one (an empty path only closes); false with the
    // reason, also kept for the status, when it cannot be opened.
    bool Open(const std::string& path, std::string& error);
    void Close();
    void Write(const uint8_t* bytes, size_t count);

    bool IsOpen() const { return m_fd >= 0; }
    // The file chosen, also when it could not be opened; empty when none.
    const std::string& Path() const { return m_path; }
    uint32_t BytesWritten() const { return m_written; }
    const std::string& Error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_path;
    std::string m_error;
    uint32_t m_written = 0;
};

}  // namespace vsl

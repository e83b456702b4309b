#pragma once
// The one Greaseweazle board this process drives. Every `gw` run reaches the board through the same
// USB serial device, and a second run started while a read or write is under way interleaves its
// commands with that job's: the disk being read or written is spoiled. Each job claims the board
// for as long as its tool runs; a job that finds the board claimed by another owner does not start.
//
// Threading: any thread.

#include <string>

namespace vsl::core {

class GreaseweazelDevice {
public:
    GreaseweazelDevice() = delete;

    // Claims the board for `owner` with a short description of the job ("reading a disk"). True when
    // it was free or already held by `owner`; otherwise false and `holder` names the job holding it.
    static bool Claim(const void* owner, const std::string& job, std::string& holder);
    // Gives the board back; a release by an owner that does not hold it changes nothing.
    static void Release(const void* owner);
    // True while any job holds the board.
    static bool IsClaimed();

    // The first "T<cylinder>.<head>" of a tool output line. False when there is none, or when a number
    // is too large to be a track (such a line is then treated as plain text).
    static bool ParseTrackLine(const std::string& line, int& cylinder, int& head);

    // The geometry the format text names: a high-density Amiga format ("..._hd") has 22 sectors a
    // track, any other 11. Both have 80 cylinders of 2 heads.
    static int SectorsPerTrack(const std::string& format);

    // The output line that follows "Error: Failed to launch gw command": what the user needs to run it.
    static constexpr const char* kMissingToolHint =
        "The Greaseweazle host tools are needed: install them (their `gw` command) so that `gw` is on the "
        "PATH, then try again.";
};

}  // namespace vsl::core

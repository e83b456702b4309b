#pragma once
// DMS archives to plain disk-image bytes.
//
// The archive is read here: stored and run-length tracks are unpacked by this program, and when any
// track uses one of the LZ/Huffman modes (quick, medium, deep, heavy) the whole archive goes through
// Debian's `xdms` program, run as a child process on a copy in this process's private temporary
// folder. Either way every track lands at its own track's offset, so an archive without its early
// tracks still gives an image whose other tracks sit where they belong (those missing stay zero).
// Every track is held to the checksum stored with it: one that fails (xdms is then run again and
// told to go on past such tracks) is left zero and named; an archive with no track right fails. A
// file cut short names the tracks it no longer holds the same way.
//
// xdms gets a time limit (a stuck or hostile run is ended, with everything it started) and is ended
// at once when the caller's cancel flag is set; either way its temporary files go with it.
//
// Threading: any thread, but the call blocks while xdms runs (well under a second for a floppy);
// run it as a background task. A cancel token given to Convert ends the xdms child when the task
// is cancelled. The functions keep no state apart from the process runner and the time limit.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class CancelToken;
struct DmsRawTrack;

class DmsConverter {
public:
    // Runs a program found on PATH with the given arguments (argument 0 is the program) to its end
    // and returns its exit code, or -1 when it could not be started.
    using ProcessRunner = std::function<int(const std::vector<std::string>& args)>;

    // Error codes logged with a failed conversion.
    enum Error : int {
        kNotDms = 1,      // no "DMS!" header, or the header is cut short
        kNoTracks = 2,    // not a single disk track could be read
        kXdmsFailed = 4,  // xdms could not be started or reported a failure
        kTempFiles = 5,   // the private temporary files could not be written or read
        kUnreadable = 6,  // the archive file (or the output file) could not be read or written
        kTimedOut = 7,    // xdms ran past the time limit and was ended
        kCancelled = 8,   // the caller cancelled while xdms ran
    };

    static constexpr std::chrono::milliseconds kDefaultTimeLimit{30000};

    DmsConverter() = delete;

    // Replaces how `xdms` is started (tests, the fuzzer); an empty runner restores the default,
    // a Subprocess whose output is dropped.
    static void SetProcessRunner(ProcessRunner runner);
    // How long the default runner lets xdms run; zero or less restores the default.
    static void SetTimeLimit(std::chrono::milliseconds limit);

    static bool ConvertToAdf(const std::string& dmsPath, const std::string& adfPath);
    static std::optional<std::vector<uint8_t>> ConvertToBuffer(const std::string& dmsPath);
    static std::optional<std::vector<uint8_t>> ConvertToBuffer(const std::vector<uint8_t>& dmsBytes);

    // The conversion itself, without log lines of its own: the image, or no value with `error` set
    // to one of the codes above and `reason` to a sentence.
    static std::optional<std::vector<uint8_t>> Convert(const std::vector<uint8_t>& dmsBytes, int& error,
                                                       std::string& reason);
    // The same; a cancel of the token (null: none) ends a running xdms and fails the conversion
    // (kCancelled). A track whose unpacked bytes fail its stored checksum, or that cannot be
    // unpacked, is left zero and its number goes into badTracks (null: not wanted), in file order;
    // when every track fails so, the conversion fails (kNoTracks). When the file ends before the
    // archive does, the tracks of the header's range that it never reaches are left zero and their
    // numbers go into missingTracks (null: not wanted).
    static std::optional<std::vector<uint8_t>> Convert(const std::vector<uint8_t>& dmsBytes, int& error,
                                                       std::string& reason, CancelToken* cancel,
                                                       std::vector<uint16_t>* badTracks = nullptr,
                                                       std::vector<uint16_t>* missingTracks = nullptr);
    // The text of a banner or FILEID.DIZ record packed with a mode left to xdms: the record goes to
    // xdms as the one disk track of an archive of its own, and the bytes it gives are held to the
    // checksum stored with the record. No value, with the reason, when they cannot be had so.
    static std::optional<std::string> UnpackTextRecord(const DmsRawTrack& record, std::string& reason);
    // The track numbers as a message lists them ("3, 7-9, 40").
    static std::string TrackList(const std::vector<uint16_t>& tracks);
};

}  // namespace vsl::core

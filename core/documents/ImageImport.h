#pragma once
// Turning a whole file into plain ADF bytes: Amiga executables become a bootable disk, DMS, IPF, SCP,
// ZIP (one level) and extended ADF are converted, anything else passes through for the mount to
// judge. A failure of a recognised format is logged here, in the program's words.
//
// Threading: every function may run on any thread (the open road runs Prepare on a worker); the
// IPF plug-in is taken by one caller at a time.

#include "app/services/CancelToken.h"
#include "core/disk/import/IpfTrackInfo.h"
#include "core/settings/AtomicFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

// The kind of source an image was converted from.
enum class ImageFormat { PlainAdf, Dms, Zip, Executable, Ipf, ExtendedAdf, Scp, Gzip };

// What converting a file found: the kind of source, the archive entry it came from, and for
// track-level sources the per-track results and the untouched bytes.
struct ImageDecodeInfo {
    ImageFormat format = ImageFormat::PlainAdf;
    std::string zipEntryName;
    std::vector<IpfTrackInfo> tracks;
    std::vector<uint8_t> sourceBytes;
    std::string failure;  // why a recognised format could not be read, as shown; empty when not known
    std::string notice;   // what of the source could not be read although the image opens, as shown
};

// A file read and converted, ready to be mounted as a document.
struct PreparedImage {
    std::string path;
    bool readFailed = false;                    // the file could not be read (logged; readError says why)
    std::optional<std::vector<uint8_t>> bytes;  // the ADF bytes; none: conversion failed (logged)
    ImageDecodeInfo decode;
    bool isExecutable = false;
    HostFileInfo host;      // the file as read, for saving in place
    std::string readError;  // why the file could not be read
};

class ImageImport {
public:
    // Whole files are read into memory; nothing a disk document can hold is larger than this.
    static constexpr uint64_t kMaxDocumentFileBytes = 0x40000000;  // 1 GiB
    // What a compressed floppy image may unpack to: room for an extended ADF of a high-density disk.
    static constexpr uint64_t kMaxCompressedImageBytes = 16 * 1024 * 1024;

    // Plain ADF bytes from a whole file; no value when a recognised format failed to convert.
    // kindHint "executable" takes the bytes as a program whatever they start with.
    static std::optional<std::vector<uint8_t>> ConvertToAdfBytes(std::vector<uint8_t> data, const std::string& fileName,
                                                                 const std::string& kindHint, bool& isExecutable,
                                                                 ImageDecodeInfo* info, int depth,
                                                                 CancelToken* cancel = nullptr);

    // Reads a whole regular file (never blocking on a pipe or device); false with the reason logged
    // in the program's words and, when why is given, the sentence to show. With openedFd (a file
    // opened and checked already) the bytes come from that descriptor, and path only names them.
    static bool ReadDocumentFile(const std::string& path, std::vector<uint8_t>& bytes, HostFileInfo* host = nullptr,
                                 std::string* why = nullptr, int openedFd = -1);

    // The reading and converting half of an open; a cancel ends a running external unpacker.
    // openedFd as for ReadDocumentFile.
    static PreparedImage Prepare(const std::string& path, CancelToken* cancel, int openedFd = -1);

    // Whether an open of this path is read and converted in the background: floppy-sized images
    // only; sessions, discs, WHDLoad archives and hard-disk images decide at once.
    static bool IsBackgroundImage(const std::string& path);

    // The extension of path, lower-cased, with its dot.
    static std::string LowerExtension(const std::string& path);
    // The last name of path, as messages name a file.
    static std::string FileNameOf(const std::string& path);
};

}  // namespace vsl::core

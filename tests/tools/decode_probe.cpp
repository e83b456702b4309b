// decode_probe KIND FILE: decodes one file as the program does and prints what came of it on one line,
// so that a test can run it as a child process and read the child's peak memory from the kernel.
//   picture  the image viewer's decoder: "shown WIDTHxHEIGHT" or "refused: SENTENCE"
//   disk     the document-open road's conversion: "disk BYTES" or "refused: SENTENCE"
//   hardfile the hard-disk-image open road (a ".hdz" is unpacked): "hardfile BYTES" or "refused: SENTENCE"
//   identify the MD5 identification takes of the image inside a container: "md5 HEX" or "md5 none"
//   session  a .visl session, then its frame history as the timeline restores it:
//            "session snapshot BYTES|none history FRAMES|none|refused" or "refused: SENTENCE", after a
//            "left out: SENTENCE" line for each entry the reader left out
// Log lines come before the outcome. Last, on standard error, the kernel's count of the process's peak
// resident memory: "VmHWM: N kB" as /proc/self/status gives it (a count of this program's own memory
// only, which a parent's wait4 cannot give: a child started by posix_spawn inherits its parent's peak).
// Exit status 0 once the file was read, 2 for a wrong call.

#include "core/debug/FrameHistory.h"
#include "core/disk/content/ImageLoader.h"
#include "core/documents/DocumentService.h"
#include "core/documents/ImageImport.h"
#include "core/documents/SessionSerializer.h"
#include "core/identify/DiskIdentifier.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Picture(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const vsl::core::DecodedImage image = vsl::core::ImageLoader().Decode(bytes, path);
    if (image.pixels.empty())
        std::printf("refused: %s\n", image.error.c_str());
    else
        std::printf("shown %dx%d\n", image.width, image.height);
    return 0;
}

int Disk(const std::string& path)
{
    vsl::core::PreparedImage prepared = vsl::core::ImageImport::Prepare(path, nullptr);
    if (prepared.bytes)
        std::printf("disk %zu\n", prepared.bytes->size());
    else
        std::printf("refused: %s\n", prepared.decode.failure.c_str());
    return 0;
}

int Hardfile(const std::string& path)
{
    vsl::core::DiskDocument document;
    std::string error;
    const bool compressed = vsl::core::ImageImport::LowerExtension(path) == ".hdz";
    if (vsl::core::DocumentService::MountHardDiskImage(document, path, compressed, error))
        std::printf("hardfile %zu\n", document.adf.GetImageContent().size());
    else
        std::printf("refused: %s\n", error.c_str());
    return 0;
}

int Identify(const std::string& path)
{
    vsl::core::DiskIdentifier identifier;
    const std::string md5 = identifier.ComputeMD5(path, nullptr);
    std::printf("md5 %s\n", md5.empty() ? "none" : md5.c_str());
    return 0;
}

int Session(const std::string& path)
{
    vsl::core::VislSession session;
    std::string error;
    if (!vsl::core::SessionSerializer::Read(path, session, error)) {
        std::printf("refused: %s\n", error.c_str());
        return 0;
    }
    for (const std::string& note : session.leftOut) std::printf("left out: %s\n", note.c_str());
    std::string history = "none";
    if (session.hasFrameHistory) {
        vsl::core::FrameHistory frames;
        history = frames.Deserialize(session.frameHistory.data(), session.frameHistory.size(), 0)
                      ? std::to_string(frames.Size())
                      : "refused";
    }
    const std::string snapshot = session.hasSnapshot ? std::to_string(session.snapshot.size()) : "none";
    std::printf("session snapshot %s history %s\n", snapshot.c_str(), history.c_str());
    return 0;
}

void PrintPeak()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
    }
}

int Run(const std::string& kind, const std::string& path)
{
    if (kind == "picture") return Picture(path);
    if (kind == "disk") return Disk(path);
    if (kind == "hardfile") return Hardfile(path);
    if (kind == "identify") return Identify(path);
    if (kind == "session") return Session(path);
    std::fprintf(stderr, "decode_probe: no kind '%s'\n", kind.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: decode_probe picture|disk|hardfile|identify|session FILE\n");
        return 2;
    }
    const int result = Run(argv[1], argv[2]);
    std::fflush(stdout);
    PrintPeak();
    return result;
}

// Makes the example production's floppy: a bootable volume "Zevdemo" (our own file system library
// and the standard boot block, the one a format writes on an Amiga) whose startup-sequence runs the
// demo program it holds.
//
//   vsl_example_disk <demo hunk file> <image to write>

#include "core/bootblock/StandardBootBlock.h"
#include "core/disk/AdfHandler.h"
#include "core/settings/AtomicFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& why)
{
    std::fprintf(stderr, "vsl_example_disk: %s\n", why.c_str());
    return 1;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return Fail("usage: vsl_example_disk <demo hunk file> <image to write>");
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> demo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (demo.empty()) return Fail(std::string("cannot read the demo ") + argv[1]);

    vsl::core::AdfHandler handler;
    if (!handler.Mount(std::vector<uint8_t>(901120, 0))) return Fail("our library did not take an empty floppy");
    handler.SetWriteProtected(false);
    if (!handler.Format("Zevdemo", true)) return Fail("our library did not format the floppy");
    if (!handler.CreateDirectory(0, "S")) return Fail("our library did not make the folder S");
    const uint32_t scripts = handler.FindFile(0, "S");
    if (scripts == 0 || !handler.ImportFile(scripts, "startup-sequence", Bytes("Stack 20000\nDF0:zevdemo\n")))
        return Fail("our library did not store the startup-sequence");
    if (!handler.ImportFile(0, "zevdemo", demo)) return Fail("our library did not store the demo");
    std::vector<uint8_t> image = handler.GetImageContent();
    std::string error;
    if (!vsl::core::InstallStandardBootBlock(image, error)) return Fail(error);
    vsl::core::SafeWriteOptions options;
    options.mode = 0644;
    if (vsl::core::WriteFileSafely(argv[2], vsl::core::FillWith(image.data(), image.size()), options, error) !=
        vsl::core::SafeWriteStatus::Written)
        return Fail(error);
    return 0;
}

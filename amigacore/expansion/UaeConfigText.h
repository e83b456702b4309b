#pragma once
// The parts of UAE configuration text the built-in core acts on: the floppy images ("floppy0=" to
// "floppy3="), hard-disk images ("hardfile2=") and host folders ("filesystem2="). Everything else is
// left to the frontend. Relative paths are taken from the configuration file's folder.
//
//   hardfile2=rw,DH0:"/path/disk.hdf",32,1,2,512,0,,uae0    access, device, path, sectors per track,
//                                                             surfaces, reserved blocks, block size,
//                                                             boot priority, file system, controller
//   filesystem2=ro,DH1:Work:"/path/folder",-128              access, device, volume, path, boot priority
//   cdimage0="/path/disc.cue",                                 the disc in CD0 (empty: an empty drive);
//                                                              the line fits the machine with a CD drive
//
// Geometry 0,0,0,512 means "read the image's Rigid Disk Block". The controller "ide0" or "ide1"
// (with or without "_mainboard") puts the image on the IDE port where the machine has one. A path may be written without the
// double quotes when it holds no comma.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::builtin {

struct DriveSpec {
    enum class Kind { Image, Folder };
    Kind kind = Kind::Image;
    std::string device;  // "DH0"
    std::string volume;  // a folder's volume name
    std::string path;
    bool readOnly = true;
    int bootPriority = -128;  // -128: not bootable
    unsigned sectors = 0;     // 0: from the Rigid Disk Block, or the automatic geometry without one
    unsigned surfaces = 0;
    unsigned reserved = 2;
    unsigned blockSize = 512;
    // The controller the configuration names for an image ("uae0", "ide0_mainboard", ...): the IDE
    // port's drive at `controllerUnit` (0 or 1), or the core's own board for every other one.
    enum class Controller { Board, Ide };
    Controller controller = Controller::Board;
    unsigned controllerUnit = 0;
};

struct UaeConfigText {
    std::array<std::string, 4> floppies;
    std::vector<DriveSpec> drives;
    bool cdDrive = false;
    std::string cdImage;
    std::vector<std::string> problems;  // one sentence per line that could not be used

    // Reads the text; `folder` is where relative paths start (the configuration file's folder).
    static UaeConfigText Parse(const std::string& text, const std::string& folder);
    static constexpr uintmax_t kMaxBytes = 1048576;
    // Reads a configuration file (a plain file of at most kMaxBytes); false with `error` filled when
    // it cannot be read.
    static bool Load(const std::string& path, UaeConfigText& out, std::string& error);
};

}  // namespace vsl::builtin

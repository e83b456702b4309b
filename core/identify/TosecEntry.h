#pragma once
// One ROM (disk image) of one game of the TOSEC catalogue, with the game's metadata.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct TosecEntry {
    std::string title;  // "Title", else the game's "name"
    std::string romName;
    std::string description;
    std::string size;
    std::string crc;
    std::string md5;   // as stored (letter case kept), trimmed
    std::string sha1;  // as stored, trimmed
    std::string category;
    std::string downloadUrl;
    std::string version;
    std::string demo;
    std::string year;
    std::string publisher;
    std::string releaseGroup;
    std::string language;
    std::string system;
    std::string video;
    std::string region;
    std::vector<std::string> media;
    bool verified = false;
    bool alternateDump = false;
    bool badDump = false;
    bool overdump = false;
    bool virusInfected = false;
    std::string virusName;
    bool fixed = false;
    bool cracked = false;
    std::string crackGroup;
    bool trained = false;
    int32_t trainerCount = 0;
    std::string trainerLanguage;
    std::string trainerGroup;
    bool hacked = false;
    std::string hackType;
    std::string hackGroup;
    bool modified = false;
    std::string modType;
    std::string modGroup;
    std::string titleGroupId;
};

}  // namespace vsl::core

#pragma once
// Everything one identification found about a disk image: the hashes, the catalogue entry, the
// game database's answer with its pictures and the demoscene production. A plain value: windows and
// caches work on copies, which own all their data.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct IdentifyResult {
    std::string genre;
    std::string players;
    std::string rating;
    std::string family;
    std::string system;
    std::string gameId;
    std::string errorMessage;
    bool identified = false;
    bool gameSearched = false;
    bool pouetSearched = false;
    bool tosecFound = false;
    std::string tosecTitle;
    std::string tosecRomName;
    std::string tosecCategory;
    std::string tosecVersion;
    std::string tosecDemo;
    std::string tosecYear;
    std::string tosecPublisher;
    std::string tosecReleaseGroup;
    std::string tosecLanguage;
    std::string tosecSystem;
    std::string tosecVideo;
    std::string tosecRegion;
    std::vector<std::string> tosecMedia;
    std::string tosecDownloadUrl;
    bool tosecVerified = false;
    bool tosecAlternateDump = false;
    bool tosecBadDump = false;
    bool tosecOverdump = false;
    bool tosecVirusInfected = false;
    std::string tosecVirusName;
    bool tosecFixed = false;
    bool tosecCracked = false;
    std::string tosecCrackGroup;
    bool tosecTrained = false;
    int32_t tosecTrainerCount = 0;
    std::string tosecTrainerLanguage;
    std::string tosecTrainerGroup;
    bool tosecHacked = false;
    std::string tosecHackType;
    std::string tosecHackGroup;
    bool tosecModified = false;
    std::string tosecModType;
    std::string tosecModGroup;
    std::string tosecTitleGroupId;
    std::string md5;             // of the hashed bytes; "" when none was computed
    std::string hashedFileName;  // the archive entry's name, or the file name
    std::string name;
    std::string developer;
    std::string publisher;
    std::string synopsis;
    std::string releaseDate;
    bool pouetFound = false;
    std::string pouetName;
    std::string pouetGroups;
    std::string pouetTypes;
    std::string pouetDate;
    std::string pouetDownloadUrl;
    std::string pouetProdId;
    std::string pouetGroupId;
    std::string pouetVoteUp;
    std::string pouetVotePig;
    std::string pouetVoteDown;
    std::string pouetVoteAvg;
    std::string pouetPartyName;
    std::string pouetPartyYear;
    std::string pouetPartyCompo;
    std::string pouetPartyPlace;
    std::vector<uint8_t> screenshotImage;
    std::vector<uint8_t> boxArtImage;
    std::vector<uint8_t> wheelImage;
    std::vector<uint8_t> developerLogoImage;
    std::vector<uint8_t> publisherLogoImage;
};

}  // namespace vsl::core

#include "core/identify/IdentifyResultFields.h"

#include <utility>

namespace vsl::core {

namespace {

// Moves `from` into `to` and leaves `from` empty, whatever the types' moved-from state would be.
template <typename T>
void Take(T& to, T& from)
{
    to = std::move(from);
    from = T();
}

}  // namespace

void IdentifyResultFields::ApplyTosecEntry(IdentifyResult& result, const TosecEntry* entry)
{
    if (entry == nullptr) return;
    const TosecEntry& e = *entry;
    result.tosecFound = true;
    result.tosecTitle = e.title;
    result.tosecRomName = e.romName;
    result.tosecCategory = e.category;
    result.tosecDownloadUrl = e.downloadUrl;
    result.tosecVersion = e.version;
    result.tosecDemo = e.demo;
    result.tosecYear = e.year;
    result.tosecPublisher = e.publisher;
    result.tosecReleaseGroup = e.releaseGroup;
    result.tosecLanguage = e.language;
    result.tosecSystem = e.system;
    result.tosecVideo = e.video;
    result.tosecRegion = e.region;
    result.tosecMedia = e.media;
    result.tosecVerified = e.verified;
    result.tosecAlternateDump = e.alternateDump;
    result.tosecBadDump = e.badDump;
    result.tosecOverdump = e.overdump;
    result.tosecVirusInfected = e.virusInfected;
    result.tosecVirusName = e.virusName;
    result.tosecFixed = e.fixed;
    result.tosecCracked = e.cracked;
    result.tosecCrackGroup = e.crackGroup;
    result.tosecTrained = e.trained;
    result.tosecTrainerCount = e.trainerCount;
    result.tosecTrainerLanguage = e.trainerLanguage;
    result.tosecTrainerGroup = e.trainerGroup;
    result.tosecHacked = e.hacked;
    result.tosecHackType = e.hackType;
    result.tosecHackGroup = e.hackGroup;
    result.tosecModified = e.modified;
    result.tosecModType = e.modType;
    result.tosecModGroup = e.modGroup;
    result.tosecTitleGroupId = e.titleGroupId;
}

void IdentifyResultFields::MoveScreenScraperFields(IdentifyResult& destination, IdentifyResult& source)
{
    destination.identified = source.identified;
    destination.gameSearched = source.gameSearched;
    for (auto member :
         {&IdentifyResult::name, &IdentifyResult::developer, &IdentifyResult::publisher, &IdentifyResult::synopsis,
          &IdentifyResult::releaseDate, &IdentifyResult::genre, &IdentifyResult::players, &IdentifyResult::rating,
          &IdentifyResult::family, &IdentifyResult::system, &IdentifyResult::gameId})
        Take(destination.*member, source.*member);
    for (auto member : {&IdentifyResult::screenshotImage, &IdentifyResult::boxArtImage, &IdentifyResult::wheelImage,
                        &IdentifyResult::developerLogoImage, &IdentifyResult::publisherLogoImage})
        Take(destination.*member, source.*member);
}

void IdentifyResultFields::MovePouetFields(IdentifyResult& destination, IdentifyResult& source)
{
    destination.pouetFound = true;
    for (auto member :
         {&IdentifyResult::pouetName, &IdentifyResult::pouetGroups, &IdentifyResult::pouetTypes,
          &IdentifyResult::pouetDate, &IdentifyResult::pouetDownloadUrl, &IdentifyResult::pouetProdId,
          &IdentifyResult::pouetGroupId, &IdentifyResult::pouetVoteUp, &IdentifyResult::pouetVotePig,
          &IdentifyResult::pouetVoteDown, &IdentifyResult::pouetVoteAvg, &IdentifyResult::pouetPartyName,
          &IdentifyResult::pouetPartyYear, &IdentifyResult::pouetPartyCompo, &IdentifyResult::pouetPartyPlace})
        Take(destination.*member, source.*member);
}

}  // namespace vsl::core

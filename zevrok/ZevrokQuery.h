#pragma once
// The tracker's queries: what the assistant's tracker tools and the console's ZEV command ask of the
// live session, each answered as one JSON object (members in byte order of their keys) or as the
// error object {"error": text}. The edit queries change the document only through the session, so
// undo, dirty marks and the edit-blocked rules are the session's; the job queries only start a kit
// job and answer at once. No query can trust a kit: only the user's click in the Control window does.
//
// A JSON type error raised while an argument is read leaves the query and goes to the caller.
//
// Threading: interface thread only, inside the frame that serves the call.

#include "zevrok/ZevrokCheck.h"
#include "zevrok/ZevrokMemoryState.h"
#include "zevrok/ZevrokSession.h"
#include "zevrok/ZevrokSnapshot.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::core {

// The played row that args name (bookmark, playedRow, frame, place, pos/row, in that order of
// precedence); -1 with *error on failure, -2 when args name no place and one is not required.
int ZevrokResolvePlace(const ZevrokSession& session, const nlohmann::json& args, std::string* error, bool required);
// The place object of a played row, or null outside the check's rows.
nlohmann::json ZevrokPlaceJson(const ZevrokCheck& check, int playedRow);

nlohmann::json ZevrokStatusJson(const ZevrokSnapshot& snapshot);
nlohmann::json ZevrokGridJson(ZevrokSession& session, const nlohmann::json& args);
nlohmann::json ZevrokKeysJson(ZevrokSession& session, const nlohmann::json& args);
nlohmann::json ZevrokTimelineJson(ZevrokSession& session, const nlohmann::json& args);

nlohmann::json ZevrokSetKeyJson(ZevrokSession& session, const nlohmann::json& args, bool remove);
nlohmann::json ZevrokSetKeysJson(ZevrokSession& session, const nlohmann::json& args);
nlohmann::json ZevrokEveryHitJson(ZevrokSession& session, const nlohmann::json& args);
nlohmann::json ZevrokClearTrackJson(ZevrokSession& session, const nlohmann::json& args);
nlohmann::json ZevrokEditJson(ZevrokSession& session, const std::string& action);

nlohmann::json ZevrokCheckJson(ZevrokSession& session, const nlohmann::json& args);
nlohmann::json ZevrokProofJson(ZevrokSession& session);
nlohmann::json ZevrokIssuesJson(ZevrokSession& session);
nlohmann::json ZevrokMusicJson(ZevrokSession& session, const nlohmann::json& args);
nlohmann::json ZevrokDiskMapJson(ZevrokSession& session, const nlohmann::json& args);
nlohmann::json ZevrokMemoryJson(const ZevrokMemoryState& state, const nlohmann::json& args);

nlohmann::json ZevrokPushJson(ZevrokSession& session);
nlohmann::json ZevrokInjectJson(ZevrokSession& session, const nlohmann::json& args);
nlohmann::json ZevrokWriteJson(ZevrokSession& session, const nlohmann::json& args);
// seek moves the frame history to an emulator frame and answers an empty text, or why it could not;
// an empty function means there is no frame history.
nlohmann::json ZevrokSeekJson(ZevrokSession& session, const nlohmann::json& args,
                              const std::function<std::string(uint64_t)>& seek);
nlohmann::json ZevrokBreakpointsJson(ZevrokSession& session, const nlohmann::json& args);
nlohmann::json ZevrokBookmarksJson(ZevrokSession& session, const nlohmann::json& args);

// Shared by the query files; not for other callers.
namespace zevrok_query {
nlohmann::json Err(const std::string& text);
std::string RowsUnknown(const ZevrokSession& session);
// The half-open window of played rows a listing covers; (0, 0) with *error on failure.
std::pair<int, int> RowWindow(ZevrokSession& session, const nlohmann::json& args, int defaultCount, int maxCount,
                              std::string* error);
std::string ToHex(uint32_t value);
std::string HashText(uint32_t value);
// The place label of a played row, with the song when the check lists more than one.
std::string PlaceLabel(const ZevrokCheck& check, int playedRow);
// A track value as the track's type shows it: fix as a real, colour as "#RRGGBBAA", else an integer.
nlohmann::json TypedValue(const std::string& typeName, uint32_t bits);
// The director cuts with their proofing, as the timeline and the proofs give them.
nlohmann::json CutProofsJson(ZevrokSession& session);
extern const char* const kNoDocument;
}  // namespace zevrok_query

}  // namespace vsl::core

// The tracker's key edit queries: one key, a list of keys as one undo step (all or nothing), every hit
// of a sample, a whole track, and undo, redo and save. Every edit goes through the session.

#include "zevrok/ZevrokQuery.h"

#include "zevrok/ZevrokText.h"

#include <atomic>

namespace vsl::core {

using json = nlohmann::json;
using namespace zevrok_query;

namespace {

// Turns JSON arguments into key edits on the session's open document and reports what changed as
// one JSON object. The single-key and list queries share one helper, which checks track, place and
// tick before it edits and reports failure as a non-empty text; the list query wraps it in a
// shared undo label and a checkpoint. Each query refuses first when no document is open, because
// the lines after that read the pack without a test. Where a save is offered it follows the edit,
// and a failed write replaces the answer with an error while the edit itself is not taken back.
std::atomic<uint64_t> g_zevrokBulkCounter{0};

size_t ZevrokTrackKeyCount(const ZevrokSession& session, const std::string& track)
{
    return session.Pack() ? session.Pack()->Keys(track).size() : 0;
}

// One key set or deleted with the label; the empty text on success, else why not.
std::string ZevrokEditKey(ZevrokSession& session, const json& args, bool remove, const std::string& label,
                          bool* changed, int* playedRow)
{
    *changed = false;
    const std::shared_ptr<ZevrokPack>& pack = session.Pack();
    const std::string track = args.value("track", std::string());
    // The track is looked up before the place, so a call that has both wrong hears about the
    // track.
    if (pack->FindTrack(track) == nullptr) return "no track \"" + track + "\" in the manifest";
    std::string message;
    const int row = ZevrokResolvePlace(session, args, &message, true);
    if (row < 0) return message;
    *playedRow = row;
    const int64_t tick = args.value("tick", int64_t(0));
    const int ticks = session.RowTicks(row);
    // Ticks count from 0, so a row of 6 ticks takes 0 to 5. The test is made on the 64-bit value,
    // before the casts to int below could wrap a huge number into range.
    if (tick < 0 || tick >= ticks)
        return "tick " + std::to_string(tick) + ": that row has " + std::to_string(ticks) + " ticks";
    if (remove) {
        *changed = session.DeleteKey(track, row, int(tick), label, &message);
        // Deleting where no key lies is no error: the text stays empty and only changed tells the
        // two outcomes apart.
        return message;
    }
    // The test must come before the const operator[] below, which may not be used with a missing
    // member.
    if (!args.contains("value")) return "value is required";
    const json& given = args["value"];
    double value = 0;
    uint32_t colour = 0;
    if (given.is_number()) {
        value = given.get<double>();
    } else if (given.is_string() && ZevrokParseColor(given.get<std::string>(), &colour)) {
        // A double holds any 32-bit integer exactly, so the packed colour loses no bits on its way
        // through value.
        value = double(colour);
    } else {
        return "value: a number, or a colour \"#RRGGBBAA\" / \"#RRGGBB\"";
    }
    std::string interp = args.value("interp", std::string());
    // Without an interp, a new value on an existing key keeps that key's interpolation; only a key
    // that is not there yet starts as "step". An empty interp text counts as none given.
    if (interp.empty()) {
        const ZevrokRow& place = session.Check().rows[size_t(row)];
        const ZevrokKeyInfo* stored = pack->FindKey(track, place.song, place.pos, place.row, place.pass, int(tick));
        interp = stored != nullptr ? stored->interp : std::string("step");
    }
    // An empty text means success to the callers, so a refusal that brings no message must be
    // given one here.
    if (!session.SetKey(track, row, value, interp, &message, label, int(tick)))
        return message.empty() ? std::string("the key was refused") : message;
    *changed = true;
    return {};
}

// "save": true after an edit; false with the answer replaced by the error when the write failed.
bool ZevrokSaveAfter(ZevrokSession& session, const json& args, const char* failure, json& answer)
{
    if (!args.value("save", false)) return true;
    std::string message;
    if (!session.Save(&message)) {
        answer = Err(failure + message);
        return false;
    }
    answer["saved"] = true;
    // Overwrites the dirty flag that the caller put into the answer before the save.
    answer["dirty"] = session.Pack()->dirty;
    return true;
}

}  // namespace

json ZevrokSetKeyJson(ZevrokSession& session, const json& args, bool remove)
{
    if (!session.Pack()) return Err(kNoDocument);
    if (const std::string reason = session.EditBlockedReason(); !reason.empty()) return Err(reason);
    bool changed = false;
    int row = -1;
    if (const std::string message = ZevrokEditKey(session, args, remove, std::string(), &changed, &row);
        !message.empty())
        return Err(message);
    const std::string track = args.value("track", std::string());
    json answer{{remove ? "deleted" : "set", changed},
                {"dirty", session.Pack()->dirty},
                {"keys", ZevrokTrackKeyCount(session, track)},
                {"playedRow", row},
                {"tick", args.value("tick", int64_t(0))}};
    // The result can be ignored because a failed save has already turned the answer into the error
    // object.
    ZevrokSaveAfter(session, args, "the key was changed but not saved: ", answer);
    return answer;
}

json ZevrokSetKeysJson(ZevrokSession& session, const json& args)
{
    // A copy of the pointer, not a reference, so the document stays alive until the whole list is
    // done and the checkpoint still belongs to it.
    const std::shared_ptr<ZevrokPack> pack = session.Pack();
    if (!pack) return Err(kNoDocument);
    if (const std::string reason = session.EditBlockedReason(); !reason.empty()) return Err(reason);
    const char* usage = "keys: a list of {track, place, value | delete}";
    if (!args.contains("keys") || !args["keys"].is_array() || args["keys"].empty()) return Err(usage);
    // Every key of this call gets the same label, and the counter gives the next call a different
    // one, so two lists are not taken for one step.
    const std::string label = "bulk-" + std::to_string(++g_zevrokBulkCounter);
    // The checkpoint holds the edit counter, not the undo depth: the depth stops growing at the undo
    // cap, the counter does not, so a long list near the cap still rolls back and counts right.
    const ZevrokPack::Checkpoint checkpoint = pack->MakeCheckpoint();
    int64_t set = 0, deleted = 0, notFound = 0;
    const json& list = args["keys"];
    for (size_t i = 0; i < list.size(); ++i) {
        std::string message;
        // Tested first because value() throws on anything but an object.
        if (!list[i].is_object()) {
            message = "not a {track, place, value | delete}";
        } else {
            try {
                const bool remove = list[i].value("delete", false);
                bool changed = false;
                int row = -1;
                message = ZevrokEditKey(session, list[i], remove, label, &changed, &row);
                // Counts one outcome per item: a set, a delete of an existing key and a delete of
                // a missing key give set 1, deleted 1 and notFound 1. A missing key does not fail
                // the list.
                if (message.empty()) ++(remove ? (changed ? deleted : notFound) : set);
            } catch (const json::exception& error) {
                // Caught here rather than left to the caller, so that a wrongly typed member in a
                // later item still reaches the rollback below.
                message = error.what();
            }
        }
        if (!message.empty()) {
            pack->Rollback(checkpoint);
            return Err("keys[" + std::to_string(i) + "]: " + message + " - nothing was changed");
        }
    }
    // Closes the step before the counts are taken and before any save.
    pack->EndUndoStep();
    json answer{{"deleted", deleted},
                {"dirty", pack->dirty},
                {"keys", pack->KeyCount()},
                {"set", set},
                {"undoSteps", pack->edits - checkpoint.edits}};
    if (notFound > 0) answer["notFound"] = notFound;
    ZevrokSaveAfter(session, args, "the keys were changed but not saved: ", answer);
    return answer;
}

json ZevrokEveryHitJson(ZevrokSession& session, const json& args)
{
    if (!session.Pack()) return Err(kNoDocument);
    std::string message;
    const int row = ZevrokResolvePlace(session, args, &message, true);
    if (row < 0) return Err(message);
    const std::string track = args.value("track", std::string());
    const int sample = int(args.value("sample", int64_t(0)));
    const int set = session.KeyEveryHit(track, sample, row, &message);
    // Failure is told by the text, not by the count, so a set of 0 can be a valid answer.
    if (!message.empty()) return Err(message);
    return json{{"dirty", session.Pack()->dirty},
                {"hits", session.HitRows(sample).size()},
                {"keys", ZevrokTrackKeyCount(session, track)},
                {"set", set}};
}

json ZevrokClearTrackJson(ZevrokSession& session, const json& args)
{
    if (!session.Pack()) return Err(kNoDocument);
    const std::string track = args.value("track", std::string());
    std::string message;
    const int cleared = session.ClearTrack(track, &message);
    // Only a negative count is a failure; clearing a track without keys answers 0.
    if (cleared < 0) return Err(message);
    json answer{
        {"cleared", cleared}, {"dirty", session.Pack()->dirty}, {"keys", session.Pack()->KeyCount()}, {"track", track}};
    ZevrokSaveAfter(session, args, "the track was cleared but not saved: ", answer);
    return answer;
}

json ZevrokEditJson(ZevrokSession& session, const std::string& action)
{
    if (!session.Pack()) return Err(kNoDocument);
    if (action != "undo" && action != "redo" && action != "save") return Err("action: undo, redo or save");
    json answer = json::object();
    if (action == "save") {
        std::string message;
        if (!session.Save(&message)) return Err("not saved: " + message);
        answer["saved"] = session.Pack()->path;
    } else {
        // Undo and redo change keys and so obey the edit block; save is not tested against it.
        if (const std::string reason = session.EditBlockedReason(); !reason.empty()) return Err(reason);
        const bool undo = action == "undo";
        if (undo ? !session.CanUndo() : !session.CanRedo()) return Err(undo ? "nothing to undo" : "nothing to redo");
        if (!(undo ? session.Undo() : session.Redo())) return Err(action + " failed");
        answer[undo ? "undone" : "redone"] = true;
    }
    // Read after the action, so the flags and the key count describe the document as it now
    // stands.
    answer["dirty"] = session.Pack()->dirty;
    answer["canUndo"] = session.CanUndo();
    answer["canRedo"] = session.CanRedo();
    answer["keys"] = session.Pack()->KeyCount();
    return answer;
}

}  // namespace vsl::core

// The breakpoint registry's JSON document: writing it and reading it back.

#include "core/debug/BreakpointRegistry.h"

#include <utility>

namespace vsl::core {

namespace {

// A key of the wrong JSON type ends the reading of a document.
struct WrongType {};

template <class T>
T Read(const nlohmann::json& object, const char* key, T fallback)
{
    const auto found = object.find(key);
    if (found == object.end()) return fallback;
    if constexpr (std::is_same_v<T, bool>) {
        if (!found->is_boolean()) throw WrongType{};
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!found->is_string()) throw WrongType{};
    } else if constexpr (std::is_unsigned_v<T>) {
        if (!found->is_number_unsigned()) throw WrongType{};
    } else {
        if (!found->is_number_integer()) throw WrongType{};
    }
    return found->get<T>();
}

}  // namespace

nlohmann::json BreakpointRegistry::ExportEntries() const
{
    nlohmann::json entries = nlohmann::json::array();
    for (const BreakpointEntry& e : m_entries) {
        nlohmann::json entry = {{"address", e.address}, {"type", e.type}, {"enabled", e.enabled}};
        if (e.IsPc()) {
            if (e.condEnabled) {
                entry["condEnabled"] = true;
                entry["condReg"] = e.condReg;
                entry["condOper"] = e.condOper;
                entry["condValue"] = e.condValue;
                entry["condMask"] = e.condMask;
            }
            if (e.ignoreCount > 0) entry["ignoreCount"] = e.ignoreCount;
        } else {
            entry["size"] = e.size;
            entry["source"] = e.source;
            if (e.valueEnabled) {
                entry["valueEnabled"] = true;
                entry["value"] = e.value;
            }
            if (!e.regName.empty()) entry["regName"] = e.regName;
            if (e.logOnly) {
                entry["logOnly"] = true;
                if (e.maxHits != 0) entry["maxHits"] = e.maxHits;
            }
        }
        if (e.oneShot) entry["oneShot"] = true;
        entries.push_back(std::move(entry));
    }
    nlohmann::json document = {{"version", 2}, {"entries", std::move(entries)}};
    if (m_exceptionMask != 0) document["exceptionMask"] = m_exceptionMask;
    if (m_beamVpos >= 0) {
        document["beamVpos"] = m_beamVpos;
        document["beamHpos"] = m_beamHpos;
    }
    if (m_diskBreak.access >= 0) {
        document["diskBreak"] = {{"access", m_diskBreak.access}, {"cyl", m_diskBreak.cyl},
                                 {"side", m_diskBreak.side},     {"sector", m_diskBreak.sector},
                                 {"addrLo", m_diskBreak.addrLo}, {"addrHi", m_diskBreak.addrHi}};
    }
    return document;
}

bool BreakpointRegistry::ImportEntries(const nlohmann::json& document)
{
    for (const BreakpointEntry& e : m_entries)
        if (e.enabled && Running()) IssueRemove(e);
    m_entries.clear();
    m_disabledKeys.clear();
    m_origins.clear();
    m_hitCounts.clear();
    m_lastHits.clear();
    m_lastHitKey.clear();
    m_selectedIndex = -1;
    if (!document.is_object()) return false;
    try {
        m_exceptionMask = Read<uint64_t>(document, "exceptionMask", 0);
        m_beamVpos = Read<int32_t>(document, "beamVpos", -1);
        m_beamHpos = Read<int32_t>(document, "beamHpos", -1);
        m_diskBreak = DiskBreak();
        if (const auto disk = document.find("diskBreak"); disk != document.end()) {
            if (!disk->is_object()) return false;
            m_diskBreak.access = Read<int32_t>(*disk, "access", -1);
            m_diskBreak.cyl = Read<int32_t>(*disk, "cyl", -1);
            m_diskBreak.side = Read<int32_t>(*disk, "side", -1);
            m_diskBreak.sector = Read<int32_t>(*disk, "sector", -1);
            m_diskBreak.addrLo = Read<uint32_t>(*disk, "addrLo", 0);
            m_diskBreak.addrHi = Read<uint32_t>(*disk, "addrHi", 0);
        }
        const auto list = document.find("entries");
        if (list != document.end() && list->is_array()) {
            for (const nlohmann::json& item : *list) {
                if (!item.is_object() || !item.contains("address")) continue;
                BreakpointEntry e;
                e.address = NormalizeAddress(Read<std::string>(item, "address", ""));
                e.type = Read<std::string>(item, "type", "PC");
                e.enabled = Read<bool>(item, "enabled", true);
                e.size = Read<int32_t>(item, "size", 2);
                if (e.size < 1) e.size = 2;
                e.source = Read<std::string>(item, "source", "CPU");
                if (e.source.empty()) e.source = "CPU";
                e.valueEnabled = Read<bool>(item, "valueEnabled", false);
                e.value = Read<uint32_t>(item, "value", 0);
                e.regName = Read<std::string>(item, "regName", "");
                e.logOnly = Read<bool>(item, "logOnly", false);
                e.maxHits = Read<uint32_t>(item, "maxHits", 0);
                e.condEnabled = Read<bool>(item, "condEnabled", false);
                e.condReg = Read<std::string>(item, "condReg", "D0");
                e.condOper = Read<std::string>(item, "condOper", "==");
                e.condValue = Read<uint32_t>(item, "condValue", 0);
                e.condMask = Read<uint32_t>(item, "condMask", 0xFFFFFFFF);
                e.ignoreCount = Read<int32_t>(item, "ignoreCount", 0);
                e.oneShot = Read<bool>(item, "oneShot", false);
                if (e.address.empty() || HasKey(e.address, e.type)) continue;
                if (!e.IsPc()) e.slot = AllocateWatchpointSlot();
                if (!e.enabled) m_disabledKeys.insert({e.address, e.type});
                m_entries.push_back(std::move(e));
            }
        }
    } catch (const WrongType&) {
        return false;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    ReinjectionToCore();
    m_wasRunning = Running();
    return true;
}

}  // namespace vsl::core

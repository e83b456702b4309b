#pragma once
// Finds the demoscene production a disk image holds: one search by name in the production
// database, then the best Amiga production of the answer goes into an IdentifyResult.
//
// The request is a GET with the query "q", bounded by 15 seconds and capped at kMaxAnswerBytes.
//
// Threading: keeps no state; runs on an identifier's worker.

#include "core/identify/IdentifyOnlineSettings.h"
#include "core/identify/IdentifyResult.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <string>

namespace vsl::core {

class ProductionSearch {
public:
    static constexpr long kTimeoutMs = 15000;
    static constexpr uint64_t kMaxAnswerBytes = 4 * 1024 * 1024;

    ProductionSearch(IdentifyOnlineSettings settings, const std::atomic<bool>* cancel);

    // Fills the production's fields (and pouetFound) when one is chosen; touches nothing otherwise.
    void Search(const std::string& query, IdentifyResult& result) const;

    // A member as text: texts as they are, integers in decimal, other numbers with six decimals,
    // "" for anything else or a missing member.
    static std::string FieldAsText(const nlohmann::json& object, const char* key);
    // Only the ASCII letters and digits, lower-cased.
    static std::string Normalised(const std::string& text);

private:
    IdentifyOnlineSettings m_settings;
    const std::atomic<bool>* m_cancel;
};

}  // namespace vsl::core

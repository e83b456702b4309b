#pragma once
// The annotation store's file as an independent reader sees it: address -> {comment, label, block};
// empty when there is no file.

#include "core/debug/MemoryAnnotations.h"
#include "tests/settings/TempFolder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>

namespace vsl::test {

inline std::map<uint32_t, core::Annotation> AnnotationFileEntries(const std::filesystem::path& path)
{
    std::map<uint32_t, core::Annotation> entries;
    if (!std::filesystem::exists(path)) return entries;
    for (const nlohmann::json& element : nlohmann::json::parse(ReadText(path))) {
        core::Annotation a;
        a.comment = element.value("comment", "");
        a.label = element.value("label", "");
        a.block = element.value("block", "");
        entries[element.at("address").get<uint32_t>()] = a;
    }
    return entries;
}

}  // namespace vsl::test

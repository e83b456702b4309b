#pragma once
// What the chipset register description files say about one register, and the register lists the
// chipset windows show. The files themselves are held by RegisterDescriptionDocument; these lookups take
// the parsed documents and never throw, whatever their shape: a member that is absent or of another JSON
// type than expected reads as its default.
//
//   custom register file    "%03X" offset from $DFF000 -> {name, rw, description, address, chipset,
//                            doc_name, is_color, is_address}
//   custom documentation    doc name -> Markdown
//   custom bit fields       register name or doc name -> {"variants": [{mode, fields}]} or {"fields": [...]}
//   CIA register file       six-digit address ("BFE001", "BFD000") -> {name, address, chip, rw,
//                            description, doc_name}
//   CIA documentation       doc name -> Markdown

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class ChipsetRegisterDescriptions {
public:
    static constexpr const char* kCustomRegistersPath = "assets/custom_registers.json";
    static constexpr const char* kCustomDocsPath = "assets/custom_registers_docs.json";
    static constexpr const char* kCustomBitfieldsPath = "assets/custom_registers_bitfields.json";
    static constexpr const char* kCiaRegistersPath = "assets/cia_registers.json";
    static constexpr const char* kCiaDocsPath = "assets/cia_registers_docs.json";

    // The texts and flags of one custom register's entry.
    struct CustomEntry {
        std::string name, rw, description, address, chipset, docName;
        bool isColor = false, isAddress = false;
    };
    // The texts of one CIA register's entry; `present` false when the file has no member of its key.
    struct CiaEntry {
        bool present = false;
        std::string name, address, chip, rw, description, docName;
    };
    // One bit field: bits lo..hi of the register's value.
    struct BitField {
        int hi = 0;
        int lo = 0;
        std::string name;
        std::string desc;
    };
    struct BitFieldVariant {
        std::string label;
        std::vector<BitField> fields;
    };

    // One row of the custom registers' list: the registers a user sees, pointer pairs as one 32-bit row.
    struct CustomSlot {
        std::string name;
        int offset = 0;
        int width = 16;
    };
    // One CIA register that has a row: its six-digit key and the byte of the 32-byte CIA snapshot
    // (CIA-A's sixteen bytes, then CIA-B's) that holds its value.
    struct CiaSlot {
        std::string key;
        int snapshotByte = 0;
    };

    // "%03X" of an address masked to $1FE: $DFF0A0 and $0A0 both give "0A0".
    static std::string CustomKey(uint32_t address);
    static CustomEntry LookupCustom(const nlohmann::json& registers, uint32_t address);
    static CiaEntry LookupCia(const nlohmann::json& registers, const std::string& key);
    // The Markdown of a documentation entry; none when the member is absent or not a string.
    static std::optional<std::string> LookupDoc(const nlohmann::json& docs, const std::string& docName);
    // The layout of register `name` (first) or of its documentation name; empty when neither has one.
    static std::vector<BitFieldVariant> ResolveBitFields(const nlohmann::json& bitfields, const std::string& name,
                                                         const std::string& docName);

    // The 201 custom registers the window lists, in list order.
    static const std::vector<CustomSlot>& CustomRegisterList();
    // The 30 CIA registers with rows (register 11 of each chip has none), CIA-A first.
    static const std::vector<CiaSlot>& CiaRegisterList();
};

}  // namespace vsl::core

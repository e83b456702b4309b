/*
 * Looks up Amiga custom-chip and CIA registers in JSON tables that the caller passes in, and
 * builds fixed lists of those registers with their positions. The lookups are tolerant: a missing
 * key or a member of the wrong type gives an empty result instead of an exception, because the
 * type is tested before a value is read. An entry's docName is the kind of key LookupDoc takes,
 * and ResolveBitFields falls back on it when the name has no entry.
 */
#include "core/debug/ChipsetRegisterDescriptions.h"

#include <cstdio>

namespace vsl::core {

namespace {

using nlohmann::json;

std::string StringMember(const json& object, const char* name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool BoolMember(const json& object, const char* name)
{
    const auto found = object.find(name);
    // Only a JSON boolean counts; 1 or "true" reads as false.
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

int IntMember(const json& object, const char* name)
{
    const auto found = object.find(name);
    if (found == object.end() || !found->is_number_integer()) return 0;
    // Read as 64 bits before the range test, so a huge number becomes 0 and is not first cut down
    // to one that looks valid.
    const auto value = found->get<int64_t>();
    return value < 0 || value > 63 ? 0 : static_cast<int>(value);
}

// A field list: an array of field objects, or an object whose members are taken in name order.
// Elements that are not objects are skipped.
std::vector<ChipsetRegisterDescriptions::BitField> ReadFields(const json& list)
{
    std::vector<ChipsetRegisterDescriptions::BitField> fields;
    if (!list.is_array() && !list.is_object()) return fields;
    for (const auto& element : list) {
        if (!element.is_object()) continue;
        ChipsetRegisterDescriptions::BitField field;
        field.hi = IntMember(element, "hi");
        field.lo = IntMember(element, "lo");
        // Either order is accepted: hi 8 with lo 15 becomes 15 down to 8. As a missing number
        // reads as 0, hi 3 alone covers bits 3 to 0.
        if (field.hi < field.lo) std::swap(field.hi, field.lo);
        field.name = StringMember(element, "name");
        field.desc = StringMember(element, "desc");
        fields.push_back(std::move(field));
    }
    return fields;
}

}  // namespace

std::string ChipsetRegisterDescriptions::CustomKey(uint32_t address)
{
    char key[8];
    // Bits 1 to 8 pick the register word, so $DFF180, $DFF181 and $180 all give "180", and $DFF004
    // gives "004". Table keys must have this form: three digits, with capitals.
    std::snprintf(key, sizeof key, "%03X", static_cast<unsigned>(address & 0x1FEu));
    return key;
}

ChipsetRegisterDescriptions::CustomEntry ChipsetRegisterDescriptions::LookupCustom(const json& registers,
                                                                                   uint32_t address)
{
    CustomEntry entry;
    if (!registers.is_object()) return entry;
    // A failed lookup returns the default entry; an object that lacks some members leaves just
    // those empty or false.
    const auto found = registers.find(CustomKey(address));
    if (found == registers.end() || !found->is_object()) return entry;
    const json& object = *found;
    entry.name = StringMember(object, "name");
    entry.rw = StringMember(object, "rw");
    entry.description = StringMember(object, "description");
    entry.address = StringMember(object, "address");
    entry.chipset = StringMember(object, "chipset");
    entry.docName = StringMember(object, "doc_name");
    entry.isColor = BoolMember(object, "is_color");
    entry.isAddress = BoolMember(object, "is_address");
    return entry;
}

ChipsetRegisterDescriptions::CiaEntry ChipsetRegisterDescriptions::LookupCia(const json& registers,
                                                                             const std::string& key)
{
    CiaEntry entry;
    if (!registers.is_object()) return entry;
    // The key is matched exactly, without the masking CustomKey does, so "bfe001" does not find
    // "BFE001".
    const auto found = registers.find(key);
    if (found == registers.end()) return entry;
    // Set before the object test: a key whose value is not an object counts as present but has no
    // texts.
    entry.present = true;
    if (!found->is_object()) return entry;
    const json& object = *found;
    entry.name = StringMember(object, "name");
    entry.address = StringMember(object, "address");
    entry.chip = StringMember(object, "chip");
    entry.rw = StringMember(object, "rw");
    entry.description = StringMember(object, "description");
    entry.docName = StringMember(object, "doc_name");
    return entry;
}

std::optional<std::string> ChipsetRegisterDescriptions::LookupDoc(const json& docs, const std::string& docName)
{
    // No value means that no text was found; a stored empty string comes back as an empty string.
    if (!docs.is_object() || docName.empty()) return std::nullopt;
    const auto found = docs.find(docName);
    if (found == docs.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::vector<ChipsetRegisterDescriptions::BitFieldVariant>
ChipsetRegisterDescriptions::ResolveBitFields(const json& bitfields, const std::string& name,
                                              const std::string& docName)
{
    std::vector<BitFieldVariant> variants;
    if (!bitfields.is_object()) return variants;
    // The end iterator stands for "not found yet", so an empty name goes straight to docName.
    // docName is tried only when name has no entry; an entry under name that is not an object ends
    // the search with no variants.
    auto definition = bitfields.end();
    if (!name.empty()) definition = bitfields.find(name);
    if (definition == bitfields.end() && !docName.empty()) definition = bitfields.find(docName);
    if (definition == bitfields.end() || !definition->is_object()) return variants;

    const auto variantList = definition->find("variants");
    // A "variants" array wins over "fields", even when it is empty.
    if (variantList != definition->end() && variantList->is_array()) {
        for (const auto& element : *variantList) {
            if (!element.is_object()) continue;
            BitFieldVariant variant;
            variant.label = StringMember(element, "mode");
            if (const auto fields = element.find("fields"); fields != element.end())
                variant.fields = ReadFields(*fields);
            // A variant without fields is kept, with its label and an empty list.
            variants.push_back(std::move(variant));
        }
        return variants;
    }
    // A register with one layout becomes a single variant with an empty label. Only an array is
    // accepted here, while a variant's fields may be an object too.
    const auto fields = definition->find("fields");
    if (fields != definition->end() && fields->is_array())
        variants.push_back(BitFieldVariant{std::string(), ReadFields(*fields)});
    return variants;
}

const std::vector<ChipsetRegisterDescriptions::CustomSlot>& ChipsetRegisterDescriptions::CustomRegisterList()
{
    // Built once, on the first call, which the language makes thread-safe; later calls return the
    // same list. Slots are added in ascending offset, with gaps where no register is listed.
    static const std::vector<CustomSlot> list = [] {
        std::vector<CustomSlot> slots;
        const auto add = [&slots](std::string name, int offset, int width = 16) {
            slots.push_back(CustomSlot{std::move(name), offset, width});
        };
        // "AUD" 2 "PER" -> AUD2PER; colours take two digits (COLOR07).
        const auto named = [](const char* prefix, int n, const char* suffix, bool twoDigits = false) {
            std::string number = std::to_string(n);
            if (twoDigits && number.size() < 2) number.insert(0, "0");
            return prefix + number + suffix;
        };
        add("BLTDDAT", 0x000);
        add("DMACONR", 0x002);
        // A 32-bit slot covers two register words, here 004 and 006, so the next offset is 008.
        // The pointers below work alike: DSKPT takes 020 and 022.
        add("VPOS32", 0x004, 32);
        add("DSKDATR", 0x008);
        add("JOY0DAT", 0x00A);
        add("JOY1DAT", 0x00C);
        add("CLXDAT", 0x00E);
        add("ADKCONR", 0x010);
        add("POT0DAT", 0x012);
        add("POT1DAT", 0x014);
        add("POTINP", 0x016);
        add("SERDATR", 0x018);
        add("DSKBYTR", 0x01A);
        add("INTENAR", 0x01C);
        add("INTREQR", 0x01E);
        add("DSKPT", 0x020, 32);
        add("DSKLEN", 0x024);
        add("DSKDAT", 0x026);
        add("REFPTR", 0x028);
        add("VPOSW", 0x02A);
        add("VHPOSW", 0x02C);
        add("COPCON", 0x02E);
        add("SERDAT", 0x030);
        add("SERPER", 0x032);
        add("POTGO", 0x034);
        add("JOYTEST", 0x036);
        add("STREQU", 0x038);
        add("STRVBL", 0x03A);
        add("STRHOR", 0x03C);
        add("STRLONG", 0x03E);
        add("BLTCON0", 0x040);
        add("BLTCON1", 0x042);
        add("BLTAFWM", 0x044);
        add("BLTALWM", 0x046);
        add("BLTCPT", 0x048, 32);
        add("BLTBPT", 0x04C, 32);
        add("BLTAPT", 0x050, 32);
        add("BLTDPT", 0x054, 32);
        add("BLTSIZE", 0x058);
        add("BLTCON0L", 0x05A);
        add("BLTSIZV", 0x05C);
        add("BLTSIZH", 0x05E);
        add("BLTCMOD", 0x060);
        add("BLTBMOD", 0x062);
        add("BLTAMOD", 0x064);
        add("BLTDMOD", 0x066);
        add("BLTCDAT", 0x070);
        add("BLTBDAT", 0x072);
        add("BLTADAT", 0x074);
        add("DENISEID", 0x07C);
        add("DSKSYNC", 0x07E);
        add("COP1LC", 0x080, 32);
        add("COP2LC", 0x084, 32);
        add("COPJMP1", 0x088);
        add("COPJMP2", 0x08A);
        add("COPINS", 0x08C);
        add("DIWSTRT", 0x08E);
        add("DIWSTOP", 0x090);
        add("DDFSTRT", 0x092);
        add("DDFSTOP", 0x094);
        add("DMACON", 0x096);
        add("CLXCON", 0x098);
        add("INTENA", 0x09A);
        add("INTREQ", 0x09C);
        add("ADKCON", 0x09E);
        // Audio channels lie 16 bytes apart: AUD2PER is at 0A6 + 32 = 0C6, counting the 32 in
        // decimal.
        for (int n = 0; n < 4; ++n) {
            add(named("AUD", n, "LC"), 0x0A0 + 16 * n, 32);
            add(named("AUD", n, "LEN"), 0x0A4 + 16 * n);
            add(named("AUD", n, "PER"), 0x0A6 + 16 * n);
            add(named("AUD", n, "VOL"), 0x0A8 + 16 * n);
            add(named("AUD", n, "DAT"), 0x0AA + 16 * n);
        }
        // Bitplanes count from 1, hence n - 1: BPL3PT is at 0E0 + 8 = 0E8.
        for (int n = 1; n <= 8; ++n) add(named("BPL", n, "PT"), 0x0E0 + 4 * (n - 1), 32);
        add("BPLCON0", 0x100);
        add("BPLCON1", 0x102);
        add("BPLCON2", 0x104);
        add("BPLCON3", 0x106);
        add("BPL1MOD", 0x108);
        add("BPL2MOD", 0x10A);
        add("BPLCON4", 0x10C);
        add("CLXCON2", 0x10E);
        for (int n = 1; n <= 8; ++n) add(named("BPL", n, "DAT"), 0x110 + 2 * (n - 1));
        for (int n = 0; n < 8; ++n) add(named("SPR", n, "PT"), 0x120 + 4 * n, 32);
        // Four words per sprite make a stride of 8: SPR3CTL is 24 bytes past 142, at 15A.
        for (int n = 0; n < 8; ++n) {
            add(named("SPR", n, "POS"), 0x140 + 8 * n);
            add(named("SPR", n, "CTL"), 0x142 + 8 * n);
            add(named("SPR", n, "DATA"), 0x144 + 8 * n);
            add(named("SPR", n, "DATB"), 0x146 + 8 * n);
        }
        // One word per colour: COLOR07 is 14 bytes past 180, at 18E, and COLOR31 ends the range at
        // 1BE.
        for (int n = 0; n < 32; ++n) add(named("COLOR", n, "", true), 0x180 + 2 * n);
        add("HTOTAL", 0x1C0);
        add("HSSTOP", 0x1C2);
        add("HBSTRT", 0x1C4);
        add("HBSTOP", 0x1C6);
        add("VTOTAL", 0x1C8);
        add("VSSTOP", 0x1CA);
        add("VBSTRT", 0x1CC);
        add("VBSTOP", 0x1CE);
        add("SPRHSTRT", 0x1D0);
        add("SPRHSTOP", 0x1D2);
        add("BPLHSTRT", 0x1D4);
        add("BPLHSTOP", 0x1D6);
        add("HHPOSW", 0x1D8);
        add("HHPOSR", 0x1DA);
        add("BEAMCON0", 0x1DC);
        add("HSSTRT", 0x1DE);
        add("VSSTRT", 0x1E0);
        add("HCENTER", 0x1E2);
        add("DIWHIGH", 0x1E4);
        add("FMODE", 0x1FC);
        return slots;
    }();
    return list;
}

const std::vector<ChipsetRegisterDescriptions::CiaSlot>& ChipsetRegisterDescriptions::CiaRegisterList()
{
    static const std::vector<CiaSlot> list = [] {
        std::vector<CiaSlot> slots;
        for (int chip = 0; chip < 2; ++chip) {
            // Registers are 256 bytes apart, on odd addresses for the first chip and even ones for
            // the second: register 5 gives BFE501 and BFD500.
            const unsigned base = chip == 0 ? 0xBFE001u : 0xBFD000u;
            for (int reg = 0; reg < 16; ++reg) {
                // Register 11 is unused in the Amiga's CIA chips, which leaves 15 slots for each.
                if (reg == 11) continue;
                // The snapshot packs registers 12 and 13 into bytes 11 and 12; byte 13 is not shown.
                const int byte = reg <= 10 ? reg : (reg <= 13 ? reg - 1 : reg);
                char key[8];
                std::snprintf(key, sizeof key, "%06X", base + static_cast<unsigned>(reg) * 0x100u);
                // The index runs over both chips, 16 bytes each: register 12 of the second chip is
                // BFDC00 at 16 + 11 = 27.
                slots.push_back(CiaSlot{key, chip * 16 + byte});
            }
        }
        return slots;
    }();
    return list;
}

}  // namespace vsl::core

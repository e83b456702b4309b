// Memory locks without a machine: byte patterns and anchors resolved against made-up memory, the lock
// store's operations with what they count and save, the protection list, patches written and put
// back, the file's entries key by key, refused files, and the allocation lists read from a made-up
// ExecBase.

#include "core/debug/MemoryLocks.h"
#include "core/debug/AnchorResolver.h"
#include "core/debug/MemoryAllocationStats.h"

#include "../disk/TestImages.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace vsl::core;
namespace fs = std::filesystem;
using vsl::test::ReadText;

// 256 bytes of RAM at $1000 and 16 bytes of ROM at $F80000.
struct LockMemory {
    // Zero-filled, so a searched pattern turns up only where a test has put it; the ROM's $EE fill
    // keeps the two regions apart.
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x100, 0);
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x10, 0xEE);
    ArMemoryAccess access;
    LockMemory()
    {
        // The regions hold pointers into the two vectors, so neither may be resized afterwards,
        // and a copied LockMemory would still read and write the first one's buffers. The last
        // field decides whether a region can be written: the patch over ROM later in these tests
        // is refused because of it.
        access.SetBufferRegions({{ram.data(), 0x1000, uint32_t(ram.size()), "chip memory", true},
                                 {rom.data(), 0xF80000, uint32_t(rom.size()), "ROM", false}});
    }
    void Put(uint32_t address, std::vector<uint8_t> bytes)
    {
        // The address becomes an index by taking off $1000, with no bounds check, so the bytes
        // must lie within $1000-$10FF. Two bytes at $10FE fill exactly the end of the buffer.
        std::copy(bytes.begin(), bytes.end(), ram.begin() + (address - 0x1000));
    }
};

// Turns a pattern literal into a BytePattern for the tests. Text that does not parse makes value()
// throw, so a mistyped literal ends the test instead of being searched for as an empty pattern.
BytePattern Pattern(const std::string& text)
{
    std::string error;
    return BytePattern::Parse(text, error).value();
}

TEST(BytePattern, TextsParseToBytesAndWildcardsAndBadTextsSayWhy)
{
    const struct {
        const char* text;
        const char* written;  // empty: refused
        const char* error;
    } cases[] = {
        {"4EB9 ?? ?? ?? ?? 6600", "4E B9 ?? ?? ?? ?? 66 00", ""},
        {"4eb9????????6600", "4E B9 ?? ?? ?? ?? 66 00", ""},
        {"4 E\tB9 ???", "4E B9 ?? ??", ""},
        {"? ?", "?? ??", ""},
        {"4EB", "", "pattern ends on a half byte"},
        {"4E,B9", "", "unexpected ',' in pattern"},
        {"4?", "", "unexpected '?' in pattern"},
        {"0x4E", "", "unexpected 'x' in pattern"},
        {"$4E", "", "unexpected '$' in pattern"},
        {"   ", "", "pattern is empty"},
        {"", "", "pattern is empty"},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<BytePattern> pattern = BytePattern::Parse(c.text, error);
        // The first character of an empty string is its terminator, so the comparison with 0 asks
        // whether the row expects a pattern at all.
        EXPECT_EQ(pattern.has_value(), *c.written != 0) << c.text;
        if (pattern) {
            EXPECT_EQ(pattern->ToString(), c.written) << c.text;
            // ToString writes one fixed form whatever the spacing and case of the input, and
            // parsing that form must give an equal pattern; lock files rely on this when they
            // store patterns as text.
            EXPECT_EQ(BytePattern::Parse(pattern->ToString(), error), pattern) << c.text;
        } else {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
}

TEST(AnchorResolver, AnchorsFindTheirAddressOrSayWhyNot)
{
    LockMemory m;
    m.Put(0x1040, {0x53, 0x39, 0x00, 0x00, 0x12, 0x34, 0x4E, 0x75});  // SUBQ.B #1,$00001234; RTS
    // CA FE CA starts at $1080 and again at $1082, sharing the byte at $1082, so a search that
    // skipped past its first match would wrongly find it unique.
    m.Put(0x1080, {0xCA, 0xFE, 0xCA, 0xFE, 0xCA});
    // These are the last two bytes of RAM: a match may reach the very end of a region.
    m.Put(0x10FE, {0x80, 0x00});
    // One segment of $40 bytes from $1000, so its valid offsets run from 0 to $3F.
    const std::vector<AmigaSegment> segments = {{0x1000, 0x40}};
    const auto anchor = [](AnchorKind kind) {
        Anchor a;
        a.kind = kind;
        return a;
    };
    struct Case {
        const char* name;
        Anchor anchor;
        std::vector<AmigaSegment> segments;
        std::string verify;
        ResolveState state;
        uint32_t address;
        std::string message;
    };
    std::vector<Case> cases;
    // The anchors below are changed step by step between cases. Each push_back stores a copy, so a
    // later change does not reach the cases already listed, but a field not set again carries over
    // into the next case.
    Anchor a = anchor(AnchorKind::Absolute);
    // This address lies in neither region. An absolute anchor resolves without reading memory;
    // only guard bytes make it read, which is why the same anchor fails in the next case.
    a.addr = 0x00C00000;
    cases.push_back({"absolute", a, {}, "", ResolveState::Resolved, 0xC00000, ""});
    cases.push_back({"absolute, guard unreadable",
                     a,
                     {},
                     "00",
                     ResolveState::VerifyMismatch,
                     0xC00000,
                     "cannot read the 1 verify byte(s) at $00C00000"});
    // The mismatch message shows the guard with its wildcards beside the bytes really found. The
    // address is still reported, although the state says that it must not be used.
    a.addr = 0x1040;
    cases.push_back({"absolute, guard differs",
                     a,
                     {},
                     "53 38 ??",
                     ResolveState::VerifyMismatch,
                     0x1040,
                     "expected [53 38 ??] at $00001040, found [53 39 00]"});
    cases.push_back({"absolute, guard holds", a, {}, "53 ?? 00", ResolveState::Resolved, 0x1040, ""});
    Anchor s = anchor(AnchorKind::Seglist);
    s.seg = 0;
    // The last offset inside the segment: $1000 + $3F = $103F. An offset equal to the segment's
    // size is already past its end.
    s.offset = 0x3F;
    cases.push_back({"segment", s, segments, "", ResolveState::Resolved, 0x103F, ""});
    s.offset = 0x40;
    cases.push_back({"segment, offset at its end", s, segments, "", ResolveState::NotFound, 0,
                     "offset $40 is past the end of segment 0 ($40)"});
    // Segments count from 0, so index 1 of a single segment does not exist. The offset is still
    // the bad $40 from the case before, and the message shows that the index is checked first.
    s.seg = 1;
    cases.push_back({"segment 1 of 1", s, segments, "", ResolveState::NotFound, 0, "segment 1 of 1 does not exist"});
    cases.push_back(
        {"no process", s, {}, "", ResolveState::NotFound, 0, "no AmigaDOS process running (seglist unavailable)"});
    Anchor g = anchor(AnchorKind::Signature);
    g.pattern = Pattern("5339 ?? ?? 12 34 4E75");
    // The pattern matches at $1040 and the offset of -2 gives $103E. The bytes at $103E are zero,
    // so the guard 53 39 could not hold at the resolved address; it does hold at the start of the
    // match.
    g.targetOffset = -2;
    cases.push_back({"signature", g, {}, "53 39", ResolveState::Resolved, 0x103E, ""});
    g.pattern = Pattern("CA FE CA");
    cases.push_back({"overlapping twice",
                     g,
                     {},
                     "",
                     ResolveState::Ambiguous,
                     0,
                     "pattern matches at $00001080 and $00001082 (at least) - lengthen it"});
    // Seventeen bytes against sixteen of ROM: a match may not run past the end of its region, even
    // when the bytes up to there agree.
    g.pattern = Pattern("EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE");
    cases.push_back({"longer than the ROM", g, {}, "", ResolveState::NotFound, 0, "pattern not found in memory"});
    // An empty pattern is reported as an invalid anchor, not as one that matches everywhere or
    // nowhere.
    g.pattern = {};
    cases.push_back({"no pattern", g, {}, "", ResolveState::Invalid, 0, "anchor has no pattern"});
    Anchor o = anchor(AnchorKind::Operand);
    o.pattern = Pattern("5339 ?? ?? ?? ??");
    // The operand's position counts from the start of the pattern. The four bytes at $1042 are 00
    // 00 12 34, read with the high byte first, and their value $1234 is the result, not the place
    // they were read from.
    o.operandAt = 2;
    o.operandSize = 4;
    cases.push_back({"operand", o, {}, "", ResolveState::Resolved, 0x1234, ""});
    o.operandSize = 3;
    cases.push_back({"operand of 3", o, {}, "", ResolveState::Invalid, 0, "operand size must be 2 or 4"});
    o.operandSize = 4;
    // Position 3 plus 4 bytes ends at 7, one past the 6 bytes of the pattern.
    o.operandAt = 3;
    cases.push_back({"operand outside", o, {}, "", ResolveState::Invalid, 0, "operand lies outside the pattern"});
    // The 68000 sign-extends a short absolute address, so the word $8000 stands for $FFFF8000 and
    // not for $00008000.
    o.pattern = Pattern("80 00");
    o.operandAt = 0;
    o.operandSize = 2;
    cases.push_back({"word operand sign-extended", o, {}, "", ResolveState::Resolved, 0xFFFF8000, ""});
    for (const Case& c : cases) {
        // A case without a guard needs a default BytePattern, because Pattern("") would throw:
        // empty text does not parse.
        const ResolveResult result = AnchorResolver::Resolve(c.anchor, m.access, c.segments,
                                                             c.verify.empty() ? BytePattern() : Pattern(c.verify));
        EXPECT_EQ(result.state, c.state) << c.name << ": " << result.message;
        EXPECT_EQ(result.address, c.address) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
    }
    // A lone wildcard matches at each byte of both regions, odd addresses and last bytes included:
    // 256 + 16 = 272 matches, below the 1000 passed in.
    EXPECT_EQ(AnchorResolver::FindPattern(Pattern("??"), m.access, 1000).size(), 0x100u + 0x10u - 2u + 2u);

    Anchor d = anchor(AnchorKind::Signature);
    d.pattern = Pattern("4E 75");
    d.targetOffset = -2;
    // The offset is written with its sign, and a question mark takes the place of an address that
    // is not known.
    EXPECT_EQ(d.Describe(std::nullopt), "sig [4E 75] -2 -> ?");
    d.targetOffset = 2;
    EXPECT_EQ(d.Describe(0x1000), "sig [4E 75] +2 -> $00001000");
    // An absolute anchor describes itself by its own address, here the default 0; the 5 passed in
    // does not appear.
    EXPECT_EQ(anchor(AnchorKind::Absolute).Describe(5), "$00000000");
}

// Builds a set lock on a fixed address; the anchor keeps its default kind, absolute. The id stays
// empty, so Add hands one out, and the lock starts switched off.
LockEntry SetLock(uint32_t address, uint8_t size, uint32_t value)
{
    LockEntry entry;
    entry.mode = LockMode::Set;
    entry.anchor.addr = address;
    entry.size = size;
    entry.value = value;
    return entry;
}

// One store is carried through the whole test, so later steps depend on which locks the earlier
// ones switched on, resolved or removed. Deleting the file before a step makes a save visible: the
// file is back only if the store wrote it.
TEST(MemoryLocks, OperationsCountSaveAndProtectAsTheyShould)
{
    vsl::test::TempDir dir;
    const fs::path file = dir.Path() / "memory_locks.json";
    MemoryLocks locks(file.string());
    LockMemory m;
    const LockContext context{&m.access, {}};
    // A context without memory access stands for an emulator that is not running.
    const LockContext noMachine{};

    // A new entry is a block lock by default. With a length of 16 it covers $1000-$100F.
    LockEntry block;
    block.anchor.addr = 0x1000;
    block.len = 16;
    EXPECT_EQ(locks.Add(block), "L001");
    EXPECT_EQ(locks.Add(SetLock(0x1020, 2, 0x1234)), "L002");
    LockEntry named = SetLock(0x1030, 3, 7);
    named.id = "L001";  // taken: a fresh one
    EXPECT_EQ(locks.Add(named), "L003");
    // An id that is still free is kept as given; only an empty or taken one is replaced.
    named.id = "mine";
    EXPECT_EQ(locks.Add(named), "mine");
    // The count starts at 1 and the four additions raise it to 5.
    EXPECT_EQ(locks.ChangeCount(), 5u);

    std::string error;
    // Switching on without a machine changes nothing.
    fs::remove(file);
    // A refused switch neither writes the file nor raises the count, so whoever watches the count
    // is not told of a change that did not happen.
    EXPECT_FALSE(locks.SetEnabled("L001", true, noMachine, error));
    EXPECT_EQ(error, "memory is not available (is the emulator running?)");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(locks.ChangeCount(), 5u);
    // Adding a lock does not resolve it. Until it has an address it protects nothing and covers no
    // byte.
    EXPECT_TRUE(locks.BuildProtections().empty()) << "nothing is resolved yet";
    EXPECT_EQ(locks.FindCovering(0x1000), nullptr);

    // Switching on is what resolves these locks. "mine" is left out on purpose: it stays without
    // an address, which matters when locks are removed by address below.
    for (const char* id : {"L001", "L002", "L003"}) EXPECT_TRUE(locks.SetEnabled(id, true, context, error)) << error;
    EXPECT_TRUE(fs::exists(file));
    const uint64_t count = locks.ChangeCount();
    fs::remove(file);
    EXPECT_TRUE(locks.SetEnabled("L001", true, context, error)) << "already on";
    EXPECT_EQ(locks.ChangeCount(), count);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(locks.SetEnabled("nope", true, context, error));
    EXPECT_EQ(error, "no entry 'nope'");

    // Only locks that are on and resolved appear. A block lock gives its whole length and forces
    // nothing; a set lock also gives its size and the value to hold. L003 has a size of 3, which
    // is handed on as a single byte, while Span and FindCovering still count all three.
    const std::vector<LockProtection> expected = {
        {0x1000, 16, false, 1, 0}, {0x1020, 2, true, 2, 0x1234}, {0x1030, 1, true, 1, 7}};
    EXPECT_EQ(locks.BuildProtections(), expected);
    EXPECT_EQ(locks.Find("L003")->Span(), 3u);
    // $100F is the last of the 16 bytes and $1010 the first one beyond them, so the end of the
    // range is exclusive.
    EXPECT_EQ(locks.FindCovering(0x100F)->id, "L001");
    EXPECT_EQ(locks.FindCovering(0x1010), nullptr);
    EXPECT_EQ(locks.FindCovering(0x0FFF), nullptr);
    EXPECT_EQ(locks.FindCovering(0x1032)->id, "L003");

    // A value must fit the size given with it, not the size the lock had before. The last row
    // fills all 32 bits and must pass, so the range check for 4 bytes may not reject anything.
    const struct {
        const char* id;
        uint32_t value;
        int size;
        const char* error;
    } values[] = {
        {"L002", 0x100, 1, "$100 does not fit in 8 bits"},
        {"L002", 0x10000, 2, "$10000 does not fit in 16 bits"},
        {"L002", 5, 3, "size must be 1, 2 or 4 bytes"},
        {"L001", 5, 1, "lock L001 is a block lock - only a set lock forces a value"},
        {"zz", 5, 1, "no lock with id zz"},
        {"L002", 0xFFFFFFFF, 4, ""},
    };
    for (const auto& v : values) {
        // A call that succeeds is expected to leave the text empty, so the message of the row
        // before must be gone first.
        error.clear();
        EXPECT_EQ(locks.SetValue(v.id, v.value, v.size, error), *v.error == 0) << v.id << " " << v.value;
        EXPECT_EQ(error, v.error);
    }
    EXPECT_EQ(locks.Find("L002")->value, 0xFFFFFFFFu);
    EXPECT_EQ(locks.Find("L002")->size, 4);

    // Removing by address takes every lock that covers it, whole; switched-off locks stay resolved.
    EXPECT_TRUE(locks.SetEnabled("L003", false, context, error));
    // Only L003 goes, although "mine" has the same address and size: it was never switched on, so
    // it has no resolved address to compare with. That is why it can still be removed by its id
    // below.
    EXPECT_EQ(locks.RemoveCovering(0x1031), 1);
    EXPECT_EQ(locks.RemoveCovering(0x1031), 0);
    EXPECT_FALSE(locks.Remove("L003"));
    EXPECT_TRUE(locks.Remove("mine"));
    EXPECT_EQ(locks.Entries().size(), 2u);

    // Ids step over those in use; the thousandth is L1000.
    MemoryLocks ids((dir.Path() / "ids.json").string());
    LockEntry e;
    e.id = "L001";
    ids.Add(e);
    e.id = "L002";
    ids.Add(e);
    // MakeId moves on with each call even when the id is never used. After L003 the loop's 996
    // calls take L004 to L999, and the next id grows to four digits instead of starting over.
    EXPECT_EQ(ids.MakeId(), "L003");
    for (int i = 4; i < 1000; ++i) ids.MakeId();
    EXPECT_EQ(ids.MakeId(), "L1000");

    const uint64_t before = locks.ChangeCount();
    MemoryLocks empty((dir.Path() / "empty.json").string());
    // Clearing an empty store changes nothing, so no file appears and the count stays at its
    // starting value.
    empty.Clear();
    EXPECT_FALSE(fs::exists(dir.Path() / "empty.json"));
    EXPECT_EQ(empty.ChangeCount(), 1u);
    locks.Clear();
    // Clearing counts as one change, however many locks it drops.
    EXPECT_EQ(locks.ChangeCount(), before + 1);
    EXPECT_EQ(ReadText(file), "[]");
}

// The locks stay in one store on one piece of made-up memory, so a ResolveAll near the end goes
// over the earlier patch and signature locks as well.
TEST(MemoryLocks, PatchesAreWrittenAndPutBackAndResolutionFollowsTheMachine)
{
    vsl::test::TempDir dir;
    MemoryLocks locks((dir.Path() / "locks.json").string());
    LockMemory m;
    m.Put(0x1040, {0x4E, 0x71, 0x4E, 0x71});
    const LockContext context{&m.access, {}};
    std::string error;

    LockEntry patch;
    patch.mode = LockMode::Patch;
    patch.anchor.kind = AnchorKind::Signature;
    patch.anchor.pattern = Pattern("4E 71 4E 71");
    // The patch is shorter than the pattern that finds it: only the first two of the four matched
    // bytes are replaced, and only those two are kept as the original.
    patch.bytes = {0x4E, 0x75};
    const std::string id = locks.Add(patch);
    ASSERT_TRUE(locks.SetEnabled(id, true, context, error)) << error;
    EXPECT_EQ(m.ram[0x40], 0x4E);
    // Both versions of the code begin with $4E, so the second byte is the one that shows whether
    // the patch is in place.
    EXPECT_EQ(m.ram[0x41], 0x75);
    EXPECT_EQ(locks.Find(id)->original, (std::vector<uint8_t>{0x4E, 0x71}));
    EXPECT_TRUE(locks.BuildProtections().empty()) << "a patch acts by its write only";
    // Without a machine it cannot be put back, and stays on and applied.
    EXPECT_FALSE(locks.SetEnabled(id, false, LockContext{}, error));
    EXPECT_EQ(error, "memory is not available");
    EXPECT_TRUE(locks.Find(id)->enabled);
    EXPECT_TRUE(locks.Find(id)->applied);
    // With the patch in place memory reads 4E 75 4E 71 and the signature no longer matches.
    // Putting the original back therefore has to use the address found earlier; a new search would
    // find nothing.
    ASSERT_TRUE(locks.SetEnabled(id, false, context, error)) << error;
    EXPECT_EQ(m.ram[0x41], 0x71);
    EXPECT_FALSE(locks.Find(id)->applied);

    // A patch over ROM is refused by the memory and leaves it off with memory unchanged.
    LockEntry rom = patch;
    // A default anchor replaces the copied signature, so that the patch goes to a fixed ROM
    // address. The address itself resolves and only the write fails.
    rom.anchor = Anchor();
    rom.anchor.addr = 0xF80004;
    const std::string romId = locks.Add(rom);
    const std::vector<uint8_t> romBefore = m.rom;
    EXPECT_FALSE(locks.SetEnabled(romId, true, context, error));
    EXPECT_EQ(error, "WRITE PROTECTED (ROM) AT 00F80004");
    EXPECT_FALSE(locks.Find(romId)->enabled);
    EXPECT_EQ(m.rom, romBefore);

    // A signature that is gone: the lock stays off, unresolved, and the store says why.
    LockEntry missing;
    missing.anchor.kind = AnchorKind::Signature;
    missing.anchor.pattern = Pattern("12 34 56 78 9A");
    const std::string missingId = locks.Add(missing);
    EXPECT_FALSE(locks.SetEnabled(missingId, true, context, error));
    // The resolver's own message appears in brackets behind the store's short reason.
    EXPECT_EQ(error, "not found (pattern not found in memory)");
    EXPECT_EQ(locks.Find(missingId)->state, ResolveState::NotFound);
    EXPECT_FALSE(locks.Find(missingId)->resolved);

    // The program moves: ResolveAll follows, and switches off what it no longer finds.
    LockEntry follow;
    follow.anchor.kind = AnchorKind::Signature;
    follow.anchor.pattern = Pattern("AB CD EF");
    m.Put(0x1080, {0xAB, 0xCD, 0xEF});
    const std::string followId = locks.Add(follow);
    ASSERT_TRUE(locks.SetEnabled(followId, true, context, error)) << error;
    m.Put(0x1080, {0, 0, 0});
    m.Put(0x1090, {0xAB, 0xCD, 0xEF});
    // ResolveAll searches again instead of trusting the address it had, so the lock moves from
    // $1080 to $1090 while staying on.
    locks.ResolveAll(context);
    EXPECT_EQ(locks.Find(followId)->resolved, 0x1090u);
    m.Put(0x1090, {0, 0, 0});
    locks.ResolveAll(context);
    // Here a lock that is no longer found is switched off. ResolveAtMachineStart differs: it
    // leaves such a lock on to wait for the next start.
    EXPECT_FALSE(locks.Find(followId)->enabled);
    const uint64_t count = locks.ChangeCount();
    // Without a machine nothing can be searched, so the locks keep their state instead of being
    // switched off as not found.
    locks.ResolveAll(LockContext{});
    EXPECT_EQ(locks.ChangeCount(), count);
}

TEST(MemoryLocks, EntriesAreWrittenKeyByKeyAndReadBackOrRefused)
{
    LockEntry set = SetLock(0x00C01234, 2, 0x55);
    set.id = "L001";
    set.desc = "lives";
    set.verify = Pattern("4E ?? 75");
    // nlohmann's default object sorts its keys, which gives this order whatever the order of
    // writing. Addresses are hex strings but the value is a plain number, $55 = 85. An empty group
    // is left out, while an empty description is written.
    EXPECT_EQ(MemoryLocks::EntryToJson(set).dump(),
              R"({"anchor":{"addr":"0x00C01234","kind":"absolute"},"desc":"lives","enabled":false,"id":"L001",)"
              R"("mode":"set","size":2,"value":85,"verify":"4E ?? 75"})");
    LockEntry patch;
    patch.mode = LockMode::Patch;
    patch.group = "g";
    patch.anchor.kind = AnchorKind::Seglist;
    patch.anchor.seg = 1;
    patch.anchor.offset = 0x2A;
    patch.bytes = {0x4E, 0x71};
    // An applied patch saves its original bytes and the applied mark beside the new ones. Unlike
    // patterns, byte strings are written without blanks.
    patch.original = {1, 2};
    patch.applied = true;
    patch.enabled = true;
    EXPECT_EQ(MemoryLocks::EntryToJson(patch).dump(),
              R"({"anchor":{"kind":"seglist","offset":"0x2A","seg":1},"applied":true,"bytes":"4E71","desc":"",)"
              R"("enabled":true,"group":"g","id":"","mode":"patch","original":"0102"})");
    LockEntry operand;
    operand.anchor.kind = AnchorKind::Operand;
    operand.anchor.pattern = Pattern("53 39");
    operand.anchor.operandSize = 2;
    // An entry has to survive the way to JSON and back; the JSON is compared a second time so that
    // fields outside the anchor are covered as well.
    for (const LockEntry& entry : {set, patch, operand}) {
        std::string error;
        const std::optional<LockEntry> back = MemoryLocks::EntryFromJson(MemoryLocks::EntryToJson(entry), error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(MemoryLocks::EntryToJson(*back), MemoryLocks::EntryToJson(entry));
        EXPECT_EQ(back->anchor, entry.anchor);
    }

    // A bare "addr" is short for an absolute anchor. Address strings follow C's prefixes: "010" is
    // octal 8, and "09" fails because 9 is no octal digit. Blanks around the number are accepted,
    // but other text, a sign or a value above 32 bits is not. A number too large for 64 bits
    // arrives from the parser as floating point and is refused like 1.5. A null length counts as
    // absent and gives the default 1. Size 300 has its own message: it is a valid whole number but
    // too large for the size field.
    const struct {
        const char* json;
        const char* error;  // empty: read
        uint32_t addr;
    } cases[] = {
        {R"({"addr": "0x00C01234"})", "", 0xC01234},
        {R"({"addr": "010"})", "", 8},
        {R"({"addr": 12582912})", "", 0xC00000},
        {R"({"addr": "  0x10  "})", "", 0x10},
        {R"({"addr": "0xFFFFFFFF"})", "", 0xFFFFFFFF},
        {R"({"addr": 4294967295})", "", 0xFFFFFFFF},
        {R"({"addr": "  0x10 and more"})", "address is not a number or a hex string", 0},
        {R"({"addr": "12abc"})", "address is not a number or a hex string", 0},
        {R"({"addr": "4294967296"})", "address is not a number or a hex string", 0},
        {R"({"addr": "1234567890123456789012345678901234567890"})", "address is not a number or a hex string", 0},
        {R"({"addr": "0x"})", "address is not a number or a hex string", 0},
        {R"({"addr": "09"})", "address is not a number or a hex string", 0},
        {R"({"addr": "+5"})", "address is not a number or a hex string", 0},
        {R"({"addr": ""})", "address is not a number or a hex string", 0},
        {R"({"addr": 4294967296})", "address must be a whole number from 0 to 4294967295, not 4294967296", 0},
        {R"({"addr": 1234567890123456789012345678901234567890})", "address is not a number or a hex string", 0},
        {R"({"addr": "$C01234"})", "address is not a number or a hex string", 0},
        {R"({"addr": -4})", "address must be a whole number from 0 to 4294967295, not -4", 0},
        {R"({"addr": 1.5})", "address is not a number or a hex string", 0},
        {R"({"addr": "0x100000000"})", "address is not a number or a hex string", 0},
        {R"({"anchor": {"kind": "absolute"}})", "absolute anchor has no addr", 0},
        {R"({"anchor": {"kind": "nowhere"}})", "unknown anchor kind 'nowhere'", 0},
        {R"({"anchor": {"kind": "signature"}})", "signature/operand anchor has no pattern", 0},
        {R"({"anchor": {"kind": "signature", "pattern": "4"}})", "pattern ends on a half byte", 0},
        {R"({"addr": 1, "mode": "freeze"})", "unknown mode 'freeze'", 0},
        {R"({"addr": 1, "mode": "set", "size": 3})", "set size must be 1, 2 or 4 (got 3)", 0},
        {R"({"addr": 1, "mode": "set", "size": 300})", "size 300 is out of range", 0},
        {R"({"addr": 1, "len": 0})", "block length must be at least 1", 0},
        {R"({"addr": 1, "len": -4})", "len must be a whole number from 0 to 4294967295, not -4", 0},
        {R"({"addr": 1, "len": 1.5})", "len must be a whole number from 0 to 4294967295, not 1.5", 0},
        {R"({"addr": 1, "len": 4294967297})", "len must be a whole number from 0 to 4294967295, not 4294967297", 0},
        {R"({"addr": 1, "len": null})", "", 1},
        {R"({"addr": 1, "mode": "set", "size": "2x"})", "size must be a whole number from 0 to 4294967295, not \"2x\"",
         0},
        {R"({"addr": 1, "mode": "set", "size": 2, "value": 1e3})",
         "value must be a whole number from 0 to 4294967295, not 1000.0", 0},
        {R"({"anchor": {"kind": "seglist", "seg": 1e40}})",
         "seg must be a whole number from -2147483648 to 2147483647, not 1e+40", 0},
        {R"({"anchor": {"kind": "seglist", "seg": 2147483648}})",
         "seg must be a whole number from -2147483648 to 2147483647, not 2147483648", 0},
        {R"({"anchor": {"kind": "operand", "pattern": "53 39", "operand_size": 2.5}})",
         "operand_size must be a whole number from -2147483648 to 2147483647, not 2.5", 0},
        {R"({"addr": 1, "mode": "patch"})", "patch has no bytes", 0},
        {R"({"addr": 1, "mode": "patch", "bytes": "4e 71 4E75"})", "", 1},
        {R"({"addr": 1, "mode": "patch", "bytes": "4E7"})", "hex byte string has an odd number of digits", 0},
        {R"({"addr": 1, "mode": "patch", "bytes": "4G71"})", "'4G' is not a hex byte", 0},
        {R"({"addr": 1, "verify": ""})", "pattern is empty", 0},
        {R"({"id": "x"})", "entry has no anchor", 0},
        {R"([1])", "entry is not an object", 0},
    };
    for (const auto& c : cases) {
        std::string error;
        // The rows must be valid JSON, since parse throws on broken text. Only what the values
        // mean is under test here; broken files belong to the test of Load.
        const std::optional<LockEntry> entry = MemoryLocks::EntryFromJson(nlohmann::json::parse(c.json), error);
        EXPECT_EQ(entry.has_value(), *c.error == 0) << c.json << ": " << error;
        if (entry) {
            EXPECT_EQ(entry->anchor.addr, c.addr) << c.json;
            // None of the accepted rows gives a usable length, so all of them must end with the
            // default.
            EXPECT_EQ(entry->len, 1u) << c.json;
        } else {
            EXPECT_EQ(error, c.error) << c.json;
        }
    }
    std::string error;
    // The table compares only address and length, so the bytes are checked here: hex text may mix
    // upper and lower case and have blanks between bytes.
    EXPECT_EQ(
        MemoryLocks::EntryFromJson(nlohmann::json::parse(R"({"addr":1,"mode":"patch","bytes":"4e 71 4E75"})"), error)
            ->bytes,
        (std::vector<uint8_t>{0x4E, 0x71, 0x4E, 0x75}));
}

TEST(MemoryLocks, TheFileKeepsEveryLockAndABadOneIsRefusedAndKept)
{
    vsl::test::TempDir dir;
    const fs::path file = dir.Path() / "memory_locks.json";
    {
        // This store lives only inside the braces. What the second store reads below comes from
        // the file alone.
        MemoryLocks locks(file.string());
        locks.Add(SetLock(0x1020, 4, 5));
        LockEntry block;
        block.anchor.addr = 0x2000;
        block.len = 8;
        locks.Add(block);
    }
    const std::string saved = ReadText(file);
    EXPECT_EQ(nlohmann::json::parse(saved).size(), 2u);
    // The offset 2 is the place right after the opening bracket and its line break.
    EXPECT_EQ(saved.find("    {"), 2u) << "four spaces of indentation";
    MemoryLocks again(file.string());
    std::string error;
    ASSERT_TRUE(again.Load(error)) << error;
    ASSERT_EQ(again.Entries().size(), 2u);
    // Writing the loaded locks again gives the same text, so their ids and order survive as well
    // as their settings.
    EXPECT_EQ(again.ToJsonText(), saved);
    EXPECT_EQ(again.ChangeCount(), 1u) << "loading is no change";
    // The resolved address belongs to one running machine and is not taken from the file.
    EXPECT_FALSE(again.Entries()[0].resolved);

    // An object holding "entries" is read too; entries that cannot be read are skipped and counted.
    std::ofstream(file) << R"({"entries": [{"addr": 16}, {"mode": "set", "addr": 1, "size": 3}, {"addr": 32}]})";
    int skipped = 0;
    ASSERT_TRUE(again.Load(error, &skipped));
    // Loading replaces the two locks the store already held; adding to them would give four.
    EXPECT_EQ(again.Entries().size(), 2u);
    EXPECT_EQ(skipped, 1);
    // Ids are handed out afresh for the loaded entries, and the skipped one uses up no number:
    // address 16 becomes L001 and address 32 becomes L002.
    EXPECT_EQ(again.Entries()[1].id, "L002");

    // Three ways to fail as a whole: text cut off, "entries" that is no list, and a document that
    // is neither a list nor an object. In contrast to a single bad entry, nothing is loaded.
    for (const char* bad : {"[{\"addr\": 16}", "{\"entries\": 5}", "\"text\""}) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Load reads it.
        std::ofstream(file, std::ios::trunc) << bad;
        MemoryLocks refused(file.string());
        EXPECT_FALSE(refused.Load(error)) << bad;
        EXPECT_NE(error.find("was not loaded because"), std::string::npos) << error;
        EXPECT_TRUE(refused.Entries().empty());
        EXPECT_EQ(ReadText(file), bad);
        // The rounds share one file name, so each refusal has to replace the copy left by the
        // round before.
        EXPECT_EQ(ReadText(file.string() + ".bad"), bad);
    }
    MemoryLocks missing((dir.Path() / "none.json").string());
    EXPECT_TRUE(missing.Load(error));
}

// Locks read from the file at the next start take effect when a machine starts: each resolves in it,
// one that does not stays on and waits, and a patch is written again only where its code was found and
// never over its own bytes, however often the machine starts.
TEST(MemoryLocks, LocksFromTheFileTakeEffectWhenAMachineStarts)
{
    vsl::test::TempDir dir;
    const fs::path file = dir.Path() / "memory_locks.json";
    // The last session's file: a forced byte, a signature not in memory yet, and three patches that
    // were applied in the last machine (their "original" is that machine's).
    std::ofstream(file) << R"([
        {"id": "L001", "enabled": true, "mode": "set", "anchor": {"kind": "absolute", "addr": "0x00001020"},
         "size": 1, "value": 5},
        {"id": "L002", "enabled": true, "mode": "block", "anchor": {"kind": "signature", "pattern": "12 34 56"}},
        {"id": "L003", "enabled": true, "mode": "patch",
         "anchor": {"kind": "signature", "pattern": "4E 71 4E 71 60 FE", "target_offset": 6},
         "bytes": "4E75", "original": "AAAA", "applied": true},
        {"id": "L004", "enabled": true, "mode": "patch", "anchor": {"kind": "absolute", "addr": "0x00001060"},
         "bytes": "4E75", "original": "AAAA", "applied": true},
        {"id": "L005", "enabled": true, "mode": "patch", "anchor": {"kind": "absolute", "addr": "0x00001070"},
         "verify": "60 FE", "bytes": "4E75", "original": "AAAA", "applied": true},
        {"id": "L006", "enabled": false, "mode": "patch", "anchor": {"kind": "signature", "pattern": "4E 71 4E 71 60 FE"},
         "bytes": "7000"}
    ])";
    MemoryLocks locks(file.string());
    std::string error;
    ASSERT_TRUE(locks.Load(error)) << error;
    LockMemory m;
    // L003's pattern is the first six bytes, and its target offset of 6 leads to $1046, just
    // behind them. The patch therefore never alters the bytes it is found by, and the signature
    // still matches at the next start.
    m.Put(0x1040, {0x4E, 0x71, 0x4E, 0x71, 0x60, 0xFE, 0x70, 0x01});
    m.Put(0x1070, {0x4E, 0x71});  // not the guard bytes L005 expects

    // No machine: nothing happens.
    const uint64_t before = locks.ChangeCount();
    // Without memory the start is ignored altogether, so the originals read from the file are not
    // dropped yet.
    locks.ResolveAtMachineStart(LockContext{});
    EXPECT_EQ(locks.ChangeCount(), before);
    EXPECT_FALSE(locks.Find("L001")->resolved);

    const std::vector<uint8_t> ramBefore = m.ram;
    locks.ResolveAtMachineStart(LockContext{&m.access, {}});
    EXPECT_GT(locks.ChangeCount(), before) << "the protections are handed on again";
    const struct {
        const char* id;
        ResolveState state;
        std::optional<uint32_t> resolved;
        bool applied;
        std::vector<uint8_t> original;
    } cases[] = {
        {"L001", ResolveState::Resolved, 0x1020, false, {}},
        {"L002", ResolveState::NotFound, std::nullopt, false, {}},
        {"L003", ResolveState::Resolved, 0x1046, true, {0x70, 0x01}},     // written, this machine's original
        {"L004", ResolveState::Resolved, 0x1060, false, {}},              // no sign of its code: waits for PR ON
        {"L005", ResolveState::VerifyMismatch, std::nullopt, false, {}},  // guard bytes missing: not written
        {"L006", ResolveState::Resolved, 0x1040, false, {}},              // switched off: resolved, not written
    };
    for (const auto& c : cases) {
        const LockEntry* entry = locks.Find(c.id);
        ASSERT_NE(entry, nullptr) << c.id;
        EXPECT_EQ(entry->state, c.state) << c.id << " " << entry->detail;
        EXPECT_EQ(entry->resolved, c.resolved) << c.id;
        // Being on records what the user asked for, while the state records what this machine
        // allowed. Only L006, saved as off, is off.
        EXPECT_EQ(entry->enabled, std::string(c.id) != "L006") << c.id << ": a lock that did not resolve stays on";
        EXPECT_EQ(entry->applied, c.applied) << c.id;
        // L004 and L005 lose the AAAA from the file: it was read in another machine, and writing
        // it back here would destroy code.
        EXPECT_EQ(entry->original, c.original) << c.id;
    }
    // Memory: only L003's two bytes changed.
    std::vector<uint8_t> expected = ramBefore;
    expected[0x46] = 0x4E;
    expected[0x47] = 0x75;
    EXPECT_EQ(m.ram, expected);
    // Only L001 has something to protect: L002 has no address yet, and patches never appear in
    // this list.
    EXPECT_EQ(locks.BuildProtections(), (std::vector<LockProtection>{{0x1020, 1, true, 1, 5}}));
    // The file holds what the machine has now: L003's new original, no stale one for L004 and L005.
    MemoryLocks reread(file.string());
    ASSERT_TRUE(reread.Load(error)) << error;
    // A fresh store reads the file, which proves that the start saved the new state and did not
    // just change it in memory.
    EXPECT_EQ(reread.Find("L003")->original, (std::vector<uint8_t>{0x70, 0x01}));
    EXPECT_FALSE(reread.Find("L004")->applied);
    EXPECT_TRUE(reread.Find("L002")->enabled);

    // A reset that kept memory: the patch's bytes are already there and are not written again, so its
    // original is still the code it replaced and switching it off puts that back.
    locks.ResolveAtMachineStart(LockContext{&m.access, {}});
    EXPECT_EQ(m.ram, expected);
    // Had the second start read the original again, it would have stored the patch's own 4E 75,
    // and switching off would then put back nothing.
    EXPECT_EQ(locks.Find("L003")->original, (std::vector<uint8_t>{0x70, 0x01}));
    EXPECT_TRUE(locks.Find("L003")->applied);
    ASSERT_TRUE(locks.SetEnabled("L003", false, LockContext{&m.access, {}}, error)) << error;
    EXPECT_EQ(m.ram, ramBefore);

    // A signature that turns up later resolves at the next start.
    m.Put(0x10A0, {0x12, 0x34, 0x56});
    locks.ResolveAtMachineStart(LockContext{&m.access, {}});
    EXPECT_EQ(locks.Find("L002")->resolved, 0x10A0u);
    // The forced byte of L001 and now also the block lock L002, which stayed on while it waited.
    EXPECT_EQ(locks.BuildProtections().size(), 2u);
}

// A made-up ExecBase with two memory headers: chip with two free chunks, fast with none free.
TEST(MemoryAllocationStats, TheListsGiveFreeAndUsedBlocksAndEndAtTheirLimits)
{
    std::vector<uint8_t> ram(0x10000, 0);
    ArMemoryAccess memory;
    memory.SetBufferRegions({{ram.data(), 0, uint32_t(ram.size()), "chip memory", true}});
    // Writes a long word with the high byte first, as the 68000 keeps it: the shifts run 24, 16,
    // 8, 0. The address must leave room for four bytes, as nothing checks it.
    const auto put32 = [&ram](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) ram[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    const auto put16 = [&ram](uint32_t at, uint16_t v) {
        ram[at] = uint8_t(v >> 8);
        ram[at + 1] = uint8_t(v);
    };
    const uint32_t exec = 0x400, chip = 0x800, fast = 0x900, tail = 0x600;
    // On the Amiga the long word at address 4 points to ExecBase, and the walk starts from there.
    put32(4, exec);
    put32(exec + 322, chip);
    put32(chip, fast);  // ln_Succ
    // The attribute word decides the group: 2 marks chip memory, and the 4 further down marks fast
    // memory.
    put16(chip + 14, 2);
    put32(chip + 16, 0x5000);  // mh_First: the higher chunk first, to be sorted
    // The lower and upper bounds of the header's memory. The upper one is exclusive, so this
    // header manages $1000 up to $7FFF.
    put32(chip + 20, 0x1000);
    put32(chip + 24, 0x8000);
    // A free chunk holds the address of the next chunk and then its own size. This one leads to
    // the chunk at $2000, whose next address of 0 ends the list.
    put32(0x5000, 0x2000);
    put32(0x5004, 0x1000);
    put32(0x2000, 0);
    put32(0x2004, 0x800);
    put32(fast, tail);
    put32(tail, 0);  // the list's tail node: successor 0
    put16(fast + 14, 4);
    // This header has no first chunk, so its whole range from $A000 to $B000 must come out as one
    // used block.
    put32(fast + 20, 0xA000);
    put32(fast + 24, 0xB000);
    // A header at the tail would be read as a third one if the walk did not stop there.
    put16(tail + 14, 2);

    const MemoryAllocationStats::Result result = MemoryAllocationStats::Walk(memory);
    EXPECT_EQ(result.execBase, exec);
    ASSERT_EQ(result.headers.size(), 2u);
    // Memory lists only its free chunks; the used blocks are the gaps between them and the bounds.
    // After sorting, $2000 + $800 = $2800 begins a used block that reaches to the next chunk at
    // $5000, hence its size of $2800.
    const std::vector<std::tuple<uint32_t, uint32_t, bool>> expected = {{0x1000, 0x1000, false},
                                                                        {0x2000, 0x800, true},
                                                                        {0x2800, 0x2800, false},
                                                                        {0x5000, 0x1000, true},
                                                                        {0x6000, 0x2000, false}};
    std::vector<std::tuple<uint32_t, uint32_t, bool>> blocks;
    for (const auto& b : result.headers[0].blocks) blocks.emplace_back(b.address, b.size, b.free);
    EXPECT_EQ(blocks, expected);
    const std::vector<MemoryAllocationStats::Group> groups = result.Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "CHIP Memory");
    // The total is the distance between the bounds, $8000 - $1000. Free is the sum of the chunks,
    // $1000 + $800, and used is the rest.
    EXPECT_EQ(groups[0].total, 0x7000u);
    EXPECT_EQ(groups[0].free, 0x1800u);
    EXPECT_EQ(groups[0].used, 0x5800u);
    EXPECT_EQ(groups[1].name, "FAST Memory");
    EXPECT_EQ(groups[1].free, 0u);
    ASSERT_EQ(groups[1].blocks.size(), 1u);
    EXPECT_FALSE(groups[1].blocks[0].free);

    // A chunk pointing at itself ends its list; a header pointing at itself ends the walk.
    put32(0x2000, 0x2000);
    put32(chip, chip);
    const MemoryAllocationStats::Result looped = MemoryAllocationStats::Walk(memory);
    EXPECT_EQ(looped.headers.size(), 1u);
    EXPECT_EQ(looped.headers[0].freeBytes, 0x1800u);
    // A MemList pointing outside memory: ExecBase known, no headers.
    put32(exec + 322, 0x00F00000);
    EXPECT_TRUE(MemoryAllocationStats::Walk(memory).headers.empty());
    put32(4, 0);
    EXPECT_EQ(MemoryAllocationStats::Walk(memory).execBase, 0u);

    // Bytes are shown whole, kilobytes with one decimal and megabytes with two, in steps of 1024:
    // $3000 is 12288 bytes, or 12.0 KB.
    EXPECT_EQ(MemoryAllocationStats::SizeText(512), "512 B");
    EXPECT_EQ(MemoryAllocationStats::SizeText(0x3000), "12.0 KB");
    EXPECT_EQ(MemoryAllocationStats::SizeText(0x180000), "1.50 MB");
}

}  // namespace

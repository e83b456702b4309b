#include "tests/disk/VolumeChecker.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace vsl::test {
namespace {

constexpr uint32_t kBlock = 512;
constexpr uint32_t kSlots = 72;

class Checker {
public:
    Checker(const std::vector<uint8_t>& image, uint32_t first, uint32_t count)
        : image_(image), first_(first), count_(count), owner_(count)
    {}

    VolumeCheckResult Run()
    {
        if (count_ < 4 || (uint64_t{first_} + count_) * kBlock > image_.size()) {
            Find("The volume does not fit in the image.");
            return result_;
        }
        const uint8_t* boot = Block(0);
        if (boot[0] != 'D' || boot[1] != 'O' || boot[2] != 'S') {
            Find("The boot block holds no DOS signature.");
            return result_;
        }
        ffs_ = (boot[3] & 1) != 0;
        intl_ = (boot[3] & 6) != 0;
        cache_ = (boot[3] & 4) != 0;
        root_ = (2 + count_ - 1) / 2;
        const uint8_t* root = Block(root_);
        if (Long(root, 0) != 2 || Long(root, 508) != 1 || !ChecksumOk(root)) {
            Find("The root block is not a sound root block.");
            return result_;
        }
        Own(root_, "the root");
        ReadBitmap(root);
        WalkDirectory(root_, "/", 0);
        CheckLinks();
        CompareBitmap();
        return result_;
    }

private:
    const uint8_t* Block(uint32_t b) const { return image_.data() + (uint64_t{first_} + b) * kBlock; }
    static uint32_t Long(const uint8_t* p, uint32_t off)
    {
        return (uint32_t(p[off]) << 24) | (uint32_t(p[off + 1]) << 16) | (uint32_t(p[off + 2]) << 8) | p[off + 3];
    }
    static bool ChecksumOk(const uint8_t* p)
    {
        uint32_t sum = 0;
        for (uint32_t off = 0; off < kBlock; off += 4) sum += Long(p, off);
        return sum == 0;
    }
    void Find(std::string text) { result_.findings.push_back(std::move(text)); }

    bool Own(uint32_t b, const std::string& who)
    {
        if (b < 2 || b >= count_) {
            Find(who + " names block " + std::to_string(b) + ", outside the volume.");
            return false;
        }
        if (!owner_[b].empty()) {
            Find("Block " + std::to_string(b) + " is owned twice: by " + owner_[b] + " and by " + who + ".");
            return false;
        }
        owner_[b] = who;
        return true;
    }

    void ReadBitmap(const uint8_t* root)
    {
        const uint32_t bits = count_ - 2;
        const uint32_t perPage = 127 * 32;
        const uint32_t pages = (bits + perPage - 1) / perPage;
        std::vector<uint32_t> pageBlocks;
        for (uint32_t i = 0; i < 25 && pageBlocks.size() < pages; ++i) pageBlocks.push_back(Long(root, 316 + i * 4));
        uint32_t ext = Long(root, 416);
        std::set<uint32_t> seen;
        while (pageBlocks.size() < pages && ext != 0) {
            if (ext >= count_ || !seen.insert(ext).second) {
                Find("The bitmap extension chain is damaged.");
                break;
            }
            Own(ext, "a bitmap extension block");
            const uint8_t* e = Block(ext);
            for (uint32_t i = 0; i < 127 && pageBlocks.size() < pages; ++i) pageBlocks.push_back(Long(e, i * 4));
            ext = Long(e, 508);
        }
        free_.assign(count_, false);
        for (uint32_t p = 0; p < pageBlocks.size(); ++p) {
            const uint32_t pb = pageBlocks[p];
            if (!Own(pb, "bitmap page " + std::to_string(p))) continue;
            const uint8_t* page = Block(pb);
            if (!ChecksumOk(page)) Find("Bitmap page " + std::to_string(p) + " has a wrong checksum.");
            for (uint32_t i = 0; i < perPage; ++i) {
                const uint64_t b = uint64_t{p} * perPage + i + 2;
                if (b >= count_) break;
                free_[b] = ((Long(page, 4 + (i / 32) * 4) >> (i % 32)) & 1u) != 0;
            }
        }
        if (pageBlocks.size() < pages) Find("The bitmap names fewer pages than the volume needs.");
    }

    uint8_t Upper(uint8_t c) const
    {
        if (c >= 'a' && c <= 'z') return c - 32;
        if (intl_ && c >= 224 && c <= 254 && c != 247) return c - 32;
        return c;
    }
    uint32_t Hash(const std::string& name) const
    {
        uint32_t h = static_cast<uint32_t>(name.size());
        for (unsigned char c : name) h = (h * 13 + Upper(c)) & 0x7FF;
        return h % kSlots;
    }
    static std::string Name(const uint8_t* p, uint32_t lenOff, uint32_t max)
    {
        return std::string(reinterpret_cast<const char*>(p + lenOff + 1), std::min<uint32_t>(p[lenOff], max));
    }

    struct Record {
        uint32_t block;
        uint32_t size;
        uint32_t protection;
        uint8_t type;
        std::string name;
        std::string comment;
        bool operator<(const Record& o) const
        {
            return std::tie(block, size, protection, type, name, comment) <
                   std::tie(o.block, o.size, o.protection, o.type, o.name, o.comment);
        }
    };

    void WalkDirectory(uint32_t dir, const std::string& path, int depth)
    {
        ++result_.directories;
        if (depth > 64) {
            Find("The directory " + path + " lies too deep.");
            return;
        }
        const uint8_t* d = Block(dir);
        std::multiset<Record> entries;
        std::set<uint32_t> seen;
        bool damaged = false;
        for (uint32_t slot = 0; slot < kSlots; ++slot) {
            uint32_t b = Long(d, 24 + slot * 4);
            uint32_t previous = 0;
            while (b != 0) {
                if (b >= count_ || !seen.insert(b).second) {
                    damaged = true;
                    break;
                }
                const uint8_t* h = Block(b);
                if (Long(h, 0) != 2 || !ChecksumOk(h)) {
                    damaged = true;
                    break;
                }
                const std::string name = Name(h, 432, 30);
                const std::string where = path + name;
                if (Hash(name) != slot) Find(where + " sits in the wrong hash slot.");
                if (Long(h, 500) != dir) Find(where + " names another parent.");
                if (Long(h, 4) != b) Find(where + " names another header key.");
                if (b < previous) Find(where + " breaks the ascending order of its hash chain.");
                previous = b;
                const int32_t sec = static_cast<int32_t>(Long(h, 508));
                entries.insert(
                    {b, sec == -3 ? Long(h, 324) : 0, Long(h, 320), static_cast<uint8_t>(sec), name, Name(h, 328, 79)});
                if (Own(b, where)) {
                    if (sec == -3)
                        WalkFile(b, where);
                    else if (sec == 2)
                        WalkDirectory(b, where + "/", depth + 1);
                    else if (sec == -4 || sec == 4)
                        links_.push_back(b);
                    else if (sec != 3)
                        Find(where + " has an unknown secondary type.");
                }
                if (sec == -3 || sec == 2) live_.insert(b);
                b = Long(h, 496);
            }
        }
        if (damaged) Find("The hash table of directory block " + std::to_string(dir) + " holds a damaged chain.");
        if (cache_)
            CheckCache(dir, path, entries);
        else if (Long(d, 504) != 0 && dir != root_ && Long(d, 508) == 2)
            Find("The directory " + path + " names a cache block on a volume without a cache.");
    }

    void WalkFile(uint32_t header, const std::string& where)
    {
        ++result_.files;
        const uint8_t* h = Block(header);
        const uint32_t perBlock = ffs_ ? 512 : 488;
        const uint64_t needed = (uint64_t{Long(h, 324)} + perBlock - 1) / perBlock;
        std::vector<uint32_t> data;
        const uint8_t* table = h;
        std::set<uint32_t> seenExt;
        while (true) {
            const uint32_t inTable = std::min<uint64_t>(72, needed - data.size());
            if (Long(table, 8) != inTable) Find(where + " has a wrong block count in a table.");
            for (uint32_t i = 0; i < inTable; ++i) data.push_back(Long(table, 308 - i * 4));
            if (data.size() >= needed) break;
            const uint32_t ext = Long(table, 504);
            if (ext == 0 || ext >= count_ || !seenExt.insert(ext).second) {
                Find(where + " has a broken extension chain.");
                break;
            }
            table = Block(ext);
            if (Long(table, 0) != 16 || Long(table, 500) != header || !ChecksumOk(table))
                Find(where + " has an unsound extension block.");
            Own(ext, where + " (extension)");
        }
        if (data.size() >= needed && Long(table, 504) != 0) Find(where + " names an extension block it does not need.");
        if (Long(h, 16) != (data.empty() ? 0 : data[0])) Find(where + " names a wrong first data block.");
        for (size_t i = 0; i < data.size(); ++i) {
            if (!Own(data[i], where + " (data " + std::to_string(i) + ")")) continue;
            if (ffs_) continue;
            const uint8_t* b = Block(data[i]);
            const uint32_t next = i + 1 < data.size() ? data[i + 1] : 0;
            if (Long(b, 0) != 8 || Long(b, 4) != header || Long(b, 8) != i + 1 || Long(b, 16) != next || !ChecksumOk(b))
                Find(where + " has an unsound data block " + std::to_string(i) + ".");
        }
    }

    void CheckCache(uint32_t dir, const std::string& path, const std::multiset<Record>& entries)
    {
        std::multiset<Record> records;
        uint32_t next = Long(Block(dir), 504);
        std::set<uint32_t> seen;
        if (next == 0) Find("The directory " + path + " has no cache block.");
        while (next != 0) {
            if (next >= count_ || !seen.insert(next).second) {
                Find("The cache chain of " + path + " is damaged.");
                return;
            }
            const uint8_t* c = Block(next);
            if (Long(c, 0) != 33 || Long(c, 4) != next || Long(c, 8) != dir || !ChecksumOk(c)) {
                Find("The cache chain of " + path + " holds an unsound block.");
                return;
            }
            Own(next, "the cache of " + path);
            uint32_t off = 24;
            for (uint32_t n = Long(c, 12); n > 0; --n) {
                if (off + 25 > kBlock || off + 25 + c[off + 23] > kBlock) {
                    Find("A cache block of " + path + " overflows.");
                    return;
                }
                Record r;
                r.block = Long(c, off);
                r.size = Long(c, off + 4);
                r.protection = Long(c, off + 8);
                r.type = c[off + 22];
                r.name.assign(reinterpret_cast<const char*>(c + off + 24), c[off + 23]);
                const uint32_t commentAt = off + 24 + c[off + 23];
                if (commentAt + 1 + c[commentAt] > kBlock) {
                    Find("A cache block of " + path + " overflows.");
                    return;
                }
                r.comment.assign(reinterpret_cast<const char*>(c + commentAt + 1), c[commentAt]);
                records.insert(r);
                off = commentAt + 1 + c[commentAt];
                off += off & 1;
            }
            next = Long(c, 16);
        }
        if (records.size() != entries.size() ||
            !std::equal(records.begin(), records.end(), entries.begin(),
                        [](const Record& a, const Record& b) { return !(a < b) && !(b < a); }))
            Find("The directory cache of " + path + " does not match its entries.");
    }

    void CheckLinks()
    {
        for (uint32_t link : links_) {
            ++result_.links;
            const uint8_t* l = Block(link);
            const uint32_t real = Long(l, 468);
            const std::string name = Name(l, 432, 30);
            if (real >= count_ || live_.count(real) == 0) {
                Find("The hard link " + name + " points to no live entry.");
                continue;
            }
            bool chained = false;
            uint32_t next = Long(Block(real), 472);
            std::set<uint32_t> seen;
            while (next != 0 && next < count_ && seen.insert(next).second) {
                chained = chained || next == link;
                next = Long(Block(next), 472);
            }
            if (!chained) Find("The hard link " + name + " is missing from its target's link chain.");
        }
        // Every member of a live entry's link chain is a reachable link back to it.
        const std::set<uint32_t> reachableLinks(links_.begin(), links_.end());
        for (uint32_t real : live_) {
            uint32_t next = Long(Block(real), 472);
            std::set<uint32_t> seen;
            while (next != 0) {
                if (next >= count_ || !seen.insert(next).second || reachableLinks.count(next) == 0 ||
                    Long(Block(next), 468) != real) {
                    Find("The link chain of block " + std::to_string(real) + " names a block that is no link to it.");
                    break;
                }
                next = Long(Block(next), 472);
            }
        }
    }

    void CompareBitmap()
    {
        for (uint32_t b = 2; b < count_; ++b) {
            if (!owner_[b].empty() && free_[b])
                Find("Block " + std::to_string(b) + " (" + owner_[b] + ") is in use but marked free.");
            else if (owner_[b].empty() && !free_[b])
                Find("Block " + std::to_string(b) + " is marked used but belongs to nothing.");
        }
    }

    const std::vector<uint8_t>& image_;
    uint32_t first_;
    uint32_t count_;
    std::vector<std::string> owner_;
    std::vector<bool> free_;
    std::vector<uint32_t> links_;
    std::set<uint32_t> live_;
    uint32_t root_ = 0;
    bool ffs_ = false;
    bool intl_ = false;
    bool cache_ = false;
    VolumeCheckResult result_;
};

}  // namespace

VolumeCheckResult CheckVolume(const std::vector<uint8_t>& image, uint32_t firstBlock, uint32_t blockCount)
{
    if (blockCount == 0) blockCount = static_cast<uint32_t>(image.size() / kBlock);
    return Checker(image, firstBlock, blockCount).Run();
}

}  // namespace vsl::test

// Linked into every harness: libFuzzer names the units it keeps, and tells them apart, by their SHA-1,
// which its own code computes one byte at a time. On whole disk images (880 KB and more a unit) that
// hashing took a fifth of a fuzzing run: every new unit is hashed when it joins the corpus and again
// for its file name. The harness's link (fuzz/CMakeLists.txt) sends libFuzzer's calls of its two
// hashing functions here, where the crypto library computes the same digest with the processor's SHA
// instructions. A libFuzzer whose functions are named otherwise is simply not redirected and keeps its
// own hashing; scripts/fuzz.sh checks the names of the units a run wrote against sha1sum.
// libFuzzer hashes every unit it keeps twice in a row, once as it joins the corpus and once for its file
// name: the last unit hashed is kept with its digest, and the same bytes again get that digest, compared
// instead of hashed (on a floppy a comparison takes a tenth of the time of a SHA-1).

#include <openssl/sha.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr size_t kDigestBytes = 20;

// The bytes are kept in a block that only grows, taken from malloc: the fuzzer's own large blocks come
// from operator new (fuzz/LargeBlockRecycler.cpp), and a copy made there would take the blocks it keeps
// for its next input.
struct LastHashed {
    std::mutex mutex;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    std::array<uint8_t, kDigestBytes> digest{};
    bool valid = false;
};

void Digest(const uint8_t* data, size_t size, uint8_t* out)
{
    static LastHashed* last = new LastHashed;  // never destroyed: hashing may follow static destructors
    std::lock_guard lock(last->mutex);
    if (last->valid && last->size == size && (size == 0 || std::memcmp(last->bytes, data, size) == 0)) {
        std::memcpy(out, last->digest.data(), kDigestBytes);
        return;
    }
    SHA1(data, size, out);
    last->valid = false;
    if (size > last->capacity) {
        void* grown = std::realloc(last->bytes, size);
        if (grown == nullptr) return;  // not kept: the next unit is hashed
        last->bytes = static_cast<uint8_t*>(grown);
        last->capacity = size;
    }
    if (size != 0) std::memcpy(last->bytes, data, size);
    last->size = size;
    std::memcpy(last->digest.data(), out, kDigestBytes);
    last->valid = true;
}

}  // namespace

// fuzzer::ComputeSHA1(const uint8_t*, size_t, uint8_t*)
extern "C" void __wrap__ZN6fuzzer11ComputeSHA1EPKhmPh(const uint8_t* data, size_t size, uint8_t* out)
{
    Digest(data, size, out);
}

// fuzzer::Hash(const Unit&): the digest as 40 lower-case hexadecimal digits.
std::string
CorpusUnitHash(const std::vector<uint8_t>& unit) __asm__("__wrap__ZN6fuzzer4HashB5cxx11ERKSt6vectorIhSaIhEE");
std::string CorpusUnitHash(const std::vector<uint8_t>& unit)
{
    uint8_t digest[kDigestBytes];
    Digest(unit.data(), unit.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(2 * kDigestBytes, '0');
    for (size_t i = 0; i < kDigestBytes; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    return text;
}

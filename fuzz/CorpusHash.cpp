// Linked into every harness: libFuzzer names the units it keeps, and tells them apart, by their SHA-1,
// which its own code computes one byte at a time. On whole disk images (880 KB and more a unit) that
// hashing took a fifth of a fuzzing run: every new unit is hashed when it joins the corpus and again
// for its file name. The harness's link (fuzz/CMakeLists.txt) sends libFuzzer's calls of its two
// hashing functions here, where the crypto library computes the same digest with the processor's SHA
// instructions. A libFuzzer whose functions are named otherwise is simply not redirected and keeps its
// own hashing; scripts/fuzz.sh checks the names of the units a run wrote against sha1sum.

#include <openssl/sha.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr size_t kDigestBytes = 20;

void Digest(const uint8_t* data, size_t size, uint8_t* out)
{
    SHA1(data, size, out);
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

// One harness for every image importer: the first byte picks the importer, the rest is the file.

#include "core/disk/import/AmigaMfmDecoder.h"
#include "core/disk/import/DmsConverter.h"
#include "core/disk/import/DmsParser.h"
#include "core/disk/import/ExtAdfConverter.h"
#include "core/disk/import/LibdiskClassifier.h"
#include "core/disk/import/ScpConverter.h"
#include "core/disk/import/ZipUtils.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vsl::core;
    if (size < 1) {
        return 0;
    }
    // Packed DMS tracks would start xdms for every input; refusing keeps the fuzzer in-process.
    static const bool noChildren =
        (DmsConverter::SetProcessRunner([](const std::vector<std::string>&) { return -1; }), true);
    (void)noChildren;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    std::vector<IpfTrackInfo> tracks;
    switch (data[0] % 6) {
    case 0: {
        const auto decoded = AmigaMfmDecoder::DecodeTrack(bytes.data(), bytes.size());
        uint64_t bad = 0;
        AmigaMfmDecoder::IsWritableMfm(bytes.data(), bytes.size(), &bad);
        (void)decoded;
        break;
    }
    case 1:
        ScpConverter::ConvertToBuffer(bytes, &tracks);
        break;
    case 2:
        ExtAdfConverter::ConvertToBuffer(bytes, &tracks);
        break;
    case 3: {
        std::vector<uint8_t> entry;
        std::string name;
        std::string error;
        vsl::ExtractFromZipBuffer(bytes, vsl::ZipPayload::AnyImage, entry, name, error);
        break;
    }
    case 4: {
        int error = 0;
        std::string reason;
        DmsConverter::Convert(bytes, error, reason);
        DmsParser::ParseBuffer(bytes, "fuzz.dms");
        break;
    }
    default: {
        const LibdiskClassifier classifier;
        classifier.Classify(bytes.data(), bytes.size(), bytes.empty() ? 0 : bytes[0] % 161);
        break;
    }
    }
    return 0;
}

#include "core/validation/DiskValidator.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <iostream>

namespace vsl::core {
namespace {

std::string Dump(const ValidationResult& r)
{
    std::string s;
    for (const auto& i : r.issues)
        if (i.severity != ValidationSeverity::Ok)
            s += DiskValidator::GetSeverityName(i.severity) + " " + std::to_string(i.block) + " " + i.message + " | " +
                 i.details + "\n";
    return s;
}

TEST(DiskValidatorProbe, Images)
{
    for (const char* name : {"blank.adf", "testofs.adf", "testffs.adf", "testhd.adf", "links.adf", "test_link_chains.adf",
                             "win32-names.adf", "cache_crash.adf", "g1a30c.adf"}) {
        AdfHandler h;
        ASSERT_TRUE(h.Mount(test::ReadFileBytes(test::AdfDir() / name)));
        const auto r = DiskValidator::Validate(h);
        std::cout << "== " << name << "\n" << Dump(r);
    }
    AdfHandler h;
    ASSERT_TRUE(h.Mount(test::HardDiskImage()));
    const auto parts = h.GetPartitions();
    for (size_t i = 0; i < parts.size(); ++i) {
        h.SelectPartition(static_cast<int>(i));
        const auto r = DiskValidator::Validate(h);
        std::cout << "== part " << i << " blocks " << h.GetTotalBlocks() << "\n" << Dump(r);
    }
}

}  // namespace
}  // namespace vsl::core

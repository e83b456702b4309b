#pragma once
// The folder a test keeps what it made and compared in (pictures, serial output, disks), named after
// the test under a base folder, so that a failed run's evidence is found where the test says and is
// never removed by a later run. `Start` gives the test a fresh folder: one an earlier run left failed
// (or unfinished: killed, crashed) is kept beside it as "<name>.failed-N"; one left by a passed run
// kept with VSL_KEEP_PICTURES is removed. `End` removes a passed run's folder (unless
// VSL_KEEP_PICTURES is set) and marks a failed run's, which stays.
//
// The marker file in the folder says how its run went: "RUN-UNFINISHED" from the start, then
// "RUN-PASSED" or "RUN-FAILED". An unfinished run's marker holds its process id: a run of the same
// test still going on beside leaves that folder alone and takes "<name>.run-<pid>".

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace vsl::testing {

class RunFolder {
public:
    // The current test's name as a folder name ("Suite.Test", a parameterised one's "/" as "-").
    static std::string CurrentTestName()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
        std::replace(name.begin(), name.end(), '/', '-');
        return name;
    }

    // base/name made afresh, an earlier failed run's folder kept aside first.
    static std::filesystem::path Start(const std::filesystem::path& base, const std::string& name = CurrentTestName())
    {
        namespace fs = std::filesystem;
        fs::path folder = base / name;
        std::error_code ec;
        // A run of the same test still going on beside this one keeps its folder: this one takes
        // another.
        if (RunningElsewhere(folder)) folder = base / (name + ".run-" + std::to_string(::getpid()));
        if (fs::exists(folder, ec)) {
            if (fs::exists(folder / kPassed, ec)) {
                fs::remove_all(folder, ec);
            } else {
                for (int n = 1;; ++n) {
                    const fs::path aside = base / (name + ".failed-" + std::to_string(n));
                    if (fs::exists(aside, ec)) continue;
                    fs::rename(folder, aside, ec);
                    break;
                }
            }
        }
        fs::create_directories(folder, ec);
        std::ofstream(folder / kUnfinished) << ::getpid() << "\n";
        return folder;
    }

    // Removes a passed run's folder (kept, and marked passed, with VSL_KEEP_PICTURES); marks a failed
    // run's as failed and keeps it.
    static void End(const std::filesystem::path& folder, bool failed)
    {
        namespace fs = std::filesystem;
        if (folder.empty()) return;
        std::error_code ec;
        if (!failed && !std::getenv("VSL_KEEP_PICTURES")) {
            fs::remove_all(folder, ec);
            return;
        }
        fs::remove(folder / kUnfinished, ec);
        std::ofstream(folder / (failed ? kFailed : kPassed)) << (failed ? "this run failed\n" : "this run passed\n");
    }

    // A base of the process's own (one no other run shares), removed once the last folder in it is:
    // a passed run leaves nothing behind, a failed one its folder inside.
    static std::filesystem::path ProcessBase(const std::string& prefix)
    {
        return std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()));
    }
    static void EndInProcessBase(const std::filesystem::path& folder, bool failed)
    {
        End(folder, failed);
        std::error_code ec;
        // Removes the base only when nothing is left in it.
        if (!folder.empty()) std::filesystem::remove(folder.parent_path(), ec);
    }

    // The folder's run has not ended and its process is another that still runs.
    static bool RunningElsewhere(const std::filesystem::path& folder)
    {
        std::ifstream marker(folder / kUnfinished);
        long pid = 0;
        if (!(marker >> pid) || pid <= 0 || pid == long(::getpid())) return false;
        return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
    }

    static constexpr const char* kUnfinished = "RUN-UNFINISHED";
    static constexpr const char* kPassed = "RUN-PASSED";
    static constexpr const char* kFailed = "RUN-FAILED";
};

}  // namespace vsl::testing

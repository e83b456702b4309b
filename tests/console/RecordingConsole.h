#pragma once
// What the console's command tests share: an interpreter whose printed rows are kept, a command run
// that answers the texts of the rows it printed, and a private scratch folder per test.

#include "console/ArCommandInterpreter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vsl::test {

// The colour of a printed row: its first span's, or the default colour for a row without spans.
inline core::ArColor LineColor(const core::ArLine& line)
{
    return line.spans.empty() ? core::ArColor::Default : line.spans[0].color;
}

struct RecordingConsole {
    std::vector<core::ArLine> out;
    std::unique_ptr<core::ArCommandInterpreter> interpreter;

    void Start(core::ArMemoryAccess* memory, core::ArHost host)
    {
        interpreter = std::make_unique<core::ArCommandInterpreter>(memory, std::move(host));
        interpreter->OnOutput = [this](const core::ArLine& line) { out.push_back(line); };
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const core::ArLine& line : out) texts.push_back(line.text);
        return texts;
    }
    std::vector<std::string> Run(const std::string& row)
    {
        out.clear();
        interpreter->ExecuteLine(row);
        return Texts();
    }
    // Every row a command printed, each ended by a line feed.
    std::string Listing(const std::string& row)
    {
        std::string text;
        for (const std::string& line : Run(row)) text += line + "\n";
        return text;
    }
    // The one row a command printed (a test failure when it printed another number of rows).
    std::string One(const std::string& row)
    {
        const std::vector<std::string> lines = Run(row);
        EXPECT_EQ(lines.size(), 1u) << row;
        return lines.empty() ? std::string() : lines[0];
    }
};

class ScratchFolderTest : public ::testing::Test {
protected:
    // A folder named after the test and the process, with the given subfolders made in it.
    ScratchFolderTest(const std::string& name, std::vector<std::string> subfolders)
        : m_dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))),
          m_subfolders(std::move(subfolders))
    {}
    void SetUp() override
    {
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        for (const std::string& folder : m_subfolders) std::filesystem::create_directories(m_dir / folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
    std::vector<std::string> m_subfolders;
};

}  // namespace vsl::test

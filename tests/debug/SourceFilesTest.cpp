// The source side of the debugger below its windows: the source file cache finds the files a line
// table names and splits them into display lines, reading only regular files of bounded size; the
// editor launcher starts the "code" first on PATH with the file made absolute and the line, through
// a real child process (a stub that writes down its arguments).

#include "core/debug/EditorLauncher.h"
#include "core/debug/SourceFileCache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using vsl::core::EditorLauncher;
using vsl::core::SourceFileCache;
using vsl::core::SourceFileStatus;

namespace {

struct SourceFolder {
    fs::path path = fs::path(testing::TempDir()) / ("vsl_source_files_" + std::to_string(::getpid()));
    SourceFolder() { fs::create_directories(path); }
    ~SourceFolder() { fs::remove_all(path); }
    void Write(const fs::path& name, const std::string& text) const
    {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

std::string ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SourceFileCache, FindsTheNamedFileBesideTheElfAndUnderRootsAndSaysWhyOneIsNotShown)
{
    SourceFolder folder;
    // The ELF in build/out; the sources as a cross build leaves them, under another machine's path.
    folder.Write("build/out/game.elf", "");
    folder.Write("build/src/gfx/blit.c", "int a;\r\n\tint b;\n");
    folder.Write("elsewhere/lib/util.c", "\xEF\xBB\xBFvoid f(void);\n");
    std::string binary(4095, 'x');
    binary += '\0';
    folder.Write("build/src/data.c", binary);
    std::string nearly(4096, 'x');
    nearly += '\0';
    folder.Write("build/src/late.c", nearly);
    folder.Write("build/src/big.c", std::string(SourceFileCache::kDefaultMaxFileBytes + 1, 'a'));
    ASSERT_EQ(::mkfifo((folder.path / "build/src/pipe.c").c_str(), 0600), 0);

    SourceFileCache cache;
    cache.SetElfPath((folder.path / "build/out/game.elf").string());
    cache.SetSearchRoots({(folder.path / "elsewhere").string()});
    struct Case {
        std::string named;
        SourceFileStatus status;
        std::string found;  // below the folder; empty for none
    };
    for (const Case& c :
         {Case{"C:\\work\\build\\src\\gfx\\blit.c", SourceFileStatus::Loaded, "build/src/gfx/blit.c"},
          Case{"/home/dev/project/lib/util.c", SourceFileStatus::Loaded, "elsewhere/lib/util.c"},
          Case{"../src/data.c", SourceFileStatus::NotText, "build/src/data.c"},
          Case{"../src/late.c", SourceFileStatus::Loaded, "build/src/late.c"},
          Case{"../src/big.c", SourceFileStatus::TooLarge, "build/src/big.c"},
          Case{"../src/pipe.c", SourceFileStatus::NotFound, ""}, Case{"<built-in>", SourceFileStatus::PseudoPath, ""},
          Case{"src/<stdin>", SourceFileStatus::PseudoPath, ""}, Case{"missing.c", SourceFileStatus::NotFound, ""}}) {
        SCOPED_TRACE(c.named);
        const vsl::core::SourceFile& file = cache.Get(c.named);
        EXPECT_EQ(file.status, c.status);
        if (!c.found.empty())
            EXPECT_EQ(fs::path(file.resolvedPath).lexically_normal(), (folder.path / c.found).lexically_normal());
    }
    // Tabs expanded, CR LF cut, the byte-order mark gone.
    EXPECT_EQ(cache.Get("C:\\work\\build\\src\\gfx\\blit.c").lines, (std::vector<std::string>{"int a;", "    int b;"}));
    EXPECT_EQ(cache.Get("/home/dev/project/lib/util.c").lines, (std::vector<std::string>{"void f(void);"}));
    EXPECT_EQ(cache.Get("../src/late.c").Line(1).size(), 512u + 3u);  // cut at 512 columns, then "..."
    EXPECT_FALSE(SourceFileCache::IsPseudoPath("<"));
    EXPECT_FALSE(SourceFileCache::IsPseudoPath("a<b>"));
}

TEST(SourceFileCache, SplitsLinesAsTheEditorShowsThem)
{
    SourceFileCache cache;
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    for (const Case& c : {Case{"", {}}, Case{"\n", {""}}, Case{"a\nb\n", {"a", "b"}}, Case{"a\n\n", {"a", ""}},
                          Case{"old\rmac\r", {"old", "mac"}}, Case{"abc\xC3\xA9", {"abc\xC3\xA9"}},
                          Case{"\xE9x", {"?x"}}, Case{"abc\tx", {"abc x"}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cache.SplitText(c.text), c.lines);
    }
    cache.SetTabWidth(8);
    EXPECT_EQ(cache.SplitText("abc\tx"), (std::vector<std::string>{"abc     x"}));
    cache.SetTabWidth(0);
    EXPECT_EQ(cache.TabWidth(), 1);
    cache.SetTabWidth(40);
    EXPECT_EQ(cache.TabWidth(), 16);
}

TEST(EditorLauncher, TheCodeFirstOnPathGetsTheAbsoluteFileAndLine)
{
    SourceFolder folder;
    // Two stubs: the first absolute folder's wins; a relative PATH entry is never searched.
    for (const char* stub : {"first", "second", "relative"}) {
        folder.Write(fs::path(stub) / "code", std::string("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"") +
                                                  (folder.path / stub).string() + "/args.tmp\" && /bin/mv \"" +
                                                  (folder.path / stub).string() + "/args.tmp\" \"" +
                                                  (folder.path / stub).string() + "/args\"\n");
        fs::permissions(folder.path / stub / "code", fs::perms::owner_all);
    }
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath != nullptr ? oldPath : "";
    const std::string cwd = fs::current_path().string();
    fs::current_path(folder.path);
    ::setenv("PATH",
             ("relative::" + (folder.path / "first").string() + ":" + (folder.path / "second").string()).c_str(), 1);
    std::string error;
    // A name from debug information that begins with "-" stays a file for the editor.
    const bool started = EditorLauncher::OpenInVsCode("-main.c", 12, error);
    ::setenv("PATH", saved.c_str(), 1);
    fs::current_path(cwd);
    ASSERT_TRUE(started) << error;
    const fs::path args = folder.path / "first" / "args";
    for (int wait = 0; wait < 500 && !fs::exists(args); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadWhole(args), "-g\n" + (folder.path / "-main.c").lexically_normal().string() + ":12\n");
    EXPECT_FALSE(fs::exists(folder.path / "second" / "args"));
    EXPECT_FALSE(fs::exists(folder.path / "relative" / "args"));

    // No launcher: the reason, and nothing started.
    ::setenv("PATH", "relative", 1);
    EXPECT_FALSE(EditorLauncher::OpenInVsCode("main.c", 1, error));
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_NE(error.find("VS Code was not found on PATH"), std::string::npos) << error;
    EXPECT_TRUE(EditorLauncher::MakeVsCodeGoto("/bin/code", "", 3).args.empty());
    EXPECT_EQ(EditorLauncher::MakeVsCodeGoto("/bin/code", "/src/a.c", 0).args,
              (std::vector<std::string>{"/bin/code", "-g", "/src/a.c:1"}));
}

}  // namespace

// The source side of the debugger below its windows: the source file cache finds the files a line
// table names and splits them into display lines, reading only regular files of bounded size; the
// editor launcher starts the "code" first on PATH with the file made absolute and the line, through
// a real child process (a stub that writes down its arguments).

#include "core/debug/CSourceLexer.h"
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
        if (!c.found.empty()) {
            EXPECT_EQ(fs::path(file.resolvedPath).lexically_normal(), (folder.path / c.found).lexically_normal());
        }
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

namespace {

using vsl::core::CLexState;
using vsl::core::CTokenType;

// The tokens of a line as "type:text" words, from the given state.
std::string Lexed(const std::string& line, CLexState& state)
{
    std::string out;
    for (const vsl::core::CToken& token : vsl::core::TokenizeCLine(line, state))
        out += (out.empty() ? "" : " ") + std::to_string(int(token.type)) + ":" +
               line.substr(size_t(token.start), size_t(token.length));
    return out;
}

TEST(CSourceLexer, LinesColourAsTheWholeFileWould)
{
    // 1 keyword, 2 type, 3 directive, 4 string, 5 char, 6 number, 7 comment, 8 identifier,
    // 9 function, 10 operator, 11 punctuation, 0 plain.
    struct Case {
        std::string line;
        std::string tokens;
    };
    for (const Case& c :
         {Case{"#include <exec/types.h>", "3:#include 0:  4:<exec/types.h>"},
          Case{"a < b > c", "8:a 0:  10:< 0:  8:b 0:  10:> 0:  8:c"}, Case{"  #  define X", "0:   3:#  define 0:  8:X"},
          Case{"if (x) return sizeof(int);", "1:if 0:  11:( 8:x 11:) 0:  1:return 0:  1:sizeof 11:( 2:int 11:);"},
          Case{"f();", "9:f 11:();"}, Case{"p->x <<= 1;", "8:p 10:-> 8:x 0:  10:<<= 0:  6:1 11:;"},
          Case{"a+// c", "8:a 10:+ 7:// c"},
          Case{"x = 1.5f + .5 + 1'000 + 0x1E+2;",
               "8:x 0:  10:= 0:  6:1.5f 0:  10:+ 0:  6:.5 0:  10:+ 0:  6:1'000 0:  10:+ 0:  6:0x1E+2 11:;"},
          Case{"c = '\\''; d = L'x';", "8:c 0:  10:= 0:  5:'\\'' 11:; 0:  8:d 0:  10:= 0:  5:L 5:'x' 11:;"},
          Case{"s = u8\"hi\";", "8:s 0:  10:= 0:  4:u8 4:\"hi\" 11:;"}, Case{"/* a */ b", "7:/* a */ 0:  8:b"},
          Case{"`", "0:`"}}) {
        SCOPED_TRACE(c.line);
        CLexState state;
        EXPECT_EQ(Lexed(c.line, state), c.tokens);
    }
    // State carried between lines: a block comment, a raw string, a continued string and directive.
    const std::vector<std::string> file{"/* open", "still */ int x;", "R\"xy(a \" b", ")xy\" ;",   "\"abc \\",
                                        "def\" x", "#define M(a) \\", "  (a)",        "int y; \\", "int z;"};
    const std::vector<CLexState> states = vsl::core::ScanCLineStates(file);
    ASSERT_EQ(states.size(), file.size() + 1);
    EXPECT_TRUE(states[1].inBlockComment);
    EXPECT_FALSE(states[2].inBlockComment);
    EXPECT_TRUE(states[3].inRawString);
    EXPECT_EQ(states[3].rawDelimiter, "xy");
    EXPECT_TRUE(states[5].inString);
    EXPECT_TRUE(states[7].inPreprocessor);
    EXPECT_FALSE(states[8].inPreprocessor);
    EXPECT_FALSE(states[10].inPreprocessor);  // an ordinary line ending in a backslash sets nothing
    CLexState state = states[3];
    EXPECT_EQ(Lexed(file[3], state), "4:)xy\" 0:  11:;");
    EXPECT_TRUE(vsl::core::IsCommentOrBlankLine("  // note", {}));
    EXPECT_TRUE(vsl::core::IsCommentOrBlankLine("inside", states[1]));
    EXPECT_FALSE(vsl::core::IsCommentOrBlankLine(";", {}));
    EXPECT_EQ(vsl::core::CTokenColor(CTokenType::Keyword), 20);
    EXPECT_EQ(vsl::core::CTokenColor(CTokenType::Plain), 0);
}

}  // namespace

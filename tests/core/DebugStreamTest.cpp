/*
 * Checks the debug log: how written text becomes lines, how many are kept, how writing threads
 * share it, how it is saved, and how typed lines reach registered commands. Lines reads the whole
 * log back, so the tests compare complete contents, including the open last line that is empty
 * after a line feed. Recorder is a command that keeps what it was run with. The help text, the
 * command list and the show and hide messages go into the same log as ordinary writes.
 */
#include "framework/core/QNDebugStreamW95.h"
#include "platform/PlatPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The count and the lines are fetched in separate calls, so the result is a consistent picture
// only while no other thread writes.
std::vector<std::string> Lines(cQNDebugStream& stream) {
    std::vector<std::string> lines;
    for (u32 i = 0; i < stream.GetLineCount(); ++i) {
        lines.push_back(stream.GetLine(i).Text());
    }
    return lines;
}

using Log = std::vector<std::string>;

// A command that notes the lines it was run with.
class Recorder : public cQNDebugCommand {
public:
    Recorder(const char* name, const char* usage) : cQNDebugCommand(name, usage) {}
    // Adds one entry for each run, so the size counts the calls and the text shows exactly what
    // was passed.
    void Run(const char* line) override { runs.emplace_back(line); }
    std::vector<std::string> runs;
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(QNDebugStream, WritesLines) {
    cQNDebugStreamW95 stream;
    stream.Write("abc\ndef\n");
    EXPECT_EQ(Lines(stream), (Log{"abc", "def", ""}));
    // Text goes into the open last line, so xyz fills the empty one and the next write extends it
    // to xyz123.
    stream.Write("xyz");
    EXPECT_EQ(Lines(stream), (Log{"abc", "def", "xyz"}));
    stream.Write("123\n");
    EXPECT_EQ(Lines(stream), (Log{"abc", "def", "xyz123", ""}));
    stream.Write("\n\nq");
    EXPECT_EQ(Lines(stream), (Log{"abc", "def", "xyz123", "", "", "q"}));
    // Neither an empty text nor a null pointer adds a line.
    stream.Write("");
    stream.Write(nullptr);
    EXPECT_EQ(stream.GetLineCount(), 6u);

    cQNDebugStreamW95 lone;
    // On an empty log a lone line feed gives one line, not two, because it only opens the first.
    lone.Write("\n");
    EXPECT_EQ(Lines(lone), (Log{""}));

    cQNDebugStreamW95 chained;
    cQNString tail("tail\n");
    chained << "head " << tail;
    chained.WriteString(cQNString("more"));
    EXPECT_EQ(Lines(chained), (Log{"head tail", "more"}));
}

TEST(QNDebugStream, KeepsTheLast2500Lines) {
    cQNDebugStreamW95 stream;
    for (int i = 0; i < 2600; ++i) {
        stream.Write(("line " + std::to_string(i) + "\n").c_str());
    }
    ASSERT_EQ(stream.GetLineCount(), 2500u);
    // The 2600 writes make 2601 lines with the open one, so the oldest 101, numbers 0 to 100, are
    // dropped.
    EXPECT_EQ(stream.GetLine(0).Text(), "line 101");
    EXPECT_EQ(stream.GetLine(2498).Text(), "line 2599");
    EXPECT_EQ(stream.GetLine(2499).Text(), "");
    // Empty lines count towards the limit like any others.
    for (int i = 0; i < 3000; ++i) {
        stream.Write("\n");
    }
    EXPECT_EQ(stream.GetLineCount(), 2500u);
}

TEST(QNDebugStream, FourThreadsLeaveWholeLines) {
    cQNDebugStreamW95 stream;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The number t is captured by value, since the loop goes on changing its own copy while
        // the thread runs.
        threads.emplace_back([&stream, t] {
            for (int i = 0; i < 10000; ++i) {
                std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i);
                // Text and line feed go in one call, because only a single write is kept together.
                // Two calls would let another thread's text in between.
                stream.Write((line + "\n").c_str());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    Log lines = Lines(stream);
    ASSERT_EQ(lines.size(), 2500u);
    EXPECT_EQ(lines.back(), "");
    // Each thread's lines are whole and, being its latest, run on to its last one.
    int next[4] = {-1, -1, -1, -1};
    // Stops before the last entry, the empty open line, which does not fit the pattern.
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
        int t = -1;
        int i = -1;
        char rest = 0;
        // The third conversion succeeds only if something follows the number, so a result of
        // exactly 2 means that the line ends there.
        ASSERT_EQ(std::sscanf(lines[k].c_str(), "thread %d line %d%c", &t, &i, &rest), 2)
            << lines[k];
        ASSERT_TRUE(t >= 0 && t < 4);
        // A thread's first surviving line may have any number, since older ones were dropped. From
        // then on the numbers must rise by one.
        if (next[t] >= 0) {
            EXPECT_EQ(i, next[t]) << lines[k];
        }
        next[t] = i + 1;
    }
    for (int t = 0; t < 4; ++t) {
        // A thread that finished early may have no line left among the last 2500, so its entry can
        // still be -1.
        if (next[t] >= 0) {
            EXPECT_EQ(next[t], 10000) << t;
        }
    }
}

TEST(QNDebugStream, Commands) {
    cQNDebugStreamW95 stream;
    Recorder font("font", "font <size> <face>");
    Recorder quit("quit", "quit");
    stream.ExecuteCommand(cQNString("help"));
    EXPECT_EQ(stream.GetLineCount(), 0u);

    stream.AddCommand(&font);
    stream.AddCommand(&quit);
    // Blanks before the name are skipped for the match, yet the command receives the line
    // untrimmed.
    stream.ExecuteCommand(cQNString("  font 12 Arial "));
    EXPECT_EQ(font.runs, (Log{"  font 12 Arial "}));
    stream.ExecuteCommand(cQNString("Font 12 Arial"));
    stream.ExecuteCommand(cQNString("   "));
    stream.ExecuteCommand(cQNString("font\t12")); // a tab does not separate
    // Still one run: a registered name must match in case, so Font does not reach it, and a line
    // of blanks runs nothing.
    EXPECT_EQ(font.runs.size(), 1u);
    EXPECT_TRUE(quit.runs.empty());

    // Adding a command twice makes it run twice, which takes the count from 1 to 3. One removal
    // takes out both entries.
    stream.AddCommand(&font);
    stream.ExecuteCommand(cQNString("font 9"));
    EXPECT_EQ(font.runs.size(), 3u);
    stream.RemoveCommand(&font);
    stream.ExecuteCommand(cQNString("font 9"));
    EXPECT_EQ(font.runs.size(), 3u);

    stream.AddCommand(&font);
    // Unlike registered names, help is accepted with a capital and with words after it. It lists
    // name and usage in the order of adding, and font now comes after quit because it was removed
    // and added again.
    stream.ExecuteCommand(cQNString("Help me"));
    EXPECT_EQ(Lines(stream), (Log{"quit quit", "font font <size> <face>", ""}));

    std::vector<cQNString> words;
    // Only blanks separate words and runs of them count once, so the tab stays inside the second
    // word.
    EXPECT_EQ(stream.SplitLine(cQNString(" a  b\tc d "), words), 3u);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[1].Text(), "b\tc");
    EXPECT_EQ(stream.SplitLine(cQNString(""), words), 0u);
}

TEST(QNDebugStream, ListsCommands) {
    // On an empty log the frame's first line feed opens the first line.
    cQNDebugStreamW95 empty;
    empty.ListCommands("");
    EXPECT_EQ(Lines(empty), (Log{"***************************", "Current Commands:", "",
                                 "***************************", ""}));

    cQNDebugStreamW95 stream;
    Recorder font("font", "font <size>");
    Recorder quit("quit", "quit now");
    stream.AddCommand(&font);
    stream.AddCommand(&quit);
    stream.Write("before");
    // A null filter lists everything, as an empty one does. The usages follow one another on one
    // line, since no line feed is written between them.
    stream.ListCommands(nullptr);
    EXPECT_EQ(Lines(stream), (Log{"before", "***************************", "Current Commands:",
                                  "font - usage: font <size>quit - usage: quit now",
                                  "***************************", ""}));

    cQNDebugStreamW95 filtered;
    filtered.AddCommand(&font);
    // A filter that matches nothing writes nothing at all, and one that matches gives the bare
    // entry without the frame.
    filtered.ListCommands("nothing");
    EXPECT_EQ(filtered.GetLineCount(), 0u);
    filtered.ListCommands("font");
    EXPECT_EQ(Lines(filtered), (Log{"font - usage: font <size>"}));
}

TEST(QNDebugStream, SavesIntoAnExistingFileOnly) {
    voxtest::TempFolder folder;
    cQNDebugStreamW95 stream;
    stream.Write("12345678\n");
    // Lines "12345678" and the empty open line: ten bytes.
    std::string missing = plat::MapToWindowsPath(folder.Path() + "/missing.txt", false);
    EXPECT_FALSE(stream.SaveToFile(cQNString(missing)));

    std::string old(1000, 'o');
    folder.MakeFile("Debug Output.txt", old);
    std::string host = folder.Path() + "/Debug Output.txt";
    EXPECT_TRUE(stream.SaveToFile(cQNString(plat::MapToWindowsPath(host, false))));
    // The file is overwritten from its start and not cut off: ten new bytes replace the first ten,
    // and the other 990 remain.
    EXPECT_EQ(ReadFile(host), "12345678\n\n" + old.substr(10));

    // A symbolic link planted under the name is not followed.
    folder.MakeFile("target.txt", "keep");
    std::string link = folder.Path() + "/link.txt";
    ASSERT_EQ(symlink((folder.Path() + "/target.txt").c_str(), link.c_str()), 0);
    EXPECT_FALSE(stream.SaveToFile(cQNString(plat::MapToWindowsPath(link, false))));
    EXPECT_EQ(ReadFile(folder.Path() + "/target.txt"), "keep");
    // A folder is refused as a target too.
    EXPECT_FALSE(stream.SaveToFile(cQNString(plat::MapToWindowsPath(folder.Path(), true))));
}

TEST(QNDebugStream, ShowHideAndTheServicePart) {
    cQNDebugStreamW95 stream;
    EXPECT_FALSE(stream.IsShown());
    // Hiding a stream that is not shown still logs its message.
    stream.Hide();
    EXPECT_EQ(Lines(stream), (Log{"Debug Window Hidden.", ""}));
    stream.Show();
    EXPECT_TRUE(stream.IsShown());
    // Index 1 is the line that the hide message had left open.
    EXPECT_EQ(stream.GetLine(1).Text(), "Debug Window Shown.");
    EXPECT_FALSE(stream.SetFont(cQNString("Arial"), 12));
    EXPECT_EQ(stream.GetPriority(), 4000000);
    EXPECT_TRUE(stream.Init());
    EXPECT_TRUE(stream.Tick(1));
    EXPECT_TRUE(stream.Shutdown());

    void* out = nullptr;
    ASSERT_TRUE(stream.QueryInterface(kIID_IQNDebugStream, &out));
    EXPECT_EQ(out, static_cast<cIQNDebugStream*>(&stream));
    // Two releases answer a single QueryInterface. The stream is a local variable, so a Release
    // that deleted it would hand stack memory to the heap.
    EXPECT_EQ(stream.Release(), 0u); // never deleted
    EXPECT_EQ(stream.Release(), 0u);
}

} // namespace

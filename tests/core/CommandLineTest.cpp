/*
 * Checks how a command line text is cut into arguments, how arguments are joined into such a text,
 * and how switches are looked up in it. Split turns a text into a plain vector, so the tests can
 * compare whole argument lists. The joining tests pass what plat::BuildCommandLine produces back
 * through Split, which holds the builder and the splitter to one quoting rule. The lookup tests
 * question a cQNCommandLine directly and preset the output text to a mark, so an output that was
 * left alone can be told from an empty one.
 */
#include "framework/core/QNCommandLine.h"

#include "platform/PlatSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies each argument into its own string, so the result stays valid after the line is destroyed
// on return.
std::vector<std::string> Split(const std::string& text) {
    cQNCommandLine line(text.c_str());
    std::vector<std::string> args;
    for (u32 i = 0; i < line.GetCount(); ++i) {
        args.push_back(line.GetArg(i));
    }
    return args;
}

using Args = std::vector<std::string>;

// Quotes come off only when they enclose the whole argument: name="a b" keeps them, but they still
// stop its blank from splitting. In "alpha \t beta" the first blank ends alpha, the tab ends an
// empty argument at once, and the blank after it is skipped. A tab at the end therefore leaves an
// empty last argument, while blanks at the end leave none.
TEST(QNCommandLine, SplitsAsTheSystemLineIsSplit) {
    struct Case {
        std::string text;
        Args args;
    } cases[] = {
        {"   alpha    beta   ", {"alpha", "beta"}},
        {"alpha\tbeta", {"alpha", "beta"}},
        {"alpha \t beta", {"alpha", "", "beta"}}, // only blanks are skipped after a separator
        {"\"C:\\Program Files\\Vox\\Voxwright\" -w", {"C:\\Program Files\\Vox\\Voxwright", "-w"}},
        {"name=\"a b\" x", {"name=\"a b\"", "x"}},
        {"alpha\t", {"alpha", ""}},
        {"alpha\nbeta", {"alpha", "beta"}},
        {"\talpha", {"", "alpha"}},
        {"", {}},
        {"    ", {}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"", {""}},
        // An unbalanced quote keeps the rest as one argument, quote included.
        {"a \"b c d", {"a", "\"b c d"}},
        {"x say\"hi there\" y", {"x", "say\"hi there\"", "y"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Split(c.text), c.args) << "[" << c.text << "]";
    }
}

TEST(QNCommandLine, TheLayersLineSplitsBackToItsArguments) {
    const Args lists[] = {
        {"-w", "-r800x600"},
        {"two words", "tab\there", "new\nline"},
        {"", "after-empty", ""},
        {"-dmy device"},
        {},
    };
    for (const Args& args : lists) {
        std::string program = "C:\\Program Files\\Vox\\Voxwright";
        // The splitter returns the program path as argument 0, so it heads the expected list, and
        // an empty argument list still gives one entry.
        Args expected = {program};
        expected.insert(expected.end(), args.begin(), args.end());
        std::string line;
        // Stops the test on failure, because an unbuilt line would only add a misleading mismatch
        // below.
        ASSERT_TRUE(plat::BuildCommandLine(program, args, &line));
        EXPECT_EQ(Split(line), expected);
    }
    // The real line starts with the program's own path.
    std::string line;
    ASSERT_TRUE(plat::GetCommandLine(&line));
    Args real = Split(line);
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real[0], plat::GetModuleFileName());
}

// Each argument either comes back from the splitter exactly as it went in, or the line is
// refused, naming it; a quote inside an argument never makes a switch of its own.
TEST(QNCommandLine, EveryArgumentComesBackWholeOrIsRefused) {
    // An odd number of quotes is refused throughout. With an even number the outcome depends on
    // which blanks end up inside quotes: a b"c d" needs added quotes for its first blank, but then
    // the quote before c closes the added one, and the blank between c and d would split the
    // argument.
    struct Case {
        std::string arg;
        bool passes;
    } cases[] = {
        {"plain", true},
        {"", true},
        {"two words", true},
        {" leading blank", true},
        {"trailing blank ", true},
        {"tab\there", true},
        {"\tstarts with a tab", true},
        {"new\nline", true},
        {"C:\\Data\\", true},
        {"back\\\\slashes\\", true},
        {"a\" -Install \"b", true}, // the quotes keep the blanks inside
        {"say\"hi there\"", true},
        {"\"quoted\"", true},
        {"\"\"", true},
        {"x\"\"y", true},
        {"\"a\" \"b\"", true},
        {"name=\"a b\"", true},
        {"-w", true},
        {"\"", false},
        {"a\"b", false},
        {"odd\" quote", false},
        {"\"a b\"", false}, // the splitter would take its quotes off
        {"a b\"c d\"", false},
        {"\"a b\" c", false},
        {"name=\"a b\" -w", false},
        {"\"a\" -Install \"b\"", true}, // inside added quotes its blanks are inside
    };
    const std::string program = "C:\\Vox\\Voxwright";
    for (const Case& c : cases) {
        // Each argument is tried both before and after -w, so one that swallows its neighbour or
        // spills into it shows up in either position.
        for (bool last : {true, false}) {
            SCOPED_TRACE(testing::Message() << "[" << c.arg << "]" << (last ? " last" : " first"));
            const Args args = last ? Args{"-w", c.arg} : Args{c.arg, "-w"};
            std::string line = "untouched";
            // 99 is no index into these three arguments, so the check on a refusal proves that the
            // call stored a value.
            size_t refused = 99;
            const bool built = plat::BuildCommandLine(program, args, &line, &refused);
            EXPECT_EQ(built, c.passes);
            if (built) {
                // The parentheses around the braced list keep the macro from taking its commas as
                // argument separators.
                EXPECT_EQ(Split(line), (Args{program, args[0], args[1]})) << line;
            } else {
                // A refusal leaves the caller's text as it was. The reported index counts the
                // program as 0, so args[0] is 1 and args[1] is 2.
                EXPECT_EQ(line, "untouched");
                EXPECT_EQ(refused, last ? 2u : 1u);
            }
        }
    }
    std::string line;
    size_t refused = 99;
    // An unbalanced quote in the program path is refused as well, with index 0.
    EXPECT_FALSE(plat::BuildCommandLine("C:\\odd\"folder\\Voxwright", {}, &line, &refused));
    EXPECT_EQ(refused, 0u);
}

// The value is whatever follows the letter in the same argument, and the first matching switch
// wins, so -r800 hides -r1024. The letter's case is ignored, and a dash, slash or backslash opens
// a switch. A bare -f counts as found but leaves the output alone, so a default put there
// beforehand survives. Stripping needs a quote at both ends: -x" keeps its single quote.
TEST(QNCommandLine, GetOptionMatchesTheLetterAfterAnySwitch) {
    struct Case {
        std::string line;
        char letter;
        bool strip;
        bool found;
        std::string value; // "<unchanged>" when out keeps its text
    } cases[] = {
        {"prog -fwindow", 'f', false, true, "window"},
        {"prog /Fwindow", 'f', false, true, "window"},
        {"prog \\fwindow", 'F', false, true, "window"},
        {"prog -f", 'f', false, true, "<unchanged>"},
        {"prog -x\"\"", 'x', true, true, ""},
        {"prog -x\"a\"", 'x', true, true, "a"},
        {"prog -x\"a\"", 'x', false, true, "\"a\""},
        {"prog -x\"", 'x', true, true, "\""},
        {"prog f -g", 'f', false, false, "<unchanged>"},
        {"prog -1x", '1', false, true, "x"},
        {"prog -r800 -r1024", 'r', false, true, "800"},
    };
    for (const Case& c : cases) {
        cQNCommandLine line(c.line.c_str());
        cQNString out("<unchanged>");
        EXPECT_EQ(line.GetOption(c.letter, &out, c.strip), c.found) << c.line;
        EXPECT_EQ(out.Text(), c.value) << c.line;
    }
}

// Unlike the one-letter lookup, the name's case counts here, and a switch with nothing after its
// colon is reported as not found. Stripping takes one quote off each end even when the two differ,
// as in "bmp'. An empty name matches nothing.
TEST(QNCommandLine, GetNamedOptionNeedsTheExactNameAndAColon) {
    struct Case {
        std::string line;
        std::string name;
        bool strip;
        bool found;
        std::string value;
    } cases[] = {
        {"prog -flipping:off", "flipping", false, true, "off"},
        {"prog -flipping:off", "Flipping", false, false, "<unchanged>"},
        {"prog /cursor:'bmp'", "cursor", true, true, "bmp"},
        {"prog /cursor:\"bmp'", "cursor", true, true, "bmp"},
        {"prog /cursor:'bmp'", "cursor", false, true, "'bmp'"},
        {"prog -flipping:", "flipping", false, false, "<unchanged>"},
        {"prog -flipping", "flipping", false, false, "<unchanged>"},
        {"prog flipping:off", "flipping", false, false, "<unchanged>"},
        {"prog -flip:x", "", false, false, "<unchanged>"},
    };
    for (const Case& c : cases) {
        cQNCommandLine line(c.line.c_str());
        cQNString name(c.name);
        cQNString out("<unchanged>");
        EXPECT_EQ(line.GetNamedOption(&name, &out, c.strip), c.found) << c.line;
        EXPECT_EQ(out.Text(), c.value) << c.line;
    }
}

// Both searches return the argument's index with the program at 0, or -1. FindExact compares whole
// arguments with their case, while Find accepts a part: WIND lies in -windowed at index 2 once the
// flag lets case be ignored. Searching for an empty text fails either way.
TEST(QNCommandLine, FindAndFindExact) {
    cQNCommandLine line("prog -Install -windowed");
    cQNString install("-Install");
    cQNString lower("-install");
    cQNString part("WIND");
    cQNString empty("");
    EXPECT_EQ(line.FindExact(&install), 1);
    EXPECT_EQ(line.FindExact(&lower), -1);
    EXPECT_EQ(line.Find(&part, true), -1);
    EXPECT_EQ(line.Find(&part, false), 2);
    EXPECT_EQ(line.Find(&empty, false), -1);
    EXPECT_EQ(line.Find(&empty, true), -1);
}

TEST(QNCommandLine, CopiesKeepArgumentsAndText) {
    cQNCommandLine line("  prog -a  ");
    cQNCommandLine copy;
    copy.CopyFrom(line);
    cQNString text;
    EXPECT_TRUE(copy.GetText(&text));
    // The kept text has lost its outer blanks, and the copy carries that trimmed form.
    EXPECT_EQ(text.Text(), "prog -a");
    EXPECT_EQ(copy.GetCount(), 2u);
    EXPECT_EQ(copy.GetArgString(1)->Text(), "-a");

    // Starts from a pointer that is not null, or the last check could not tell a cleared output
    // from an untouched one.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_FALSE(line.QueryInterface(0xBAD, &out));
    EXPECT_EQ(out, nullptr); // cleared first
}

} // namespace

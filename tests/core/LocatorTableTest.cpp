#include "framework/core/QNLocatorTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Every (host, rest) of a scheme, in the order ForEach visits them.
Entries Visit(cQNLocatorTable& table, const char* scheme) {
    // The callback captures nothing, so the list to fill travels through the context pointer.
    // ForEach is expected to answer true even when the scheme has no entries, so an empty list is
    // a valid result.
    Entries seen;
    EXPECT_TRUE(table.ForEach(
        scheme,
        [](const cQNString* host, const cQNString* rest, void* context) {
            static_cast<Entries*>(context)->push_back({host->Text(), rest->Text()});
            return false; // the answer is not used
        },
        &seen));
    return seen;
}

bool Add(cQNLocatorTable& table, const char* text) {
    // The string dies when this function returns, so later lookups work only because the table
    // keeps its own copy.
    cQNString entry(text);
    return table.Add(&entry);
}

TEST(LocatorTable, ComposeAndAddRoundTrip) {
    cQNLocatorTable table;
    cQNString host("0x000005A6");
    cQNString rest("0");
    cQNString text;
    // Host and rest go in separately, and the composed text must split back into the same two
    // parts when added.
    ASSERT_TRUE(table.Compose("cogamecmd", &host, &rest, &text));
    EXPECT_EQ(text.Text(), "cogamecmd://0x000005A6/0");
    EXPECT_TRUE(Visit(table, "cogamecmd").empty()) << "Compose leaves the table alone";
    ASSERT_TRUE(table.Add(&text));
    EXPECT_EQ(Visit(table, "cogamecmd"), (Entries{{"0x000005A6", "0"}}));

    cQNString found;
    EXPECT_TRUE(table.Find("cogamecmd", &host, &found));
    EXPECT_EQ(found.Text(), "0");
}

TEST(LocatorTable, AddSplitsAtTheFirstSeparators) {
    struct Case {
        const char* text;
        bool added;
        const char* scheme;
        Entries entries;
    };
    const Case cases[] = {
        {"a://h/r/x/y", true, "a", {{"h", "r"}}},
        {"a://h/", true, "a", {{"h", ""}}},
        {"a:///r", true, "a", {{"", "r"}}},
        {"a://h//r", true, "a", {{"h", ""}}},
        {"://h/r", true, "", {{"h", "r"}}},
        {"a:/h/r", false, "a", {}},
        {"a//h/r", false, "a", {}},
        {"a://h", false, "a", {}},
        {"", false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new table for each case, so a refused text must leave it empty.
        cQNLocatorTable table;
        EXPECT_EQ(Add(table, c.text), c.added);
        EXPECT_EQ(Visit(table, c.scheme), c.entries);
    }
    cQNLocatorTable table;
    EXPECT_FALSE(table.Add(nullptr));
}

TEST(LocatorTable, EntriesOfOneSchemeKeepTheirOrderAndDuplicates) {
    cQNLocatorTable table;
    ASSERT_TRUE(Add(table, "QNMsgBoxCMDID://0x03728C87/0x19981201"));
    // An entry of another scheme is put in between to show that it neither appears in the first
    // scheme's list nor disturbs its order.
    ASSERT_TRUE(Add(table, "QNRegWin://0x1/2"));
    ASSERT_TRUE(Add(table, "QNMsgBoxCMDID://0x00000001/0x00000002"));
    ASSERT_TRUE(Add(table, "QNMsgBoxCMDID://0x03728C87/0x19981201"));
    EXPECT_EQ(Visit(table, "QNMsgBoxCMDID"), (Entries{{"0x03728C87", "0x19981201"},
                                                      {"0x00000001", "0x00000002"},
                                                      {"0x03728C87", "0x19981201"}}));
    EXPECT_EQ(Visit(table, "QNRegWin"), (Entries{{"0x1", "2"}}));
}

TEST(LocatorTable, ForEachAnswersFalseWithoutACallbackOrContext) {
    cQNLocatorTable table;
    ASSERT_TRUE(Add(table, "s://h/r"));
    EXPECT_TRUE(Visit(table, "none").empty());
    int calls = 0;
    auto count = [](const cQNString*, const cQNString*, void* context) {
        ++*static_cast<int*>(context);
        return true;
    };
    // A null context is refused even though the callback is valid, so a caller with no data of its
    // own must still pass some pointer.
    EXPECT_FALSE(table.ForEach("s", count, nullptr));
    EXPECT_FALSE(table.ForEach("s", nullptr, &calls));
    EXPECT_FALSE(table.ForEach(nullptr, count, &calls));
    // The refused calls must not have reached the callback, which would otherwise have raised the
    // count.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(table.ForEach("s", count, &calls));
    EXPECT_EQ(calls, 1);
}

TEST(LocatorTable, SchemesAndHostsCompareExactly) {
    cQNLocatorTable table;
    ASSERT_TRUE(Add(table, "QNRegWin://Host/first"));
    ASSERT_TRUE(Add(table, "QNRegWin://host/second"));
    ASSERT_TRUE(Add(table, "QNRegWin://host/third"));
    EXPECT_TRUE(Visit(table, "qnregwin").empty());

    struct Case {
        const char* scheme;
        const char* host;
        bool found;
        const char* rest;
    };
    // "Host" and "host" are different hosts, and the scheme's case counts as well. Of the two
    // entries for "host" the earlier one wins, giving "second" and not "third".
    const Case cases[] = {
        {"QNRegWin", "host", true, "second"}, // the first entry with an equal host
        {"QNRegWin", "Host", true, "first"},      {"QNRegWin", "HOST", false, "unchanged"},
        {"qnregwin", "host", false, "unchanged"}, {nullptr, "host", false, "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        cQNString host(c.host);
        // Preset so that a failed search can be seen to leave the output alone.
        cQNString rest("unchanged");
        EXPECT_EQ(table.Find(c.scheme, &host, &rest), c.found);
        EXPECT_EQ(rest.Text(), c.rest);
    }
}

TEST(LocatorTable, ComposeNeedsAScheme) {
    cQNLocatorTable table;
    cQNString host("h");
    cQNString rest("r");
    cQNString out("unchanged");
    // Without a scheme nothing is composed, and the output keeps its old text.
    EXPECT_FALSE(table.Compose(nullptr, &host, &rest, &out));
    EXPECT_EQ(out.Text(), "unchanged");
}

TEST(LocatorTable, RemoveTakesOutTheFirstEqualEntry) {
    cQNLocatorTable table;
    ASSERT_TRUE(Add(table, "s://h/1"));
    ASSERT_TRUE(Add(table, "s://h/2"));
    ASSERT_TRUE(Add(table, "s://h/1"));
    ASSERT_TRUE(Add(table, "t://h/1"));
    struct Case {
        const char* text;
        bool removed;
        Entries left; // of scheme "s"
    };
    const Case steps[] = {
        {"s://h/1", true, {{"h", "2"}, {"h", "1"}}},
        {"s://h/3", false, {{"h", "2"}, {"h", "1"}}},
        {"s://x/2", false, {{"h", "2"}, {"h", "1"}}},
        {"s://h", false, {{"h", "2"}, {"h", "1"}}},
        {"s://h/2/more", true, {{"h", "1"}}},
        {"s://h/1", true, {}},
        {"s://h/1", false, {}},
    };
    for (const Case& step : steps) {
        SCOPED_TRACE(step.text);
        cQNString text(step.text);
        EXPECT_EQ(table.Remove(&text), step.removed);
        EXPECT_EQ(Visit(table, "s"), step.left);
    }
    // The entry of "t" has the same host and rest as those removed, so it survives only because
    // the scheme is compared too.
    EXPECT_EQ(Visit(table, "t"), (Entries{{"h", "1"}}));
}

} // namespace

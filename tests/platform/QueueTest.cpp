/*
 * Drives the message queue from both ends: PostMessage and PostQuitMessage add records,
 * PeekMessage finds them by window and number range, and DispatchMessage hands them to a
 * registered procedure. The tests check which records a filter takes and that the others keep
 * their order, also with four posting threads and with a loop nested inside dispatch. The queue is
 * shared by all tests here, so the fixture empties it around each one.
 */
#include "platform/PlatQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using plat::Message;
using plat::Word;

class PlatQueue : public ::testing::Test {
protected:
    // Cleared before and after, since a quit left behind would pass the filters of the next test.
    void SetUp() override { plat::ClearMessageQueue(); }
    void TearDown() override { plat::ClearMessageQueue(); }
};

// Removes all records the range lets through and gives their numbers in the order taken. Both ends
// belong to the range, and 0 to 0 means no filter.
std::vector<plat::u32> DrainNumbers(plat::u32 first, plat::u32 last) {
    std::vector<plat::u32> out;
    Message m;
    while (plat::PeekMessage(&m, nullptr, first, last, true)) {
        out.push_back(m.message);
    }
    return out;
}

TEST_F(PlatQueue, RangeFiltersTakeTheirNumbersAndLeaveTheRestInOrder) {
    int window = 0;
    const plat::u32 posted[] = {0x100, 0x200, 0x102, 0x500, 0x20A, 0x100, 0x200};
    for (plat::u32 n : posted) {
        plat::PostMessage(&window, n, n, 0);
    }
    plat::PostQuitMessage(3);
    plat::PostMessage(&window, 0x102, 0, 0);

    // Keyboard range: the quit passes every filter, in its place.
    EXPECT_EQ(DrainNumbers(0x100, 0x108),
              (std::vector<plat::u32>{0x100, 0x102, 0x100, plat::kMsgQuit, 0x102}));
    // The quit is gone with the first drain, so it does not show up again. The 0x500 lying between
    // these records is stepped over and stays.
    EXPECT_EQ(DrainNumbers(0x200, 0x20E), (std::vector<plat::u32>{0x200, 0x20A, 0x200}));
    // With no filter this takes whatever is left, which shows that just one record remained.
    EXPECT_EQ(DrainNumbers(0, 0), (std::vector<plat::u32>{0x500}));
}

TEST_F(PlatQueue, QuitCarriesItsCodeAndPassesAWindowFilter) {
    int window = 0;
    int other = 0;
    // Posted ahead of the quit, so the peek has to step over another window's record to find it.
    plat::PostMessage(&other, 0x500, 0, 0);
    plat::PostQuitMessage(-1);
    Message m;
    ASSERT_TRUE(plat::PeekMessage(&m, &window, 0x100, 0x108, false));
    EXPECT_EQ(m.message, plat::kMsgQuit);
    // The code sits in the low 32 bits of a wider field; narrowing first gives -1 whether or not
    // the upper bits were filled.
    EXPECT_EQ(static_cast<plat::i32>(static_cast<plat::u32>(m.wParam)), -1);
    EXPECT_EQ(plat::GetQueuedMessageCount(), 2u); // not removed
    // This time the quit is removed, though neither the window nor the range names it.
    ASSERT_TRUE(plat::PeekMessage(&m, &window, 0x500, 0x500, true));
    EXPECT_EQ(m.message, plat::kMsgQuit);
    // The other window's record does not pass a filter for this window.
    EXPECT_FALSE(plat::PeekMessage(&m, &window, 0x500, 0x500, true));
    EXPECT_TRUE(plat::PeekMessage(&m, &other, 0x500, 0x500, true));
}

TEST_F(PlatQueue, PointerWideParametersComeBackWhole) {
    int window = 0;
    static int target;
    // A trip through a signed 32-bit field would widen this to all ones on a 64-bit system, and a
    // pointer would lose its upper half.
    plat::PostMessage(&window, 0x500, static_cast<Word>(0xFFFFFFFFu),
                      reinterpret_cast<Word>(&target));
    Message m;
    ASSERT_TRUE(plat::PeekMessage(&m, nullptr, 0, 0, true));
    EXPECT_EQ(m.window, &window);
    EXPECT_EQ(m.wParam, 0xFFFFFFFFu);
    EXPECT_EQ(reinterpret_cast<int*>(m.lParam), &target);
}

TEST_F(PlatQueue, FourPostingThreadsLoseNothingAndKeepTheirOrder) {
    constexpr int kThreads = 4;
    constexpr Word kEach = 100000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (Word i = 0; i < kEach; ++i) {
                // The number names the thread and wParam counts its posts, so the reader can check
                // each thread's order without expecting any order between threads.
                plat::PostMessage(nullptr, 0x500 + t, i, 0);
            }
        });
    }
    std::vector<Word> next(kThreads, 0);
    Word taken = 0;
    bool ordered = true;
    while (taken < kThreads * kEach) {
        Message m;
        // Peeking does not wait, so an empty queue only means that the posting threads are behind.
        if (!plat::PeekMessage(&m, nullptr, 0, 0, true)) {
            std::this_thread::yield();
            continue;
        }
        int t = static_cast<int>(m.message - 0x500);
        ordered = ordered && m.wParam == next[t];
        next[t] = m.wParam + 1;
        ++taken;
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(ordered);
    // The last value each thread posts is 99999, so each counter must end at 100000.
    EXPECT_EQ(next, std::vector<Word>(kThreads, kEach));
    EXPECT_EQ(plat::GetQueuedMessageCount(), 0u);
}

// A procedure may run a nested loop (a modal dialog) inside dispatch.
int g_nestedDispatches = 0;
// The procedure has no argument for test data, so it records what it sees in globals.
std::vector<plat::u32> g_seen;

Word NestingProc(plat::WindowHandle window, plat::u32 message, Word, Word) {
    g_seen.push_back(message);
    if (message == 0x600) {
        Message m;
        for (;;) {
            if (!plat::PeekMessage(&m, nullptr, 0, 0, true)) {
                // Tries again while the queue is empty. The marker must already be queued or come
                // from another thread, as this one posts nothing while it waits.
                continue;
            }
            if (m.message == 0x700) {
                break; // the marker ends the nested loop
            }
            ++g_nestedDispatches;
            // Calls back into this same procedure while the 0x600 call is still running.
            plat::DispatchMessage(&m);
        }
        // Posted only after the nested loop, so it lands behind the 0x502 that is already waiting.
        plat::PostMessage(window, 0x501, 0, 0);
    }
    return 0;
}

TEST_F(PlatQueue, DispatchMayReenterANestedLoop) {
    int window = 0;
    plat::RegisterWindowProc(&window, NestingProc);
    plat::PostMessage(&window, 0x600, 0, 0);
    plat::PostMessage(&window, 0x500, 0, 0);
    plat::PostMessage(&window, 0x500, 0, 0);
    plat::PostMessage(&window, 0x700, 0, 0);
    plat::PostMessage(&window, 0x502, 0, 0);
    Message m;
    while (plat::PeekMessage(&m, nullptr, 0, 0, true)) {
        plat::DispatchMessage(&m);
    }
    // The handle is a local's address, so it is taken out of the table before that address can
    // belong to something else.
    plat::UnregisterWindowProc(&window);
    EXPECT_EQ(g_nestedDispatches, 2);
    // The 0x600 opens the nested loop, which takes both 0x500 and swallows the 0x700 without
    // dispatching it. The outer loop then goes on with 0x502 and the 0x501 posted last.
    EXPECT_EQ(g_seen, (std::vector<plat::u32>{0x600, 0x500, 0x500, 0x502, 0x501}));
}

TEST_F(PlatQueue, RecordsForNoOrAnUnknownWindowAreDropped) {
    int unknown = 0;
    Message m{&unknown, 0x500, 0, 0};
    EXPECT_EQ(plat::DispatchMessage(&m), 0u);
    Message thread{nullptr, 0x500, 0, 0};
    EXPECT_EQ(plat::DispatchMessage(&thread), 0u);
}

TEST_F(PlatQueue, RemovingOneWindowsResultsKeepsTheRestInOrder) {
    int a = 0;
    int b = 0;
    plat::WindowHandle w = &a;
    plat::PostMessage(w, 0x700, 1, 10);
    plat::PostMessage(w, 0x700, 2, 20);
    plat::PostMessage(&b, 0x700, 1, 30);
    plat::PostMessage(w, 0x701, 1, 40);
    plat::PostMessage(w, 0x700, 1, 50);
    // Window, number and wParam must all match, so the records with lParam 10 and 50 go. The 20
    // differs in wParam, the 30 in window and the 40 in number.
    EXPECT_EQ(plat::RemoveMessages(w, 0x700, 1), 2u);
    std::vector<Word> left;
    Message m;
    while (plat::PeekMessage(&m, nullptr, 0, 0, true)) {
        left.push_back(m.lParam);
    }
    EXPECT_EQ(left, (std::vector<Word>{20, 30, 40}));
}

} // namespace

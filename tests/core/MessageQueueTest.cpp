/*
 * Exercises the message queue as a double-ended list of small records, then the manager that keeps
 * queues under ids. The queue cases come from a table and each runs on a fresh queue; the waiting
 * pops are checked with a second thread. The manager tests follow the reference count: a queue
 * subclass sets a flag in its destructor, which shows whether a removal released the manager's
 * reference or left it to the caller.
 */
#include "framework/core/QNMessageQueue.h"
#include "framework/core/QNMessageQueueManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

sQNMessage Msg(u32 id, QNWord a = 0, QNWord b = 0, QNWord c = 0) {
    return sQNMessage{id, a, b, c};
}

// Empties the queue from the front and returns the ids in that order. The loop ends at the first
// PopFront that answers false, so the queue is empty afterwards.
std::vector<u32> Drain(cQNMessageQueue& queue) {
    std::vector<u32> ids;
    sQNMessage m;
    while (queue.PopFront(&m)) {
        ids.push_back(m.id);
    }
    return ids;
}

TEST(MessageQueue, Operations) {
    struct Case {
        const char* name;
        std::function<void(cQNMessageQueue&)> run;
    };
    const std::vector<Case> cases = {
        {"PushFront goes before PushBack",
         [](cQNMessageQueue& q) {
             sQNMessage a = Msg(1), b = Msg(2);
             q.PushBack(&a);
             q.PushFront(&b);
             EXPECT_EQ(q.Count(), 2u);
             EXPECT_EQ(Drain(q), (std::vector<u32>{2, 1}));
         }},
        {"RemoveAllWithId removes every record of the id",
         [](cQNMessageQueue& q) {
             for (u32 id : {5u, 7u, 5u}) {
                 // The record goes out of scope after each pass, so the queue has to keep the
                 // contents and not the pointer.
                 sQNMessage m = Msg(id);
                 q.PushBack(&m);
             }
             EXPECT_EQ(q.RemoveAllWithId(5), 2u);
             EXPECT_EQ(q.Count(), 1u);
             EXPECT_EQ(q.FrontId(), 7u);
             EXPECT_FALSE(q.ContainsId(5));
         }},
        {"first and last removals search from their end",
         [](cQNMessageQueue& q) {
             // From front to back the queue holds 3 (a = 1), 4, 3 (a = 2), 4. RemoveLastEqual
             // takes the fourth record and RemoveLastWithId the third, which leaves 3, 4; the back
             // record is then the 4 with a = 9.
             sQNMessage first = Msg(3, 1), second = Msg(3, 2), equal = Msg(4, 9);
             q.PushBack(&first);
             q.PushBack(&equal);
             q.PushBack(&second);
             q.PushBack(&equal);
             EXPECT_TRUE(q.RemoveLastEqual(&equal));
             EXPECT_EQ(q.BackId(), 3u) << "the later of the two equal records went";
             EXPECT_TRUE(q.RemoveLastWithId(3));
             EXPECT_EQ(q.PeekBack()->a, 9u);
             EXPECT_TRUE(q.RemoveFirstWithId(3));
             EXPECT_FALSE(q.RemoveId(3));
             EXPECT_TRUE(q.Contains(&equal));
             EXPECT_TRUE(q.Remove(&equal));
             EXPECT_FALSE(q.RemoveFirstEqual(&equal));
             EXPECT_EQ(q.Count(), 0u);
         }},
        {"an empty queue answers null, 0 and false",
         [](cQNMessageQueue& q) {
             // The 99 is a marker: it is still there after both failed pops, so they leave the
             // caller's record alone.
             sQNMessage out = Msg(99);
             EXPECT_EQ(q.PeekFront(), nullptr);
             EXPECT_EQ(q.PeekBack(), nullptr);
             // The id forms answer 0 for an empty queue, so their result alone cannot tell an
             // empty queue from a record with id 0.
             EXPECT_EQ(q.FrontId(), 0u);
             EXPECT_EQ(q.BackId(), 0u);
             EXPECT_EQ(q.PopFrontId(), 0u);
             EXPECT_EQ(q.PopBackId(), 0u);
             EXPECT_FALSE(q.PopFront(&out));
             EXPECT_FALSE(q.PopBack(&out));
             EXPECT_EQ(out.id, 99u);
             EXPECT_EQ(q.Clear(), 0u);
         }},
        {"Clear answers the count; pops take from their end",
         [](cQNMessageQueue& q) {
             for (u32 id : {1u, 2u, 3u, 4u}) {
                 sQNMessage m = Msg(id);
                 q.PushBack(&m);
             }
             EXPECT_EQ(q.PopBackId(), 4u);
             EXPECT_EQ(q.PopFrontId(), 1u);
             EXPECT_EQ(q.Clear(), 2u);
             EXPECT_EQ(q.Count(), 0u);
         }},
        {"records differing only in the upper half of a word are not equal",
         [](cQNMessageQueue& q) {
             // Sets just the top bit of the word, whatever its width. With an 8-byte word this is
             // bit 63, and a comparison of the lower 32 bits would see 5 in both records and call
             // them equal.
             const QNWord upper = static_cast<QNWord>(1) << (sizeof(QNWord) * 8 - 1);
             sQNMessage low = Msg(8, 0, 0, 5), high = Msg(8, 0, 0, 5 | upper);
             q.PushBack(&high);
             EXPECT_FALSE(q.Contains(&low));
             EXPECT_EQ(q.RemoveAllEqual(&low), 0u);
             EXPECT_EQ(q.RemoveAllEqual(&high), 1u);
             // A number goes through u32: -1 reads back as -1.
             sQNMessage number = Msg(9, static_cast<u32>(-1));
             q.PushBack(&number);
             EXPECT_EQ(static_cast<i32>(static_cast<u32>(q.PeekFront()->a)), -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cQNMessageQueue queue;
        c.run(queue);
    }
}

TEST(MessageQueue, CountsItsOwnReferences) {
    // A new queue starts without a reference. The successful QueryInterface adds the first one and
    // the failed one adds nothing, so AddRef answers 2 and two Release calls end the object.
    auto* queue = new cQNMessageQueue;
    void* out = nullptr;
    EXPECT_TRUE(queue->QueryInterface(kIID_QNMessageQueue, &out));
    EXPECT_EQ(out, static_cast<cIQNUnknown*>(queue));
    EXPECT_FALSE(queue->QueryInterface(0xB1085722, &out));
    EXPECT_EQ(queue->AddRef(), 2u);
    EXPECT_EQ(queue->Release(), 1u);
    EXPECT_EQ(queue->Release(), 0u); // destroyed; ASan would see a leak otherwise
}

TEST(MessageQueue, WaitingPopsReturnWhatAnotherThreadPushes) {
    cQNMessageQueue queue;
    // Pushed later by another thread, while the pop waits.
    auto record = std::async(std::launch::async, [&] {
        sQNMessage out{};
        queue.WaitPopFront(&out);
        return out;
    });
    EXPECT_EQ(record.wait_for(20ms), std::future_status::timeout);
    sQNMessage pushed = Msg(11, 1, 2, 3);
    queue.PushBack(&pushed);
    sQNMessage got = record.get();
    EXPECT_TRUE(QNMessagesEqual(got, pushed));

    // Records with id 0 are dropped by the id forms, and the wait goes on.
    auto id = std::async(std::launch::async, [&] { return queue.WaitPopFrontId(); });
    sQNMessage zero = Msg(0);
    // The waiting thread takes this record out, sees id 0 and waits again. The count of 0 at the
    // end shows that both zero records were removed and not merely skipped.
    queue.PushBack(&zero);
    EXPECT_EQ(id.wait_for(20ms), std::future_status::timeout);
    sQNMessage five = Msg(5);
    queue.PushBack(&zero);
    queue.PushBack(&five);
    EXPECT_EQ(id.get(), 5u);
    EXPECT_EQ(queue.Count(), 0u);

    // Pushed while nobody waits: found at once.
    sQNMessage six = Msg(6), seven = Msg(7);
    queue.PushBack(&six);
    queue.PushBack(&seven);
    // The queue holds 6, 7, so the back pop takes 7 and leaves 6 for the pop below.
    EXPECT_EQ(queue.WaitPopBackId(), 7u);
    sQNMessage out{};
    EXPECT_TRUE(queue.WaitPopBack(&out));
    EXPECT_EQ(out.id, 6u);
}

// Observes its own destruction.
class cWatchedQueue : public cQNMessageQueue {
public:
    // The flag belongs to the test and must outlive the queue, because the destructor writes
    // through the pointer.
    explicit cWatchedQueue(bool* gone) : m_gone(gone) {}
    ~cWatchedQueue() override { *m_gone = true; }

private:
    bool* m_gone;
};

TEST(MessageQueueManager, NamesQueuesById) {
    cQNMessageQueueManager manager;
    void* out = nullptr;
    EXPECT_TRUE(manager.QueryInterface(kIID_IQNMessageQueueManager, &out));
    EXPECT_EQ(out, static_cast<cIQNMessageQueueManager*>(&manager));
    manager.Release();
    EXPECT_EQ(manager.GetPriority(), 0);

    // CreateQueue twice: the first queue stays.
    cQNMessageQueue* first = nullptr;
    EXPECT_TRUE(manager.CreateQueue(10));
    // GetQueue adds no reference: after two lookups of this queue the AddRef further down still
    // answers 2, one for the manager and one for the test.
    EXPECT_TRUE(manager.GetQueue(10, &first));
    EXPECT_FALSE(manager.CreateQueue(10));
    cQNMessageQueue* again = nullptr;
    EXPECT_TRUE(manager.GetQueue(10, &again));
    EXPECT_EQ(again, first);

    // An unknown id leaves no entry: it can still be added and created.
    cQNMessageQueue* none = first;
    EXPECT_FALSE(manager.GetQueue(20, &none));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(manager.Count(), 1u);

    // AddQueue takes over the caller's reference.
    bool addedGone = false;
    auto* added = new cWatchedQueue(&addedGone);
    // Makes the single reference that is handed over. The second AddQueue for id 20 fails and the
    // one for id 30 takes no further reference, so two entries share one reference and only one of
    // their removals may release it.
    added->AddRef();
    EXPECT_TRUE(manager.AddQueue(20, added));
    EXPECT_FALSE(manager.AddQueue(20, added));
    EXPECT_TRUE(manager.AddQueue(30, added)) << "one queue under two ids";
    EXPECT_TRUE(manager.CreateQueue(5));
    EXPECT_EQ(manager.Count(), 4u);

    // The first entry in id order holding the queue goes.
    EXPECT_TRUE(manager.RemoveQueueObject(added, false));
    cQNMessageQueue* found = nullptr;
    EXPECT_FALSE(manager.GetQueue(20, &found));
    EXPECT_TRUE(manager.GetQueue(30, &found));
    EXPECT_FALSE(addedGone);
    EXPECT_TRUE(manager.RemoveQueueObject(added, true));
    EXPECT_TRUE(addedGone);
    // The queue is destroyed by now, so its address can serve only for comparison; no entry holds
    // it any more.
    EXPECT_FALSE(manager.RemoveQueueObject(added, true));

    // The manager holds the one reference of a created queue and releases it.
    EXPECT_FALSE(manager.RemoveQueue(99, true));
    // The test's own reference keeps the queue alive through RemoveQueue, so the Release after it
    // still has an object to work on.
    EXPECT_EQ(first->AddRef(), 2u);
    EXPECT_TRUE(manager.RemoveQueue(10, true));
    EXPECT_EQ(first->Release(), 0u); // the last reference: destroyed
    EXPECT_EQ(manager.Count(), 1u);
    EXPECT_TRUE(manager.RemoveAll(true));
    EXPECT_EQ(manager.Count(), 0u);
}

TEST(MessageQueueManager, RemoveAllWithoutReleaseLeavesTheQueuesAlive) {
    cQNMessageQueueManager manager;
    bool keptGone = false;
    auto* kept = new cWatchedQueue(&keptGone);
    kept->AddRef();
    manager.AddQueue(2, kept);
    // With false the entries go but the reference given to AddQueue is not released. It falls back
    // to the test, whose Release then brings the count from 1 to 0.
    EXPECT_TRUE(manager.RemoveAll(false));
    EXPECT_EQ(manager.Count(), 0u);
    EXPECT_FALSE(keptGone);
    EXPECT_EQ(kept->Release(), 0u);
    EXPECT_TRUE(keptGone);
}

} // namespace

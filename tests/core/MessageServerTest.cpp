/*
 * Drives the message server through its ways of delivery: Dispatch calls the targets registered
 * for an id at once, Post queues a message for them until Pump, and PostTo queues one for a single
 * target, also until Pump. Most cases let a handler call back into the server during delivery. The
 * targets write deliveries and their own destruction to a log, and the order of its lines is the
 * result compared. Later tests cover large numbers of targets and ids, changes made from a
 * destructor, posting threads and a timer callback.
 */
#include "framework/core/QNMessageServer.h"
#include "framework/core/QNTimer.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Writes "name id" for each message it receives. Heap targets delete themselves at their
// last Release and write "name gone".
class cTarget : public cIQNMessageTarget {
public:
    // A target with heap set must come from new, since its last Release deletes it. The log may be
    // null, and then the target only runs its handlers.
    cTarget(std::string name, Log* log, bool heap = false)
        : name(std::move(name)), log(log), heap(heap) {}
    virtual ~cTarget() {
        // Limited to heap targets, so locals that leave their case add no lines the expected log
        // would have to list.
        if (log && heap) {
            log->push_back(name + " gone");
        }
        // Runs after the "gone" line is written, so whatever the callback logs follows it.
        if (onDestroy) {
            onDestroy();
        }
    }

    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return ++count; }
    u32 Release() override {
        // The result is kept in a local because no member may be read after the object has deleted
        // itself.
        u32 left = --count;
        if (left == 0 && heap) {
            delete this;
        }
        return left;
    }
    bool DoMessage(const sQNMessage* m) override {
        if (log) {
            // Written before the handler runs, so deliveries nested in the handler appear after
            // the message that caused them.
            log->push_back(name + " " + std::to_string(m->id));
        }
        if (onMessage) {
            onMessage(m);
        }
        return true;
    }

    std::string name;
    Log* log;
    bool heap;
    // Starts at 0, so registration gives a heap target its only reference and the removal of that
    // registration destroys it.
    u32 count = 0;
    std::function<void(const sQNMessage*)> onMessage;
    std::function<void()> onDestroy;
};

sQNMessage Msg(u32 id, QNWord a = 0) {
    return sQNMessage{id, a, 0, 0};
}

TEST(MessageServer, ReentrantDeliveryCases) {
    struct Case {
        const char* name;
        std::function<void(cQNMessageServer&, Log&)> run;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"a target registered twice is delivered once and removed once",
         [](cQNMessageServer& s, Log& log) {
             cTarget t("T", &log);
             // The second registration of the same pair adds neither an entry nor a reference: the
             // count stays 1, and a single removal brings it to 0.
             s.AddNotification(&t, 1);
             s.AddNotification(&t, 1);
             log.push_back("refs " + std::to_string(t.count));
             sQNMessage m = Msg(1);
             s.Dispatch(&m);
             s.RemoveNotification(&t, 1);
             log.push_back("refs " + std::to_string(t.count));
             s.Dispatch(&m);
         },
         {"refs 1", "T 1", "refs 0"}},
        {"unregistered during delivery: gets the message being delivered, then none",
         [](cQNMessageServer& s, Log& log) {
             auto* a = new cTarget("A", &log, true);
             auto* b = new cTarget("B", &log, true);
             auto* c = new cTarget("C", &log, true);
             // A unregisters C before C's turn, and B unregisters itself from inside its own
             // handler. The references taken for the delivery keep both alive: B goes only after
             // its DoMessage has returned, and C still receives message 1 and then goes.
             a->onMessage = [&s, c](const sQNMessage*) { s.RemoveNotification(c, 1); };
             b->onMessage = [&s, b](const sQNMessage*) { s.RemoveNotification(b, 1); };
             for (cTarget* t : {a, b, c}) {
                 s.AddNotification(t, 1);
             }
             sQNMessage m = Msg(1);
             s.Dispatch(&m);
             // C is destroyed by now and A's handler still holds its address, so the handler is
             // taken away before the second Dispatch.
             a->onMessage = nullptr;
             s.Dispatch(&m);
             s.RemoveNotification(a, 1);
         },
         {"A 1", "B 1", "B gone", "C 1", "C gone", "A 1", "A gone"}},
        {"registered during delivery of its id: misses it, gets the next",
         [](cQNMessageServer& s, Log& log) {
             cTarget a("A", &log);
             cTarget b("B", &log);
             // The second Dispatch runs this again, but B is already registered for id 1 by then.
             // The repeat changes nothing, and one removal at the end is enough.
             a.onMessage = [&](const sQNMessage*) { s.AddNotification(&b, 1); };
             s.AddNotification(&a, 1);
             sQNMessage m = Msg(1);
             s.Dispatch(&m);
             s.Dispatch(&m);
             s.RemoveNotification(&a, 1);
             s.RemoveNotification(&b, 1);
         },
         {"A 1", "A 1", "B 1"}},
        {"posted during Pump is delivered in the same Pump; front goes first",
         [](cQNMessageServer& s, Log& log) {
             cTarget a("A", &log);
             a.onMessage = [&](const sQNMessage* m) {
                 if (m->id == 1) {
                     sQNMessage later = Msg(3);
                     s.Post(&later, false);
                 }
             };
             for (u32 id : {1u, 2u, 3u, 4u}) {
                 s.AddNotification(&a, id);
             }
             // The third post goes to the front, so Pump starts with 4, 1, 2. Handling 1 appends 3
             // behind 2, and the same Pump goes on until that one is delivered too.
             sQNMessage one = Msg(1), two = Msg(2), four = Msg(4);
             s.Post(&one, false);
             s.Post(&two, false);
             s.Post(&four, true);
             s.Pump(0);
             log.push_back("pumped");
             for (u32 id : {1u, 2u, 3u, 4u}) {
                 s.RemoveNotification(&a, id);
             }
         },
         {"A 4", "A 1", "A 2", "A 3", "pumped"}},
        {"targeted during targeted delivery waits for the next Pump",
         [](cQNMessageServer& s, Log& log) {
             cTarget a("A", &log);
             // The first Pump works only on the targeted messages present when its pass began,
             // which is just 1. A handler that posts to itself therefore cannot keep one Pump
             // running for ever.
             a.onMessage = [&](const sQNMessage* m) {
                 if (m->id == 1) {
                     sQNMessage next = Msg(2);
                     s.PostTo(&next, &a);
                 }
             };
             sQNMessage one = Msg(1);
             s.PostTo(&one, &a);
             s.Pump(0);
             log.push_back("pump");
             s.Pump(0);
             log.push_back("pump");
         },
         {"A 1", "pump", "A 2", "pump"}},
        {"a Pump inside targeted delivery goes on with the same pass",
         [](cQNMessageServer& s, Log& log) {
             cTarget a("A", &log);
             // The pass holds 1, 2, 3. The Pump inside the handler of 1 delivers 2 and 3, so the
             // outer one finds nothing left when it continues. Message 4 shows that a later Pump
             // starts a new pass normally.
             a.onMessage = [&](const sQNMessage* m) {
                 if (m->id == 1) {
                     log.push_back("inner");
                     s.Pump(0);
                     log.push_back("inner done");
                 }
             };
             for (u32 id : {1u, 2u, 3u}) {
                 sQNMessage m = Msg(id);
                 s.PostTo(&m, &a);
             }
             s.Pump(0);
             log.push_back("outer done");
             sQNMessage four = Msg(4);
             s.PostTo(&four, &a);
             s.Pump(0);
         },
         {"A 1", "inner", "A 2", "A 3", "inner done", "outer done", "A 4"}},
        {"CancelPostsTo removes every waiting message of its target",
         [](cQNMessageServer& s, Log& log) {
             cTarget a("A", &log);
             cTarget b("B", &log);
             for (u32 id : {1u, 2u, 3u}) {
                 sQNMessage m = Msg(id);
                 s.PostTo(&m, &a);
             }
             sQNMessage four = Msg(4);
             s.PostTo(&four, &b);
             s.CancelPostsTo(&a);
             s.Pump(0);
         },
         {"B 4"}},
        {"a target cancelled while a pass runs gets nothing more",
         [](cQNMessageServer& s, Log& log) {
             cTarget a("A", &log);
             cTarget b("B", &log);
             // The pass is A 1, B 2, A 3, B 4. Delivering 1 cancels both 2 and 4 although the pass
             // already holds them, while 3 keeps its place; the second cancel, during 3, finds
             // nothing.
             a.onMessage = [&](const sQNMessage*) { s.CancelPostsTo(&b); };
             cTarget* targets[] = {&a, &b, &a, &b};
             for (u32 id = 1; id <= 4; ++id) {
                 sQNMessage m = Msg(id);
                 s.PostTo(&m, targets[id - 1]);
             }
             s.Pump(0);
             log.push_back("pump");
         },
         {"A 1", "A 3", "pump"}},
        {"id 0 reaches nobody",
         [](cQNMessageServer& s, Log& log) {
             cTarget a("A", &log);
             // Asks for id 0 explicitly, so the silence afterwards comes from how the server
             // treats that id and not from a target that never asked.
             s.AddNotification(&a, 0);
             sQNMessage zero = Msg(0);
             s.Post(&zero, false);
             s.Pump(0);
             s.Dispatch(&zero);
             log.push_back("done");
             s.RemoveNotification(&a, 0);
         },
         {"done"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        {
            // The inner scope ends the server before the comparison, so a line logged while it is
            // destroyed would count as well.
            cQNMessageServer server;
            c.run(server, log);
        }
        EXPECT_EQ(log, c.expected);
    }
}

TEST(MessageServer, EveryTargetOfAnIdReceivesInRegistrationOrder) {
    // The stack snapshot holds 511; beyond that a larger one serves.
    for (int count : {511, 512, 2000}) {
        SCOPED_TRACE(count);
        cQNMessageServer server;
        std::vector<int> order;
        std::vector<std::unique_ptr<cTarget>> targets;
        for (int i = 0; i < count; ++i) {
            targets.push_back(std::make_unique<cTarget>("", nullptr));
            // The index is captured by value, since each target must report its own position after
            // the loop variable has moved on.
            targets.back()->onMessage = [&order, i](const sQNMessage*) { order.push_back(i); };
            server.AddNotification(targets.back().get(), 42);
        }
        sQNMessage m = Msg(42);
        server.Dispatch(&m);
        ASSERT_EQ(order.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(order[i], i);
        }
        for (auto& target : targets) {
            EXPECT_EQ(target->count, 1u) << "the snapshot's reference went again";
            server.RemoveNotification(target.get(), 42);
        }
    }
}

TEST(MessageServer, ManyIdsEachReachTheirOwnTargets) {
    // More ids than the table's first 193 buckets, registered at once.
    constexpr u32 kIds = 1000;
    cQNMessageServer server;
    std::vector<std::unique_ptr<cTarget>> targets;
    std::vector<std::vector<u32>> received(2 * kIds);
    for (u32 id = 1; id <= kIds; ++id) {
        for (u32 k = 0; k < 2; ++k) {
            // Two neighbouring indexes belong to one id: id 1 has 0 and 1, id 2 has 2 and 3. The
            // checks below go back with index / 2 + 1.
            u32 index = (id - 1) * 2 + k;
            targets.push_back(std::make_unique<cTarget>("", nullptr));
            targets.back()->onMessage = [&received, index](const sQNMessage* m) {
                received[index].push_back(m->id);
            };
            // Ids 193 apart share a bucket before the table grows.
            server.AddNotification(targets.back().get(), id * 193);
        }
    }
    for (u32 id = 1; id <= kIds; ++id) {
        sQNMessage m = Msg(id * 193);
        server.Post(&m, false);
    }
    server.Pump(0);
    for (u32 index = 0; index < 2 * kIds; ++index) {
        // Index 5 belongs to id 5 / 2 + 1 = 3, so it must have received 3 * 193 = 579 exactly
        // once; a message that strayed to another id of the same bucket would show here.
        ASSERT_EQ(received[index], std::vector<u32>{(index / 2 + 1) * 193}) << index;
    }
    for (u32 index = 0; index < 2 * kIds; ++index) {
        server.RemoveNotification(targets[index].get(), (index / 2 + 1) * 193);
        EXPECT_EQ(targets[index]->count, 0u);
    }
}

// A window that owns a helper target registered for other ids: destroying the window
// unregisters the helper and registers a replacement while the server is still inside
// the release that destroyed it.
TEST(MessageServer, ChangesMadeByADestructorDuringRemovalApplyAfterwards) {
    Log log;
    cQNMessageServer server;
    cTarget helper("H", &log);
    cTarget other("O", &log);
    cTarget replacement("R", &log);
    auto* window = new cTarget("W", &log, true);
    // Runs inside RemoveNotification(window, 1), through the release that deletes the window. The
    // two removals are put off, so H still counts 2 here, while the new registration has already
    // taken its reference and R counts 1. Once the outer call has returned, H is at 0.
    window->onDestroy = [&] {
        server.RemoveNotification(&helper, 2);
        server.RemoveNotification(&helper, 3);
        server.AddNotification(&replacement, 4);
        log.push_back("refs H " + std::to_string(helper.count) + " R " +
                      std::to_string(replacement.count));
    };
    server.AddNotification(window, 1);
    server.AddNotification(&helper, 2);
    server.AddNotification(&helper, 3);
    server.AddNotification(&other, 3);
    server.RemoveNotification(window, 1);
    log.push_back("refs H " + std::to_string(helper.count) + " R " +
                  std::to_string(replacement.count));
    // Ids 1 and 2 have no target left, 3 has only O, and 4 reaches the replacement, which gives
    // the last two log lines.
    for (u32 id : {1u, 2u, 3u, 4u}) {
        sQNMessage m = Msg(id);
        server.Dispatch(&m);
    }
    server.RemoveNotification(&other, 3);
    server.RemoveNotification(&replacement, 4);
    EXPECT_EQ(log, (Log{"W gone", "refs H 2 R 1", "refs H 0 R 1", "O 3", "R 4"}));
    EXPECT_EQ(replacement.count, 0u);
}

TEST(MessageServer, PostsFromFourThreadsAreAllDeliveredInTheirOrder) {
    constexpr int kThreads = 4;
    constexpr QNWord kEach = 100000;
    cQNMessageServer server;
    std::vector<QNWord> next(kThreads, 0);
    int outOfOrder = 0;
    QNWord delivered = 0;
    cTarget counter("", nullptr);
    // Runs only inside Pump on the test thread, so the counters need no lock. Field a carries the
    // number of the posting thread and b its running number.
    counter.onMessage = [&](const sQNMessage* m) {
        if (m->b != next[m->a]) {
            ++outOfOrder;
        }
        // Continues from the number received and not from the one expected, so a single gap is
        // counted once and does not mark every later message of that thread.
        next[m->a] = m->b + 1;
        ++delivered;
    };
    server.AddNotification(&counter, 7);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&server, t] {
            for (QNWord i = 0; i < kEach; ++i) {
                sQNMessage m{7, static_cast<QNWord>(t), i, 0};
                server.Post(&m, false);
            }
        });
    }
    // Pumps while the threads are still posting, so Post and Pump really overlap. The loop ends
    // only when all 400000 messages have arrived.
    while (delivered < kThreads * kEach) {
        server.Pump(0);
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    // Gives a message delivered twice or left over the chance to push the total above 400000.
    server.Pump(0);
    EXPECT_EQ(delivered, kThreads * kEach);
    EXPECT_EQ(outOfOrder, 0);
    server.RemoveNotification(&counter, 7);
}

// A targeted handler stops a timer whose callback is posting to it at that moment: the
// callback's post must not wait for the end of the delivery that waits for the callback.
TEST(MessageServer, AHandlerMayStopATimerWhoseCallbackPostsMeanwhile) {
    // Runs in a child process because a deadlock cannot be undone from within: it would hold up
    // the whole test program.
    voxtest::ChildResult result = voxtest::RunInChild([] {
        alarm(10); // a deadlock ends the child with SIGALRM
        struct Shared {
            cQNMessageServer server;
            Log log;
            cTarget target{"T", &log};
            std::atomic<int> phase{0}; // 1 callback runs, 2 handler runs, 3 callback posted
        } shared;
        // Declared after shared, so it is destroyed first, while the data used by its callback
        // still exists.
        cQNTimer timer;
        timer.SetCallback(
            [](QNWord data) {
                auto* s = reinterpret_cast<Shared*>(data);
                int expected = 0;
                // Only the first tick changes the phase from 0 to 1 and goes on; later ticks of
                // the periodic timer find another phase and leave.
                if (!s->phase.compare_exchange_strong(expected, 1)) {
                    return;
                }
                // Waits for the handler, but at most 5000 sleeps of 1 ms, roughly 5 seconds. In
                // the usual case that ends before the alarm at 10.
                for (int i = 0; i < 5000 && s->phase.load() != 2; ++i) {
                    QNSleep(1);
                }
                sQNMessage m = Msg(2);
                s->server.PostTo(&m, &s->target);
                s->phase.store(3);
            },
            reinterpret_cast<QNWord>(&shared));
        shared.target.onMessage = [&](const sQNMessage* m) {
            if (m->id == 1) {
                shared.phase.store(2);
                QNSleep(50); // the callback is in PostTo by now
                timer.Stop();
            }
        };
        sQNMessage one = Msg(1);
        shared.server.PostTo(&one, &shared.target);
        // The exit codes tell the failures apart: 2 means the timer did not start, 1 a wrong phase
        // or log, 0 success.
        if (!timer.StartPeriodic(5)) {
            return 2;
        }
        // The callback has to be running before the handler starts, or Stop would have no callback
        // to wait for.
        while (shared.phase.load() == 0) {
            QNSleep(1);
        }
        // The first Pump delivers 1, whose handler stops the timer. Message 2 is posted during
        // that targeted delivery, so it needs the second Pump.
        shared.server.Pump(0);
        shared.server.Pump(0);
        return shared.phase.load() == 3 && shared.log == Log{"T 1", "T 2"} ? 0 : 1;
    });
    EXPECT_TRUE(result.exited) << "signal " << result.status << " (SIGALRM: deadlock)\n"
                               << result.errorOut;
    EXPECT_EQ(result.status, 0);
}

TEST(MessageServer, IsAMemberThatCountsNothing) {
    cQNMessageServer server;
    // The answers stay at 1 even after one Release more than AddRef: the server's life belongs to
    // whoever declares it, and no Release ends it.
    EXPECT_EQ(server.AddRef(), 1u);
    EXPECT_EQ(server.Release(), 1u);
    EXPECT_EQ(server.Release(), 1u);
    void* out = nullptr;
    EXPECT_TRUE(server.QueryInterface(kIID_QNMessageServer, &out));
    EXPECT_EQ(out, static_cast<cIQNUnknown*>(&server));
    // Cleared, so the next check cannot pass on the pointer left by the previous query.
    out = nullptr;
    EXPECT_TRUE(server.QueryInterface(kIID_IQNUnknown, &out));
    EXPECT_EQ(out, static_cast<cIQNUnknown*>(&server));
    EXPECT_FALSE(server.QueryInterface(0x5A1, &out));
    EXPECT_EQ(server.Reserved1(1), nullptr);
    EXPECT_EQ(server.Reserved2(1), nullptr);
    EXPECT_EQ(server.Reserved3(), nullptr);
}

} // namespace

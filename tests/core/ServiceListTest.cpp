/*
 * Runs cQNServiceList over recording services and compares the order in which their hooks are
 * called. Each hook appends one line to the shared g_events, which the fixture empties before a
 * test, so a test adds services, calls the list and compares the whole log. The list takes a
 * reference per added service and ShutdownAll gives it back, which is why each test ends its lists
 * that way before the stack services go.
 */
#include "framework/core/QNServiceList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_events;

// Init and Shutdown log before they answer, so a call that is told to fail still shows up in
// g_events.
class cRecordingService : public cQNSystemService {
public:
    cRecordingService(const char* name, i32 priority, bool initOk = true, bool shutdownOk = true)
        : cQNSystemService(priority), name(name), initOk(initOk), shutdownOk(shutdownOk) {}
    // The services are stack objects, so a count that drops to zero must not delete them.
    u32 Release() override { return ReleaseNoDelete(); }
    bool Init() override {
        g_events.push_back(std::string("init ") + name);
        return initOk;
    }
    bool Shutdown() override {
        g_events.push_back(std::string("stop ") + name);
        return shutdownOk;
    }
    bool Tick(u32 n) override {
        g_events.push_back(std::string("tick ") + name + " " + std::to_string(n));
        return true;
    }
    void Install() override { g_events.push_back(std::string("install ") + name); }

    const char* name;
    bool initOk;
    bool shutdownOk;
};

class ServiceList : public ::testing::Test {
protected:
    void SetUp() override { g_events.clear(); }
};

TEST_F(ServiceList, StartsFromTheHighestPriorityAndStopsFromTheLowest) {
    cRecordingService a("A", 0), b("B", 0), five("5", 5);
    cQNServiceList list;
    list.Add(&a);
    list.Add(&b);
    list.Add(&five);
    EXPECT_TRUE(list.InitAll());
    EXPECT_TRUE(list.ShutdownAll());
    // A and B share priority 0: B was added later and starts first. Stopping runs the start order
    // backwards.
    EXPECT_EQ(g_events, (std::vector<std::string>{"init 5", "init B", "init A", "stop A", "stop B",
                                                  "stop 5"}));
}

TEST_F(ServiceList, AFailingStartLeavesThatServiceNotRunning) {
    cRecordingService a("A", 3), failing("F", 2, false), c("C", 1);
    cQNServiceList list;
    list.Add(&a);
    list.Add(&failing);
    list.Add(&c);
    // The refusal of F neither changes the answer of InitAll nor keeps C, which comes after it,
    // from starting.
    EXPECT_TRUE(list.InitAll());
    EXPECT_TRUE(a.IsRunning());
    EXPECT_FALSE(failing.IsRunning());
    EXPECT_TRUE(c.IsRunning());
    list.ShutdownAll();
}

TEST_F(ServiceList, AFailingStopStillStopsAndReleasesTheOthers) {
    cRecordingService a("A", 3), failing("F", 2, true, false), c("C", 1);
    cQNServiceList list;
    list.Add(&a);
    list.Add(&failing);
    list.Add(&c);
    list.InitAll();
    EXPECT_EQ(a.GetRefCount(), 1u);
    // One refused stop makes the whole answer false. F stays marked as running, yet the list drops
    // its reference like the others.
    EXPECT_FALSE(list.ShutdownAll());
    EXPECT_FALSE(a.IsRunning());
    EXPECT_TRUE(failing.IsRunning());
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(a.GetRefCount(), 0u);
    EXPECT_EQ(failing.GetRefCount(), 0u);
    EXPECT_EQ(c.GetRefCount(), 0u);
}

TEST_F(ServiceList, AddAllKeepsOrderAndAnEmptyListAddsNothing) {
    cQNServiceList empty;
    cQNServiceList list;
    EXPECT_TRUE(list.AddAll(&empty));
    EXPECT_EQ(list.Count(), 0u);

    cRecordingService x("X", 1), y("Y", 1);
    cQNServiceList own;
    own.Add(&x);
    own.Add(&y);
    cRecordingService z("Z", 1);
    list.Add(&z);
    EXPECT_TRUE(list.AddAll(&own));
    // Both own and list hold x now, so each of them has to be shut down at the end.
    EXPECT_EQ(x.GetRefCount(), 2u);
    list.InitAll();
    // AddAll appended X and then Y behind Z; equal priorities start from the last added to the
    // first.
    EXPECT_EQ(g_events, (std::vector<std::string>{"init Y", "init X", "init Z"}));
    list.ShutdownAll();
    own.ShutdownAll();
}

TEST_F(ServiceList, AServiceAddedTwiceStartsAndStopsTwice) {
    cRecordingService a("A", 1);
    cQNServiceList list;
    list.Add(&a);
    list.Add(&a);
    // Duplicates are kept as separate entries, each with its own reference.
    EXPECT_EQ(a.GetRefCount(), 2u);
    list.InitAll();
    list.ShutdownAll();
    EXPECT_EQ(g_events, (std::vector<std::string>{"init A", "init A", "stop A", "stop A"}));
    EXPECT_EQ(a.GetRefCount(), 0u);
}

TEST_F(ServiceList, TicksAndInstallsReachServicesThatAreNotRunning) {
    cRecordingService a("A", 2), failing("F", 1, false);
    cQNServiceList list;
    list.Add(&a);
    list.Add(&failing);
    EXPECT_TRUE(list.TickAll(4));
    list.InstallAll();
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"tick A 4", "tick F 4", "install A", "install F"}));
    // Called after the comparison, so nothing it logs can disturb the expected events.
    list.ShutdownAll();
}

} // namespace

#include "framework/core/QNCOMW95.h"
#include "framework/core/QNRandom.h"

#include "platform/PlatTime.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Expected values come from this independent reference (Python 3):
//   def draws(seed, n, k):
//       s, out = seed, []
//       for _ in range(k):
//           v = s * 1103515245 + 12345; s = v & 0xFFFFFFFF
//           out.append(((v >> 16) & 0xFFFFFFFF) % n)
//       return out
//   draws(1, 1000000, 4) == [16838, 104382, 589441, 948011]
//   draws(1, 8, 6) == [6, 6, 1, 3, 3, 3]
TEST(Random, MatchesTheReferenceGenerator) {
    struct Case {
        u32 n;
        std::vector<u32> draws;
    };
    const Case cases[] = {
        {1000000, {16838, 104382, 589441, 948011}},
        {8, {6, 6, 1, 3, 3, 3}},
        {0, {0, 0}},
        // From 0xFFFFFF on, a value of at most n is drawn (not reduced modulo n).
        {0xFFFFFFFF, {0x41C6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        cQNRandom random;
        random.Seed(1);
        for (u32 expected : c.draws) {
            EXPECT_EQ(random.Next(c.n), expected);
        }
    }
}

TEST(Random, LargeBoundsDrawUntilAValueFits) {
    for (u32 n : {0xFFFFFFu, 0x1000000u, 0x7FFFFFFFu}) {
        cQNRandom random;
        random.Seed(1);
        for (int i = 0; i < 50; ++i) {
            EXPECT_LE(random.Next(n), n);
        }
    }
}

TEST(Random, TheAllOnesSeedTakesTheMillisecondClock) {
    cQNRandom random;
    const u32 before = plat::TimeGetTime();
    random.Seed(cQNRandom::kSeedFromClock);
    const u32 after = plat::TimeGetTime();
    EXPECT_LE(random.GetSeed() - before, after - before);
}

constexpr plat::LocalTime kFixedTime = {2026, 12, 18, 12, 0, 0};

TEST(UniqueId, TheTimePartIsTheSecondsSinceTheEpochModulo2To29) {
    struct Case {
        plat::LocalTime time;
        u32 seconds;
    };
    const Case cases[] = {
        {{1997, 2, 2, 7, 5, 0}, 0},
        {{1997, 2, 3, 7, 5, 1}, 86401},
        {{2014, 2, 7, 1, 53, 31}, 0x1FFFFFFF}, // the last second before 2^29
        {{2014, 2, 7, 1, 53, 32}, 0},
        {kFixedTime, 942728100u & 0x1FFFFFFF},
        {{1997, 2, 2, 7, 4, 59}, 0x1FFFFFFF}, // before the epoch it still wraps, never spills
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(QNUniqueIdTime(c.time), c.seconds);
    }
    EXPECT_EQ(QNUniqueIdTime(kFixedTime), 0x1830E3A4u);
}

TEST(UniqueId, EachDrawGivesItsOwnIdOverTheSameTimePart) {
    std::set<u32> ids;
    std::set<u32> draws;
    for (u32 ms = 0; draws.size() < 8 && ms < 1000; ++ms) {
        cQNRandom random;
        random.Seed(ms);
        const u32 draw = random.Next(8);
        const u32 id = QNMakeUniqueId(kFixedTime, ms);
        EXPECT_EQ(id & 0x1FFFFFFF, 0x1830E3A4u);
        EXPECT_EQ(id >> 29, draw);
        draws.insert(draw);
        ids.insert(id);
    }
    ASSERT_EQ(draws.size(), 8u);
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_TRUE(ids.count(0x1830E3A4u));
    EXPECT_TRUE(ids.count(0x3830E3A4u));
    EXPECT_TRUE(ids.count(0xF830E3A4u));
}

TEST(UniqueId, NewUniqueIdTakesTheClockAndAcceptsANullOut) {
    cQNCOMW95 com;
    EXPECT_TRUE(com.NewUniqueId(nullptr));
    u32 first = 0;
    u32 second = 0;
    // Retry across a second boundary: two ids of one second differ only in the draw.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const plat::LocalTime before = plat::GetLocalTime();
        ASSERT_TRUE(com.NewUniqueId(&first));
        ASSERT_TRUE(com.NewUniqueId(&second));
        const plat::LocalTime after = plat::GetLocalTime();
        if (before.second == after.second && before.minute == after.minute) {
            EXPECT_EQ(first & 0x1FFFFFFF, QNUniqueIdTime(before));
            EXPECT_EQ((first ^ second) & 0x1FFFFFFF, 0u);
            return;
        }
    }
    ADD_FAILURE() << "the clock crossed a second three times";
}

} // namespace

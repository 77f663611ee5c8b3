// Sounds: loading by name, play modes and copies, the volume and pan scales, time left,
// completion reports, and the timer operations that must never wait under the sound's
// lock.
#include "SoundHarness.h"

#include "tests/support/ChildProcess.h"

#include "platform/PlatPaths.h"
#include "platform/PlatTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

using voxtest::SoundHarness;

i32 BufferVolume(cIQNSound* sound) {
    // Starts at 1, which no expected value below equals, so a call that writes nothing is noticed.
    i32 millibels = 1;
    dynamic_cast<cQNSnd*>(sound)->GetMainBuffer()->GetVolume(&millibels);
    return millibels;
}

std::vector<u8> SmallXA() {
    soundgen::XASpec recipe;
    recipe.samples = soundgen::Pattern16(1, 280, 3);
    return soundgen::EncodeXA(recipe);
}

TEST(Sound, EdgeCases) {
    SoundHarness h;
    ASSERT_TRUE(h.Initialized());
    {
        SCOPED_TRACE("a name ending in XA, in any case, loads through the XA reader");
        // The last entry has no dot: the final two letters decide, not a file extension.
        for (const char* name : {"a.xa", "b.Xa", "c.XA", "dxa"}) {
            cIQNSound* s = h.Sound(h.Write(name, SmallXA()));
            EXPECT_TRUE(s->Load()) << name;
            EXPECT_EQ(s->GetFormat()->bitsPerSample, 16) << name;
            s->Release();
        }
        // The name chooses the reader and the content does not. XA data under a .wav name goes to
        // the WAVE reader and fails, and Play fails with it because it has to load first.
        cIQNSound* notRiff = h.Sound(h.Write("x.wav", SmallXA()));
        EXPECT_FALSE(notRiff->Load());
        EXPECT_FALSE(notRiff->Play(1024, false, 1));
        notRiff->Release();
    }
    const std::string tone = h.WriteWave("tone.wav", voxtest::WaveOf(16, 2, 22050, 22050));
    {
        SCOPED_TRACE("play modes: 2 changes nothing, 1 rewinds, 3 adds copies up to eight");
        cIQNSound* s = h.Sound(tone);
        ASSERT_TRUE(s->Play(1024, false, 1));
        h.Render(1000);
        const u32 position = s->GetPlayPosition();
        // Positions are in bytes: 1000 frames of 16-bit stereo are 4000.
        EXPECT_EQ(position, 4000u);
        EXPECT_TRUE(s->Play(1024, false, 2));
        EXPECT_EQ(s->GetPlayPosition(), position);
        EXPECT_EQ(s->GetBufferCount(), 1u);
        EXPECT_TRUE(s->Play(1024, false, 1));
        EXPECT_EQ(s->GetPlayPosition(), 0u);
        // The count includes the first buffer, so seven plays lead from 1 to 8. One more is
        // refused, and the buffers already playing go on.
        for (u32 copies = 2; copies <= 8; ++copies) {
            EXPECT_TRUE(s->Play(1024, false, 3));
            EXPECT_EQ(s->GetBufferCount(), copies);
        }
        EXPECT_FALSE(s->Play(1024, false, 3));
        EXPECT_TRUE(s->IsPlaying());
        s->Release();
    }
    {
        SCOPED_TRACE("volumes on the buffer, and the master");
        cIQNSound* s = h.Sound(tone);
        ASSERT_TRUE(s->Load());
        // A master of 0 silences the sound whatever its own volume. The scale is not linear: half
        // of 1024 is -2000 millibels. The master is set first, so that SetVolume works out the
        // buffer's value with it.
        const struct {
            i32 master;
            i32 volume;
            i32 millibels;
        } rows[] = {{1024, 0, -10000},
                    {1024, 512, -2000},
                    {1024, 1024, 0},
                    {0, 1024, -10000},
                    {0, 512, -10000}};
        for (const auto& row : rows) {
            h.System().SetMasterVolume(row.master);
            ASSERT_TRUE(s->SetVolume(row.volume));
            EXPECT_EQ(BufferVolume(s), row.millibels) << row.master << " " << row.volume;
        }
        // Back to full, because the blocks below share this system.
        h.System().SetMasterVolume(1024);
        // Out-of-range values are limited and not refused: 2000 becomes 1024, and a frequency of
        // 50 becomes 100.
        EXPECT_TRUE(s->SetVolume(2000));
        EXPECT_EQ(s->GetVolume(), 1024);
        EXPECT_TRUE(s->SetFrequency(50));
        EXPECT_EQ(s->GetFrequency(), 100u);
        s->Release();
    }
    {
        SCOPED_TRACE("time left before a play, also past 97 s at 44,100 Hz");
        cIQNSound* s = h.Sound(h.WriteWave("88200.wav", voxtest::WaveOf(16, 2, 22050, 22050)));
        ASSERT_TRUE(s->Load());
        // 22,050 frames at 22,050 Hz are one second, answered in milliseconds.
        EXPECT_EQ(s->GetTimeLeft(), 1000u);
        s->Release();
        cIQNSound* longer =
            h.Sound(h.WriteWave("5min.wav", voxtest::WaveOf(8, 1, 44100, 44100 * 300)));
        ASSERT_TRUE(longer->Load());
        // The file has 13,230,000 bytes, and times 1000 that no longer fits in 32 bits. At 44,100
        // bytes a second the product passes the limit of 4,294,967,295 after about 97 s, so the
        // calculation needs a wider type.
        EXPECT_EQ(longer->GetTimeLeft(), 300000u);
        longer->Release();
    }
    {
        SCOPED_TRACE("a sound once played looping loops until its source is set again");
        cIQNSound* s = h.Sound(h.WriteWave("short.wav", voxtest::WaveOf(16, 2, 22050, 100)));
        ASSERT_TRUE(s->Play(1024, true, 1));
        s->Stop();
        ASSERT_TRUE(s->Play(1024, false, 1));
        // Three times the length of the file, so a sound that did not loop would have ended.
        h.Render(300);
        EXPECT_TRUE(s->IsPlaying());
        s->Stop();
        cQNString name(plat::MapToWindowsPath(h.HostPath("short.wav"), false).c_str());
        // The same file again: it is the call that clears the looping, not a change of name.
        s->SetSource(&name, 0);
        ASSERT_TRUE(s->Play(1024, false, 1));
        h.Render(300);
        EXPECT_FALSE(s->IsPlaying());
        s->Release();
    }
    {
        SCOPED_TRACE("a sound never initialized answers state 5; ids are unique");
        auto* bare = new cQNSnd;
        EXPECT_EQ(bare->GetState(), 5u);
        // Created with new and never given to a system, so it is deleted directly and not
        // released.
        delete bare;
        cIQNSound* a = h.System().CreateSound();
        cIQNSound* b = h.System().CreateSound();
        EXPECT_NE(a->GetId(), 0u);
        EXPECT_NE(a->GetId(), b->GetId());
        a->Release();
        b->Release();
    }
}

// ---- Completion --------------------------------------------------------------------------

struct Reports {
    // Atomic because the timer thread counts while the test's thread reads.
    std::atomic<int> count{0};
    std::atomic<int> onTimerThread{0};
};

void Report(QNWord data) {
    // The word carries a pointer to the test's Reports, which must live as long as the callback
    // can still be called.
    auto* reports = reinterpret_cast<Reports*>(data);
    ++reports->count;
    if (plat::IsTimerThread()) {
        ++reports->onTimerThread;
    }
}

TEST(Sound, CompletionIsReportedOnceOnTheTimerThread) {
    // Uses the real-time output, since the sound has to come to its end by itself.
    SoundHarness h(false);
    ASSERT_TRUE(h.Initialized());
    Reports reports;
    cIQNSound* s = h.Sound(h.WriteWave("200ms.wav", voxtest::WaveOf(16, 2, 22050, 4410)));
    s->SetCompletionCallback(Report, reinterpret_cast<QNWord>(&reports));
    ASSERT_TRUE(s->Play(1024, false, 1));
    EXPECT_EQ(s->GetTimeLeft() <= 200u, true);
    // Waits for at most 3 s, though the sound lasts 4410 / 22,050 s = 200 ms. The sleep after it
    // gives a second, unwanted report time to arrive.
    for (int i = 0; i < 300 && reports.count == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(reports.count, 1);
    EXPECT_EQ(reports.onTimerThread, 1);
    EXPECT_FALSE(s->IsPlaying());

    // Stop reports it too, and the timer then has nothing left to say.
    Reports stopped;
    s->SetCompletionCallback(Report, reinterpret_cast<QNWord>(&stopped));
    ASSERT_TRUE(s->Play(1024, false, 1));
    s->Stop();
    EXPECT_EQ(stopped.count, 1);
    // Stop reports on the calling thread and before it returns, so the count can be checked
    // without waiting.
    EXPECT_EQ(stopped.onTimerThread, 0);
    // Twice the length of the sound: a timer left over from this play would have fired by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(stopped.count, 1);

    // A looping sound reports nothing: its time left is more than a timer accepts.
    Reports looping;
    s->SetCompletionCallback(Report, reinterpret_cast<QNWord>(&looping));
    ASSERT_TRUE(s->Play(1024, true, 1));
    // The largest u32 stands for a sound without an end.
    EXPECT_EQ(s->GetTimeLeft(), 0xFFFFFFFFu);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(looping.count, 0);
    s->ClearCompletionCallback();
    s->Release();
}

// ---- Timer operations under the sound's lock ---------------------------------------------

std::atomic<bool> g_checkHeld{false};
// The main thread sets this to let the held check go on. Both flags start as false for every
// operation, because each one runs in its own child process.
std::atomic<bool> g_release{false};

// Holds the completion check just before it takes the sound's lock, until the main thread
// is inside the operation under test.
void HoldCheck(cQNSnd*) {
    g_checkHeld = true;
    while (!g_release) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Gives the main thread time to enter the operation and take the lock first. If the operation
    // then waited for the timer while holding the lock, the check would wait for the lock and
    // neither would finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

enum class Operation { Unload, Stop, LastRelease, SetSourceThenPlay, TimedFade };

TEST(Sound, TimerOperationsNeverWaitUnderTheSoundsLock) {
    const struct {
        const char* name;
        Operation op;
    } rows[] = {{"Unload", Operation::Unload},
                {"Stop", Operation::Stop},
                {"the last Release", Operation::LastRelease},
                {"SetSource then Play", Operation::SetSourceThenPlay},
                {"a timed Fade", Operation::TimedFade}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = voxtest::RunInChild([&] {
            // A deadlock fails the child instead of hanging the suite.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(10));
                // Unlike exit, _exit runs no exit handlers or static destructors, which could
                // block on the stuck threads. The results tell the cases apart: 3 is a deadlock, 4
                // a Play that failed, 5 more than one report.
                _exit(3);
            }).detach();
            SoundHarness h;
            Reports reports;
            // Set before Play, because Play starts the timer whose check has to run into the hook.
            cQNSnd::SetCompletionCheckHookForTesting(HoldCheck);
            const std::string path = h.WriteWave("w.wav", voxtest::WaveOf(16, 2, 22050, 2205));
            cIQNSound* s = h.Sound(path);
            s->SetCompletionCallback(Report, reinterpret_cast<QNWord>(&reports));
            // The manual output never moves: the sound still plays when the check comes.
            if (!s->Play(1024, false, 1)) {
                return 4;
            }
            // The operation may start only once the check is held on the timer's side; otherwise
            // the two might never meet.
            while (!g_checkHeld) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            g_release = true;
            cQNString name(path.c_str());
            switch (row.op) {
            case Operation::Unload:
                s->Unload();
                break;
            case Operation::Stop:
                s->Stop();
                break;
            case Operation::LastRelease:
                s->Release();
                // The sound is gone, so the clean-up below must skip it.
                s = nullptr;
                break;
            case Operation::SetSourceThenPlay:
                s->SetSource(&name, 0);
                // Play starts a new timer while the check of the first play may still be on its
                // way.
                s->Play(1024, false, 1);
                break;
            case Operation::TimedFade:
                s->Fade(1024, 0, 100, true);
                break;
            }
            // Later checks then run without the 100 ms delay.
            cQNSnd::SetCompletionCheckHookForTesting(nullptr);
            if (s) {
                s->ClearCompletionCallback();
                s->Release();
            }
            // Leaves a late check time to finish while the harness and reports still exist.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            voxtest::ChildLog("reports " + std::to_string(reports.count.load()));
            // No report is as good as one, since the operation may cancel the completion; a second
            // one would mean that both the operation and the timer reported.
            return reports.count <= 1 ? 0 : 5;
        });
        ASSERT_TRUE(result.exited) << result.errorOut;
        EXPECT_EQ(result.status, 0) << result.log;
    }
}

} // namespace

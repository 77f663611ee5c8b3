// The sound system service: its registry, updates, devices, primary format, start-up
// without a device, and the requests of the window toolkit.
#include "SoundHarness.h"

#include "tests/support/ChildProcess.h"

#include "platform/PlatSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

namespace {

using voxtest::SoundHarness;

// Sets only the length. The other fields keep their defaults, which ToolkitRequests relies on when
// it compares such a file with a 16-bit stereo pattern at 22,050 Hz.
soundgen::WaveSpec Tone(u32 frames) {
    soundgen::WaveSpec recipe;
    recipe.frames = frames;
    return recipe;
}

// Loaded sounds registered under their ids; the registry holds the references.
std::vector<cIQNSound*> RegisterLoaded(SoundHarness& h, int count) {
    const std::string path = h.WriteWave("t.wav", Tone(200));
    std::vector<cIQNSound*> sounds;
    for (int i = 0; i < count; ++i) {
        cIQNSound* s = h.Sound(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(s->Load());
        EXPECT_TRUE(h.System().AddSound(s));
        sounds.push_back(s);
    }
    return sounds;
}

// Answers a set so that the results of two updates can be compared without regard to order. The
// pointers must still be alive, so a sound taken out of the registry may not have been released
// yet.
std::set<cIQNSound*> Unloaded(const std::vector<cIQNSound*>& sounds) {
    std::set<cIQNSound*> out;
    for (cIQNSound* s : sounds) {
        if (!s->IsLoaded()) {
            out.insert(s);
        }
    }
    return out;
}

TEST(SoundSystem, EdgeCases) {
    {
        SCOPED_TRACE("an id that nothing registered plays nothing");
        SoundHarness h;
        EXPECT_FALSE(h.System().PlaySound(12345, 1024, false));
        const std::vector<i16> mix = h.Render(100);
        // 100 stereo frames are 200 samples. A failed render would be empty and would not match.
        EXPECT_EQ(mix, std::vector<i16>(200, 0));
    }
    {
        SCOPED_TRACE("the same id twice: true, then false; the first stays");
        SoundHarness h;
        cIQNSound* a = h.System().CreateSound();
        cIQNSound* b = h.System().CreateSound();
        // The registry goes by id, so b now collides with a.
        b->SetId(a->GetId());
        EXPECT_TRUE(h.System().AddSound(a));
        EXPECT_FALSE(h.System().AddSound(b));
        EXPECT_EQ(h.System().GetSound(a->GetId()), a);
        EXPECT_TRUE(h.System().HasSoundObject(a));
        // HasSoundObject looks for the object itself: b is not found although its id is
        // registered.
        EXPECT_FALSE(h.System().HasSoundObject(b));
        // The registry refused b, so its reference is still the test's to release. The one for a
        // went to the registry.
        b->Release();
    }
    {
        SCOPED_TRACE("an update interval of 100 acts as 5,000");
        SoundHarness h;
        std::vector<cIQNSound*> sounds = RegisterLoaded(h, 1);
        h.System().SetUpdateInterval(100);
        // Longer than the 100 asked for but far below 5,000. Had the 100 been taken as it is, the
        // Tick below would be due and would unload the sound.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        h.System().Tick(0);
        EXPECT_TRUE(sounds[0]->IsLoaded());
        // Update does its work at once, whatever the interval. This shows that the sound could
        // have been unloaded and that only the interval held Tick back.
        h.System().Update();
        EXPECT_FALSE(sounds[0]->IsLoaded());
    }
    {
        SCOPED_TRACE("25 sounds: 10 a call, resuming, wrapping; a removed cursor restarts");
        SoundHarness h;
        std::vector<cIQNSound*> sounds = RegisterLoaded(h, 25);
        h.System().Update();
        EXPECT_EQ(Unloaded(sounds).size(), 10u);
        h.System().Update();
        EXPECT_EQ(Unloaded(sounds).size(), 20u);
        // Only entries 20 to 24 are left to unload, so the third call adds five and not ten.
        h.System().Update();
        EXPECT_EQ(Unloaded(sounds).size(), 25u);

        // A second system starts with its own cursor at the first entry. The sounds of the first
        // one stay with that system.
        SoundHarness fresh;
        sounds = RegisterLoaded(fresh, 25);
        fresh.System().Update();
        const std::set<cIQNSound*> first = Unloaded(sounds);
        // Loads everything again, so that the next look shows only what the second update
        // unloaded.
        for (cIQNSound* s : sounds) {
            s->Load();
        }
        fresh.System().Update();
        const std::set<cIQNSound*> second = Unloaded(sounds);
        ASSERT_EQ(second.size(), 10u);
        for (cIQNSound* s : second) {
            EXPECT_EQ(first.count(s), 0u);
        }
        // The cursor stands at entry 20: removing entries 20-24 removes it, and the next
        // call starts at the first entry again.
        std::vector<cIQNSound*> removed;
        for (cIQNSound* s : sounds) {
            s->Load();
            if (!first.count(s) && !second.count(s)) {
                // With false the entry goes but the reference stays, so the pointer remains valid
                // for the checks below and is released at the end of the block. Of the 25 sounds,
                // 25 - 10 - 10 = 5 are in neither set.
                EXPECT_TRUE(fresh.System().RemoveSound(s->GetId(), false));
                removed.push_back(s);
            }
        }
        EXPECT_EQ(removed.size(), 5u);
        fresh.System().Update();
        // The removed sounds were loaded again and no update reaches them any more, so they are
        // not in the set. What is left must be exactly the first ten.
        EXPECT_EQ(Unloaded(sounds), first);
        for (cIQNSound* s : removed) {
            s->Release();
        }
    }
    {
        SCOPED_TRACE("a playing looping sound of priority 1 stays; then unloads; 8 keeps");
        SoundHarness h;
        std::vector<cIQNSound*> sounds = RegisterLoaded(h, 2);
        sounds[1]->SetPriority(8);
        // Nothing is rendered in this block, and the sound loops, so it is still playing when the
        // update comes.
        ASSERT_TRUE(sounds[0]->Play(1024, true, 1));
        h.System().Update();
        EXPECT_TRUE(sounds[0]->IsLoaded());
        EXPECT_TRUE(sounds[1]->IsLoaded());
        sounds[0]->Stop();
        h.System().Update();
        EXPECT_FALSE(sounds[0]->IsLoaded());
        EXPECT_TRUE(sounds[1]->IsLoaded());
    }
    {
        SCOPED_TRACE("the preferred of two devices, the first \"Primary...\", is the second");
        std::vector<plat::SoundDeviceInfo> devices(2);
        devices[0].description = "PRIMARY Sound Driver";
        devices[1].description = "Speakers";
        devices[1].module = "pulse";
        devices[1].hasGuid = true;
        devices[1].guid.data1 = 7;
        // The layer keeps using this list through the pointer: the insert further down is seen by
        // the next harness without another call. The pointer must therefore be reset before the
        // vector goes out of scope.
        plat::SetSoundDeviceListForTesting(&devices);
        SoundHarness h;
        cQNString module;
        cQNString description;
        EXPECT_TRUE(h.System().GetPreferredDevice(&module, &description));
        EXPECT_EQ(description.Text(), "Speakers");
        EXPECT_EQ(module.Text(), "pulse");
        // With two devices, index 2 is one past the end. The failed call also clears the
        // description, which still held "Speakers".
        EXPECT_FALSE(h.System().GetDeviceInfo(&module, &description, 2));
        EXPECT_EQ(description.Text(), "");
        // Three devices: the first without a GUID.
        devices.insert(devices.begin(), devices[1]);
        // The list is now Headphones with a GUID, PRIMARY without one, and Speakers with one.
        // Being first is not enough for Headphones, because the choice goes by the missing GUID.
        devices[0].description = "Headphones";
        SoundHarness three;
        EXPECT_TRUE(three.System().GetPreferredDevice(&module, &description));
        EXPECT_EQ(description.Text(), "PRIMARY Sound Driver");
        plat::SetSoundDeviceListForTesting(nullptr);
    }
    {
        SCOPED_TRACE("Init while disabled answers true and leaves it not initialized");
        // Created without Init, since the system has to be disabled before Init runs.
        SoundHarness h(true, false);
        h.System().SetEnabled(false);
        EXPECT_TRUE(h.System().Init());
        EXPECT_FALSE(h.System().IsInitialized());
    }
    {
        SCOPED_TRACE("the primary format's block align and average");
        SoundHarness h;
        // Block align is bits / 8 * channels and the average is rate * block align: 8-bit mono
        // gives 1 and 11,025, 16-bit stereo gives 4 and 22,050 * 4 = 88,200.
        ASSERT_TRUE(h.System().SetPrimaryFormat(8, 11025, 1));
        EXPECT_EQ(h.System().GetPrimaryFormat().blockAlign, 1);
        EXPECT_EQ(h.System().GetPrimaryFormat().avgBytesPerSec, 11025u);
        ASSERT_TRUE(h.System().SetPrimaryFormat(16, 22050, 2));
        EXPECT_EQ(h.System().GetPrimaryFormat().blockAlign, 4);
        EXPECT_EQ(h.System().GetPrimaryFormat().avgBytesPerSec, 88200u);
    }
}

TEST(SoundSystem, StartsOnTheDefaultDeviceAndShutsDownTwice) {
    SoundHarness h(false);
    ASSERT_TRUE(h.Initialized());
    EXPECT_TRUE(h.System().IsDeviceUsable());
    ASSERT_GE(h.System().GetDeviceCount(), 1u);
    cQNString module;
    cQNString description;
    ASSERT_TRUE(h.System().GetDeviceInfo(&module, &description, 0));
    EXPECT_EQ(description.Text(), "Primary Sound Driver");
    EXPECT_EQ(module.Text(), "");
    EXPECT_NE(QNPrimarySoundBuffer(), nullptr);
    EXPECT_EQ(QNSoundDevice()->GetCooperativeLevel(), plat::kSoundCoopExclusive);
    EXPECT_TRUE(h.System().Shutdown());
    EXPECT_FALSE(h.System().IsInitialized());
    // A shutdown of a system that is already down still answers true; the harness relies on this,
    // as its destructor calls Shutdown once more.
    EXPECT_TRUE(h.System().Shutdown());
    EXPECT_EQ(QNSoundDevice(), nullptr);
}

TEST(SoundSystem, WithoutAudioItRunsSilently) {
    // Runs in a child process because the environment variable holds for the whole process and
    // would otherwise reach the other tests.
    auto result = voxtest::RunInChild([] {
        setenv("SDL_AUDIODRIVER", "nosuch", 1);
        voxtest::SoundHarness h(false);
        cQNSoundSystem& system = h.System();
        int failures = 0;
        // Counts failures and logs them, so that one run shows them all; the count is the child's
        // result, and 0 means success.
        auto check = [&](bool ok, const char* what) {
            if (!ok) {
                voxtest::ChildLog(what);
                ++failures;
            }
        };
        check(!h.Initialized(), "init succeeded");
        check(!system.IsInitialized() && !system.IsDeviceUsable(), "device usable");
        // No primary sound: the master volume is full, and setting it does nothing.
        check(system.GetPrimarySound() == nullptr, "primary sound");
        system.SetMasterVolume(100);
        check(system.GetMasterVolume() == 1024, "master volume");
        cIQNSound* s = h.Sound(h.WriteWave("t.wav", Tone(2205)));
        s->SetId(5);
        check(system.AddSound(s), "add");
        check(system.PlaySound(5, 1024, false), "play");
        // Without a device these calls answer true and do nothing, so callers need no special
        // case. The next check shows it: Load succeeded, yet the sound is not loaded.
        check(s->Load() && s->Fade(0, 1024, 50, true) && s->SetFrequency(50), "gated");
        check(!s->IsPlaying() && !s->IsLoaded(), "playing");
        check(system.SetReverbPreset(3), "reverb");
        check(system.Shutdown() && system.Shutdown(), "shutdown");
        return failures;
    });
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(result.status, 0) << result.log;
}

// What boxes and buttons ask: play by id, again from the start, at the button volume, and
// the resource manager's removal.
TEST(SoundSystem, ToolkitRequests) {
    SoundHarness h;
    ASSERT_TRUE(h.Initialized());
    soundgen::WaveSpec recipe = Tone(3000);
    const std::vector<i16> source = voxtest::AsSamples(soundgen::Pattern(16, 2, 3000, 22050));
    cIQNSound* s = h.Sound(h.WriteWave("button.wav", recipe));
    // The id has to be set before AddSound, which registers the sound under the id it has at that
    // moment.
    s->SetId(0x5EED);
    ASSERT_TRUE(h.System().AddSound(s));

    ASSERT_TRUE(h.System().PlaySound(0x5EED, 1024, false));
    std::vector<i16> mix = h.Render(500);
    EXPECT_TRUE(std::equal(mix.begin(), mix.end(), source.begin()));
    // Again while it plays: from the start.
    ASSERT_TRUE(h.System().PlaySound(0x5EED, 1024, false));
    mix = h.Render(500);
    // Without the restart this block would continue at frame 500 of the file and differ from its
    // beginning.
    EXPECT_TRUE(std::equal(mix.begin(), mix.end(), source.begin()));
    // At 512: one tenth.
    ASSERT_TRUE(h.System().PlaySound(0x5EED, 512, false));
    mix = h.Render(500);
    for (size_t i = 0; i < mix.size(); ++i) {
        // Volume 512 is -2000 millibels, which is 10^(-2000/2000) = 0.1 of the amplitude. The
        // tolerance of 1 covers rounding to whole samples.
        ASSERT_NEAR(mix[i], source[i] * 0.1, 1.0) << i;
    }
    // Released with the entry (LeakSanitizer watches), then nothing is there to play.
    EXPECT_TRUE(h.System().RemoveSound(0x5EED, true));
    EXPECT_FALSE(h.System().RemoveSound(0x5EED, true));
    EXPECT_FALSE(h.System().PlaySound(0x5EED, 1024, false));
    EXPECT_EQ(h.System().GetSoundCount(), 0u);
}

} // namespace

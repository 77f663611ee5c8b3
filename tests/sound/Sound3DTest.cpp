// 3-D sounds and the listener: 3-D mode on the layer's 3-D buffers, the software distance
// when the device is not usable, distance levels and units.
#include "SoundHarness.h"

#include "framework/sound/QNSnd3D.h"
#include "framework/sound/QNSnd3DListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using voxtest::SoundHarness;

// The sound comes back with a reference that belongs to the caller, so the tests here end with
// Release on it.
cIQNSound3D* Make3D(SoundHarness& h, const std::string& path) {
    cQNString name(path.c_str());
    return h.System().Create3DSound(&name, kQNSoundLoadWhole, false);
}

// Needs a sound that already has its main buffer, so call it after Play or Load. The result starts
// at 1, above the 0 that stands for full volume, so a GetVolume that writes nothing cannot pass as
// a real reading.
i32 BufferVolume(cIQNSound3D* sound) {
    i32 millibels = 1;
    dynamic_cast<cQNSnd*>(sound)->GetMainBuffer()->GetVolume(&millibels);
    return millibels;
}

TEST(Sound3D, FromAFileInThreeDimensionalMode) {
    SoundHarness h;
    ASSERT_TRUE(h.Initialized());
    h.System().GetListener();
    cIQNSound3D* s = Make3D(h, h.WriteWave("a.wav", soundgen::WaveSpec{}));
    ASSERT_TRUE(s->Play(1024, false, 1));
    auto* snd = dynamic_cast<cQNSnd3D*>(s);
    EXPECT_TRUE(snd->Is3DMode());
    // Three different values, so that swapped axes would show in the checks below.
    ASSERT_TRUE(s->SetPosition(3, 4, 5));
    plat::Sound3DBuffer* layer = nullptr;
    ASSERT_EQ(snd->GetMainBuffer()->Get3DBuffer(&layer), plat::kSoundOk);
    plat::SoundVector v;
    layer->GetPosition(&v);
    EXPECT_EQ(v.x, 3);
    EXPECT_EQ(v.y, 4);
    EXPECT_EQ(v.z, 5);
    // Gives back the reference that Get3DBuffer handed out; the sound keeps its own.
    layer->Release();
    float x = 0;
    float y = 0;
    float z = 0;
    s->GetPosition(&x, &y, &z);
    EXPECT_EQ(z, 5);
    // The stored distances reached the buffer.
    float d = 0;
    s->GetMinDistance(&d);
    EXPECT_EQ(d, 10);
    s->GetMaxDistance(&d);
    EXPECT_EQ(d, 5000);
    // Pan is refused for a 3-D sound, here in 3-D mode and in the next test in software mode.
    EXPECT_FALSE(s->SetPan(512));
    {
        SCOPED_TRACE("distance levels: 0 acts as 1, 12 as 10");
        // The listener's distance factor is still 1 here, so the distances are the plain ones of
        // the level. In both cases the maximum is 100 times the minimum.
        s->SetDistanceLevel(0);
        s->GetMinDistance(&d);
        EXPECT_EQ(d, 1);
        s->GetMaxDistance(&d);
        EXPECT_EQ(d, 100);
        s->SetDistanceLevel(12);
        s->GetMinDistance(&d);
        EXPECT_EQ(d, 10000);
        s->GetMaxDistance(&d);
        EXPECT_EQ(d, 1000000);
    }
    s->Release();
}

TEST(Sound3D, SoftwareModeWithTheDeviceUnusable) {
    SoundHarness h;
    ASSERT_TRUE(h.Initialized());
    // Must come before GetListener: the listener made afterwards has no device listener behind it,
    // and the sound falls back to software distance. The system is already initialized, so the
    // sound still gets an ordinary buffer to play on.
    h.System().SetDeviceUsable(false);
    cQNSnd3DListener* listener = h.System().GetListener();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->GetDeviceListener(), nullptr);
    cIQNSound3D* s = Make3D(h, h.WriteWave("a.wav", soundgen::WaveSpec{}));
    ASSERT_TRUE(s->Play(1024, true, 1));
    auto* snd = dynamic_cast<cQNSnd3D*>(s);
    EXPECT_FALSE(snd->Is3DMode());
    // The attenuation is 6000 * distance / maximum, with the default maximum of 5000, and is taken
    // off the volume. At 500 it is 600, which leaves 1024 - 600 = 424; at 1000 it is 1200, more
    // than the volume, so the result stops at 0.
    const struct {
        float distance;
        i32 heard;
    } rows[] = {{0, 1024}, {500, 424}, {1000, 0}, {4000, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.distance);
        ASSERT_TRUE(s->SetPosition(0, row.distance, 0));
        EXPECT_EQ(BufferVolume(s), cQNSnd::VolumeToMillibels(row.heard));
        // Distance changes only what the buffer plays; the volume the caller set stays as it was.
        EXPECT_EQ(s->GetVolume(), 1024);
    }
    // Measured from the listener's kept position.
    listener->SetPosition(0, 500, 0);
    // Sound and listener now share a point, so the distance is 0 and the buffer is back at full
    // volume, 0 millibels. Measured from the origin it would be the 424 of the second row.
    ASSERT_TRUE(s->SetPosition(0, 500, 0));
    EXPECT_EQ(BufferVolume(s), 0);
    EXPECT_FALSE(s->SetPan(100));
    s->Release();
}

TEST(Sound3D, AttenuationOfDegenerateDistances) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The result stays within 0 to 6000. A distance of 1e30 would scale far past what an i32
    // holds, so the limit has to come before the conversion. Distance 0 gives 0 even when the
    // maximum is 0, while a maximum that is zero, negative or NaN otherwise gives the full 6000.
    // The last row shows truncation: 4999.9 gives 5999.88, which becomes 5999.
    const struct {
        double distance;
        double maximum;
        i32 attenuation;
    } rows[] = {{500, 5000, 600}, {1e30, 5000, 6000}, {inf, 5000, 6000},
                {10, 0, 6000},    {0, 0, 0},          {10, -5, 6000},
                {10, nan, 6000},  {nan, 5000, 6000},  {4999.9, 5000, 5999}};
    for (const auto& row : rows) {
        EXPECT_EQ(cQNSnd3D::AttenuationFor(row.distance, row.maximum), row.attenuation)
            << row.distance << " / " << row.maximum;
    }
}

TEST(Sound3D, ListenerUnits) {
    SoundHarness h;
    ASSERT_TRUE(h.Initialized());
    cQNSnd3DListener* listener = h.System().GetListener();
    EXPECT_EQ(h.System().GetListener(), listener);
    ASSERT_NE(listener->GetDeviceListener(), nullptr);
    i32 level = 0;
    float factor = 0;
    listener->GetDistanceUnits(&level, &factor);
    EXPECT_EQ(level, 7);
    EXPECT_EQ(factor, 1.0f);
    // Level 2 brings its own factor and ignores the 99 passed in; level 0 below takes the caller's
    // factor.
    ASSERT_TRUE(listener->SetDistanceUnits(2, 99.0f));
    listener->GetDistanceFactor(&factor);
    EXPECT_FLOAT_EQ(factor, 0.3048f);
    float layerFactor = 0;
    listener->GetDeviceListener()->GetDistanceFactor(&layerFactor);
    EXPECT_FLOAT_EQ(layerFactor, 0.3048f);
    ASSERT_TRUE(listener->SetDistanceUnits(0, 2.5f));
    listener->GetDistanceFactor(&factor);
    EXPECT_EQ(factor, 2.5f);
    // Levels of 3-D sounds divide by the factor.
    cIQNSound3D* s = Make3D(h, h.WriteWave("a.wav", soundgen::WaveSpec{}));
    ASSERT_TRUE(s->Load());
    s->SetDistanceLevel(2);
    float d = 0;
    s->GetMinDistance(&d);
    // The minimum of level 2 is 10, and 10 / 2.5 = 4.
    EXPECT_FLOAT_EQ(d, 4.0f);
    s->Release();
    EXPECT_TRUE(h.System().ReleaseListener());
    EXPECT_FALSE(h.System().ReleaseListener());
    // Asks with PeekListener because GetListener answers with a listener even when none was asked
    // for before.
    EXPECT_EQ(h.System().PeekListener(), nullptr);
}

} // namespace

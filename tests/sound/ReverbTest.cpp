// Reverb presets and the probe, through the layer's property sets (which support nothing)
// and through a scripted one that supports everything and records what is set.
#include "SoundHarness.h"

#include "framework/sound/QNEAXSupport.h"
#include "framework/sound/QNSnd3D.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

using voxtest::SoundHarness;

struct sRecordedSet {
    plat::SoundGuid set;
    u32 id;
    std::vector<u8> data;
};

class ScriptedPropertySet : public plat::SoundPropertySet {
public:
    // References are counted but the object is not deleted at zero, because it lives on the test's
    // stack. The count starts at 1 for the test itself.
    u32 AddRef() override { return ++refs; }
    u32 Release() override { return --refs; }
    i32 QuerySupport(const plat::SoundGuid& set, u32, u32* support) override {
        // Only the voice manager's query can be made to fail, and the support flags are then left
        // unwritten. Other sets still report get and set.
        if (failVoiceManager && set == kQNVoiceManagerSet) {
            return plat::kSoundUnsupported;
        }
        *support = plat::kSoundPropertySupportGet | plat::kSoundPropertySupportSet;
        return plat::kSoundOk;
    }
    i32 Get(const plat::SoundGuid&, u32, const void*, u32, void*, u32, u32*) override {
        return plat::kSoundUnsupported;
    }
    i32 Set(const plat::SoundGuid& set, u32 id, const void*, u32, const void* data,
            u32 bytes) override {
        const u8* p = static_cast<const u8*>(data);
        // The bytes are copied, so the record stays valid after the caller's buffer is gone.
        sets.push_back({set, id, std::vector<u8>(p, p + bytes)});
        return plat::kSoundOk;
    }

    std::atomic<u32> refs{1};
    bool failVoiceManager = false;
    std::vector<sRecordedSet> sets;
};

// Lays out a listener preset as it is in memory, one 32-bit environment and three floats, so that
// it can be compared byte for byte with what was set.
std::vector<u8> Entry(u32 environment, float volume, float decay, float damping) {
    std::vector<u8> out(16);
    std::memcpy(&out[0], &environment, 4);
    std::memcpy(&out[4], &volume, 4);
    std::memcpy(&out[8], &decay, 4);
    std::memcpy(&out[12], &damping, 4);
    return out;
}

TEST(Reverb, WithTheLayersPropertySetNothingApplies) {
    SoundHarness h;
    ASSERT_TRUE(h.Initialized());
    EXPECT_FALSE(h.System().ProbeEAX());
    // The support object exists even though the probe found nothing; callers learn of the lack
    // from the false results.
    ASSERT_NE(h.System().GetEAXSupport(), nullptr);
    EXPECT_FALSE(h.System().SetReverbPreset(11));
    EXPECT_EQ(h.System().GetReverbPreset(), 0);
}

TEST(Reverb, WithAScriptedPropertySet) {
    ScriptedPropertySet scripted;
    // Installed before the harness is built, because the probe runs during its initialization. The
    // inner scopes end each harness before the set is removed and its references are counted.
    plat::SetSoundPropertySetForTesting(&scripted);
    {
        SoundHarness h;
        ASSERT_TRUE(h.Initialized());
        // The probe at Init wrote the voice manager's mode.
        ASSERT_EQ(scripted.sets.size(), 1u);
        EXPECT_TRUE(scripted.sets[0].set == kQNVoiceManagerSet);
        EXPECT_EQ(scripted.sets[0].data, (std::vector<u8>{1, 0, 0, 0}));
        scripted.sets.clear();

        EXPECT_TRUE(h.System().SetReverbPreset(11));
        EXPECT_EQ(h.System().GetReverbPreset(), 11);
        ASSERT_EQ(scripted.sets.size(), 1u);
        EXPECT_TRUE(scripted.sets[0].set == kQNListenerReverbSet);
        EXPECT_EQ(scripted.sets[0].id, 0u);
        // Preset numbers are not environment numbers: preset 11 sends environment 10.
        EXPECT_EQ(scripted.sets[0].data, Entry(10, 0.5f, 10.0f, 0.3f));

        EXPECT_TRUE(h.System().SetReverbPreset(28));
        EXPECT_EQ(h.System().GetReverbPreset(), 28);
        EXPECT_EQ(scripted.sets.back().data, Entry(0, 0.5f, 1.493f, 0.5f));
        // Compares the table entry as raw memory, so its first 16 bytes must keep this field order
        // without padding.
        EXPECT_EQ(std::memcmp(&kQNReverbPresets[26], Entry(25, 0.486f, 7.563f, 0.806f).data(), 16),
                  0);

        scripted.sets.clear();
        // A preset out of range is refused before anything is written, and the current one stays
        // 28.
        EXPECT_FALSE(h.System().SetReverbPreset(-1));
        EXPECT_TRUE(scripted.sets.empty());
        EXPECT_EQ(h.System().GetReverbPreset(), 28);

        cQNString name(h.WriteWave("a.wav", soundgen::WaveSpec{}).c_str());
        cIQNSound3D* s = h.System().Create3DSound(&name, kQNSoundLoadWhole, false);
        ASSERT_TRUE(s->Load());
        EXPECT_TRUE(s->SetReverbMix(64));
        // The list was still empty before the sound was created, so a single entry shows that
        // creating and loading it set nothing. The mix goes out as a float, 64 / 127 or about
        // 0.504.
        ASSERT_EQ(scripted.sets.size(), 1u);
        EXPECT_TRUE(scripted.sets[0].set == kQNBufferReverbSet);
        EXPECT_EQ(scripted.sets[0].id, 1u);
        float mix = 0;
        std::memcpy(&mix, scripted.sets[0].data.data(), 4);
        EXPECT_FLOAT_EQ(mix, 64.0f / 127.0f);
        s->Release();
    }
    {
        SCOPED_TRACE("a failing voice-manager query still probes true");
        // Changed between two harnesses, so the second one probes with the failing query. It skips
        // the write of the mode but still finds listener reverb.
        scripted.failVoiceManager = true;
        scripted.sets.clear();
        SoundHarness h;
        ASSERT_TRUE(h.Initialized());
        EXPECT_TRUE(scripted.sets.empty());
        EXPECT_TRUE(h.System().GetEAXSupport()->HasListenerReverb());
        cQNEAXSupport fresh;
        plat::Sound3DBuffer* probe = nullptr;
        plat::SoundBufferDesc desc;
        // Probe takes the buffer's 3D interface, so the buffer is made with 3D control. Its format
        // is 16-bit mono: 11,025 x 2 = 22,050 bytes per second.
        desc.flags = plat::kSoundBufferCtrl3D;
        desc.bytes = 1024;
        desc.format = {1, 1, 11025, 22050, 2, 16, 0};
        plat::SoundBuffer* buffer = nullptr;
        ASSERT_EQ(QNSoundDevice()->CreateSoundBuffer(desc, &buffer), plat::kSoundOk);
        ASSERT_EQ(buffer->Get3DBuffer(&probe), plat::kSoundOk);
        EXPECT_TRUE(fresh.Probe(probe));
        probe->Release();
        buffer->Release();
    }
    plat::SetSoundPropertySetForTesting(nullptr);
    // Back at the test's own reference, so the harnesses and the separate support object have
    // released each one they took.
    EXPECT_EQ(scripted.refs, 1u);
}

} // namespace

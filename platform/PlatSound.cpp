// The sound layer's devices, buffers and mixer. Every voice is mixed in software into the
// primary format: a fixed-point step of frequency / output rate with linear
// interpolation, gains in Q15 (each scaled sample rounded), voices summed in 32 bits
// and saturated once.
#include "PlatSound.h"
#include "PlatText.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

namespace plat {

namespace soundsdl { // PlatSoundSdl.cpp
// Plays PCM buffers by mixing them in software for an output that asks for samples through a
// callback. CreateSoundDevice makes one mixer and opens its output; the device adds secondary
// buffers to the mixer's list, and the callback walks that list, sums the playing voices and
// writes the clamped result. The mixer's mutex guards this state between callers and the callback.
// It is not recursive, so closing an output, or calling a method that locks, has to happen outside
// it. Device and buffers share the mixer by reference count, so a buffer may outlive its device.
struct Output;
using MixProc = void (*)(void* user, u8* out, u32 bytes);
// Calls come in pairs: EnumerateSoundDevices stops the audio as soon as it has the names, while a
// device keeps it started until its last Release.
bool StartAudio();
void StopAudio();
void ListOutputs(std::vector<std::string>* names, std::string* driver);
// MixCallback gets user back as the mixer, so that mixer must live until CloseOutput has returned.
Output* OpenOutput(const std::string* name, const WaveFormat& format, MixProc proc, void* user);
void CloseOutput(Output* output);
} // namespace soundsdl

bool SoundGuid::operator==(const SoundGuid& other) const {
    return data1 == other.data1 && data2 == other.data2 && data3 == other.data3 &&
           std::memcmp(data4, other.data4, sizeof data4) == 0;
}

namespace {

// Under 2^28, so a frame index fits with room to spare in the upper 32 bits of a 32.32 position.
constexpr u32 kMaxBufferBytes = 0x0FFFFFFF;
// Full gain is exactly 2^15, so a voice at unity passes unchanged: (l * 32768 + 16384) >> 15 is l
// again. The largest product, 32768 * 32768 plus kHalf, still fits in an i32.
constexpr i32 kUnity = 32768; // Q15
constexpr i32 kHalf = 16384;  // rounds each scaled sample to the nearest

// The seams, and the newest device for the manual output.
std::mutex g_seamMutex;
// Read once by CreateSoundDevice, so a change affects only devices made later.
bool g_manualOutput = false;
// Borrowed, not copied: the list must stay alive while it is set.
const std::vector<SoundDeviceInfo>* g_scriptedDevices = nullptr;
SoundPropertySet* g_scriptedPropertySet = nullptr;

bool Finite(float v) {
    return std::isfinite(v);
}

// The block size must agree with the other fields, such as 2 * 16 / 8 = 4, because frame counts
// are divided by it while MixVoice steps by its own frame size. avgBytesPerSec is not compared;
// CreateSoundBuffer works it out anew.
bool ValidPcm(const WaveFormat& f) {
    return f.formatTag == kWaveFormatPcm && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
           f.samplesPerSec >= kSoundFrequencyMin && f.samplesPerSec <= kSoundFrequencyMax &&
           f.blockAlign == f.channels * f.bitsPerSample / 8;
}

// 10^(mB / 2000); the minimum is silence.
double VolumeGain(i32 mB) {
    if (mB <= kSoundVolumeMin) {
        return 0.0;
    }
    // Volumes are hundredths of a decibel: -600 is a gain of about 0.501 and -2000 is 0.1.
    return std::pow(10.0, mB / 2000.0);
}

// The negated test turns NaN into silence, as well as zero and negative gains. Gains from 1.0 up
// are held at kUnity; 0.501187 becomes 16423.
i32 ToQ15(double gain) {
    if (!(gain > 0.0)) {
        return 0;
    }
    return gain >= 1.0 ? kUnity : static_cast<i32>(std::lround(gain * kUnity));
}

// FNV-1a, for stable device GUIDs from device names.
u32 Hash(const std::string& text, u32 seed) {
    // The seed is folded into the starting value, so one name gives a different word for each
    // seed.
    u32 h = 2166136261u ^ seed;
    for (unsigned char c : text) {
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// Four hashes of the UTF-8 name fill the 128 bits. CreateSoundDevice finds a device by hashing the
// names again, so after a change of seed or layout, GUIDs that callers have kept would match
// nothing.
SoundGuid GuidFromName(const std::string& name) {
    SoundGuid guid;
    guid.data1 = Hash(name, 0);
    const u32 second = Hash(name, 0x9E3779B9u);
    guid.data2 = static_cast<u16>(second);
    guid.data3 = static_cast<u16>(second >> 16);
    const u32 third = Hash(name, 0x7F4A7C15u);
    const u32 fourth = Hash(name, 0x94D049BBu);
    std::memcpy(guid.data4, &third, 4);
    std::memcpy(guid.data4 + 4, &fourth, 4);
    // Keeps the first three fields from all being zero, so no name gets the all-zero GUID.
    if (guid.data1 == 0 && guid.data2 == 0 && guid.data3 == 0) {
        guid.data1 = 1;
    }
    return guid;
}

float Dot(const SoundVector& a, const SoundVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

SoundVector Minus(const SoundVector& a, const SoundVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

SoundVector Cross(const SoundVector& a, const SoundVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const SoundVector& v) {
    return std::sqrt(Dot(v, v));
}

// Fields of the 3-D settings, for deferred changes.
enum : u32 {
    // Buffers and the listener share these bits but keep separate dirty words. kFieldOrientation
    // covers front and top together.
    kFieldPosition = 0x1,
    kFieldVelocity = 0x2,
    kFieldMinDistance = 0x4,
    kFieldMaxDistance = 0x8,
    kFieldMode = 0x10,
    kFieldOrientation = 0x20,
    kFieldDistanceFactor = 0x40,
    kFieldRolloff = 0x80,
    kFieldDoppler = 0x100,
};

// Each buffer holds two of these: the settings the mixer uses and the newest ones asked for, which
// differ while a change is deferred.
struct Params3D {
    SoundVector position;
    SoundVector velocity;
    float minDistance = 1.0f;
    float maxDistance = 1e9f;
    u32 mode = kSound3DModeNormal;
};

struct ListenerParams {
    SoundVector position;
    SoundVector velocity;
    SoundVector front{0, 0, 1};
    SoundVector top{0, 1, 0};
    float distanceFactor = 1.0f;
    float rolloff = 1.0f;
    float doppler = 1.0f;
};

class BufferImpl;

// One device's mixing state; buffers share it with the device.
struct Mixer {
    // Guards the mixing state here and in the buffers. MixCallback waits on it, so hold it
    // briefly.
    std::mutex mutex;
    WaveFormat output;
    i32 primaryVolume = 0;
    i32 primaryPan = 0;
    bool primaryPlaying = false;
    // Plain pointers, not references: a buffer takes itself out in its last Release, before it is
    // deleted.
    std::vector<BufferImpl*> buffers;
    ListenerParams listener;
    // What the listener getters answer and the setters write; CommitLocked moves the fields marked
    // in listenerDirty from here to listener.
    ListenerParams listenerPending;
    u32 listenerDirty = 0;
    // False after the device's last Release. Buffers may still hold the mixer then, and SetFormat
    // must not open an output for it again.
    bool deviceAlive = true;
    // No system output is opened; RenderSoundForTesting pulls the samples instead.
    bool manual = false;
    soundsdl::Output* out = nullptr;
    // Left and right sums in turn, two per frame even for mono output. It grows to the largest
    // block seen and is kept, so later blocks of that size need no allocation.
    std::vector<i32> accumulator;

    void MixLocked(u8* dest, u32 frames);
    void CommitLocked();
};

// Weak, so that it does not keep a released device's mixer alive. Guarded by g_seamMutex.
std::weak_ptr<Mixer> g_newestMixer;

WaveFormat DefaultPrimaryFormat() {
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = 2;
    f.samplesPerSec = 22050;
    f.bitsPerSample = 16;
    f.blockAlign = 4;
    f.avgBytesPerSec = 22050 * 4;
    return f;
}

// Brings both widths to the 16-bit range. Eight-bit samples are unsigned around 128: 0 becomes
// -32768, 128 becomes 0 and 255 becomes 32512. The 16-bit read goes through memcpy, so the bytes
// need not be aligned.
template <int Bits> inline i32 Sample(const u8* p) {
    if constexpr (Bits == 8) {
        return (static_cast<i32>(*p) - 128) * 256;
    } else {
        i16 v;
        std::memcpy(&v, p, 2);
        return v;
    }
}

// Mixes one voice into the stereo accumulator; answers false when it stopped at its end.
template <int Bits, int Channels>
bool MixVoice(const u8* data, u32 frames, u64& pos, u64 step, bool looping, i32* acc, u32 outFrames,
              i32 gl, i32 gr) {
    // pos and step are 32.32 fixed point: the upper half is the frame, the lower half the way to
    // the next one. frames must be above zero, or frames - 1 below would wrap, and step must not
    // be zero, as it divides the run length.
    constexpr u32 kFrameBytes = Bits / 8 * Channels;
    constexpr u32 kRight = Channels == 2 ? Bits / 8 : 0;
    const u64 end = static_cast<u64>(frames) << 32;
    const u64 lastStart = static_cast<u64>(frames - 1) << 32;
    u32 i = 0;
    while (i < outFrames) {
        // Reached after the last frame was passed, or at once when SetCurrentPosition landed on
        // odd bytes after the last whole frame: 6 bytes of 4-byte frames hold one frame, and byte
        // 5 becomes frame 1.
        if (pos >= end) {
            if (!looping) {
                pos = 0;
                return false;
            }
            // The remainder keeps the fraction, so a loop does not drift at the join. It also
            // copes with a step longer than the buffer.
            pos %= end;
        }
        if (pos < lastStart) {
            // Every frame of this run has its successor inside the buffer.
            u64 run = (lastStart - pos + step - 1) / step;
            // run is rounded up: with 4 frames and a step of 1.5, positions 0 and 1.5 lie before
            // the last frame, so run is 2, and position 3 goes to the code after this block.
            const u32 n = static_cast<u32>(std::min<u64>(run, outFrames - i));
            i32* a = acc + 2 * i;
            for (u32 k = 0; k < n; ++k) {
                const u8* p = data + (pos >> 32) * kFrameBytes;
                // Held in 64 bits, because a sample difference of up to 65535 times a 32-bit
                // fraction would overflow an i32. Between samples 100 and 200, a frac of
                // 0x40000000 gives 100 + 25 = 125.
                const i64 frac = static_cast<i64>(pos & 0xFFFFFFFFu);
                const i32 l0 = Sample<Bits>(p);
                const i32 l1 = Sample<Bits>(p + kFrameBytes);
                const i32 l = l0 + static_cast<i32>(((l1 - l0) * frac) >> 32);
                i32 r = l;
                if constexpr (Channels == 2) {
                    const i32 r0 = Sample<Bits>(p + kRight);
                    const i32 r1 = Sample<Bits>(p + kFrameBytes + kRight);
                    r = r0 + static_cast<i32>(((r1 - r0) * frac) >> 32);
                }
                // Adding kHalf before the shift rounds to the nearest: 3 at half gain is (49152 +
                // 16384) >> 15 = 2. The sum is not clamped here, as later voices may bring it back
                // into range.
                a[0] += (l * gl + kHalf) >> 15;
                a[1] += (r * gr + kHalf) >> 15;
                a += 2;
                pos += step;
            }
            i += n;
            continue;
        }
        // The last frame: its successor is the first frame when looping, else itself.
        const u8* p = data + (pos >> 32) * kFrameBytes;
        // Without looping, p stands in for its own successor, which holds the last sample and
        // avoids a read past the end.
        const u8* q = looping ? data : p;
        const i64 frac = static_cast<i64>(pos & 0xFFFFFFFFu);
        const i32 l0 = Sample<Bits>(p);
        const i32 l = l0 + static_cast<i32>(((Sample<Bits>(q) - l0) * frac) >> 32);
        i32 r = l;
        if constexpr (Channels == 2) {
            const i32 r0 = Sample<Bits>(p + kRight);
            r = r0 + static_cast<i32>(((Sample<Bits>(q + kRight) - r0) * frac) >> 32);
        }
        acc[2 * i] += (l * gl + kHalf) >> 15;
        acc[2 * i + 1] += (r * gr + kHalf) >> 15;
        pos += step;
        ++i;
    }
    // Checked once more so that a voice whose last sample fell on the block's last frame stops
    // now, not at the next block.
    if (pos >= end) {
        if (!looping) {
            pos = 0;
            return false;
        }
        pos %= end;
    }
    return true;
}

// Given out by GetPropertySet when no scripted set is installed. It supports nothing: QuerySupport
// succeeds with zero support, and Get and Set refuse.
class PropertySetImpl final : public SoundPropertySet {
public:
    u32 AddRef() override { return ++m_refs; }
    u32 Release() override {
        const u32 left = --m_refs;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    i32 QuerySupport(const SoundGuid&, u32, u32* support) override {
        if (!support) {
            return kSoundInvalidParam;
        }
        *support = 0;
        return kSoundOk;
    }
    i32 Get(const SoundGuid&, u32, const void*, u32, void*, u32, u32*) override {
        return kSoundUnsupported;
    }
    i32 Set(const SoundGuid&, u32, const void*, u32, const void*, u32) override {
        return kSoundUnsupported;
    }

private:
    std::atomic<u32> m_refs{1};
};

// One secondary buffer, or the primary. A primary owns no samples and never joins the mixer's
// list: its volume, pan, format and playing flag live in the mixer, so several primary objects
// show the same state. A secondary keeps its own state, guarded by the mixer's lock.
class BufferImpl final : public SoundBuffer {
public:
    BufferImpl(std::shared_ptr<Mixer> mixer, u32 flags, const WaveFormat& format,
               std::shared_ptr<std::vector<u8>> samples)
        : m_mixer(std::move(mixer)), m_primary((flags & kSoundBufferPrimary) != 0), m_flags(flags),
          m_format(format), m_samples(std::move(samples)) {
        // A primary has a null m_samples, so these stay zero. Bytes after the last whole frame are
        // not counted in m_frames: 10 bytes of 4-byte frames give 2.
        if (!m_primary) {
            m_bytes = static_cast<u32>(m_samples->size());
            m_frames = m_bytes / m_format.blockAlign;
            m_frequency = m_format.samplesPerSec;
        }
    }

    u32 AddRef() override { return ++m_refs; }
    u32 Release() override {
        const u32 left = --m_refs;
        if (left == 0) {
            {
                // Waits out a running mix and leaves the list before the delete, so the callback
                // cannot touch freed memory. The inner scope drops the lock first, since the
                // delete may release the last reference to the mixer.
                std::lock_guard<std::mutex> lock(m_mixer->mutex);
                std::erase(m_mixer->buffers, this);
            }
            delete this;
        }
        return left;
    }

    i32 GetCaps(u32* flags, u32* bytes) override {
        if (flags) {
            *flags = m_flags;
        }
        if (bytes) {
            *bytes = m_bytes;
        }
        return kSoundOk;
    }

    i32 GetFormat(WaveFormat* out) override {
        if (!out) {
            return kSoundInvalidParam;
        }
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        *out = m_primary ? m_mixer->output : m_format;
        return kSoundOk;
    }

    i32 SetFormat(const WaveFormat& format) override;

    // Hands out a private copy of the range instead of the live samples, so the old sound keeps
    // playing until Unlock. A range over the end wraps to the start: 300 bytes at offset 900 of
    // 1000 give parts of 100 and 200.
    i32 Lock(u32 offset, u32 bytes, void** part1, u32* bytes1, void** part2, u32* bytes2,
             u32 flags) override {
        if (!part1 || !bytes1) {
            return kSoundInvalidParam;
        }
        if (m_primary) {
            return kSoundUnsupported;
        }
        if (flags & kSoundLockFromWriteCursor) {
            // Must run before the lock below, as GetCurrentPosition takes the same mutex.
            u32 play = 0;
            GetCurrentPosition(&play, &offset);
        }
        if (flags & kSoundLockEntireBuffer) {
            offset = 0;
            bytes = m_bytes;
        }
        if (offset >= m_bytes || bytes == 0 || bytes > m_bytes) {
            return kSoundInvalidParam;
        }
        const u32 first = std::min(bytes, m_bytes - offset);
        const u32 second = bytes - first;
        // A wrapped range needs both second outputs; without a wrap the caller may pass null for
        // them.
        if (second != 0 && (!part2 || !bytes2)) {
            return kSoundInvalidParam;
        }
        std::vector<u8> staging;
        // Allocated before locking, so a slow or failed allocation neither holds up the mixer nor
        // changes the buffer.
        try {
            staging.resize(bytes);
        } catch (const std::bad_alloc&) {
            return kSoundOutOfMemory;
        }
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        // One lock at a time: a second Lock is refused until Unlock succeeds.
        if (m_locked) {
            return kSoundInvalidParam;
        }
        // The live bytes are copied in, so whatever the caller leaves unwritten goes back with its
        // old value.
        std::memcpy(staging.data(), m_samples->data() + offset, first);
        std::memcpy(staging.data() + first, m_samples->data(), second);
        m_staging = std::move(staging);
        m_locked = true;
        m_lockOffset = offset;
        m_lockFirst = first;
        *part1 = m_staging.data();
        *bytes1 = first;
        if (part2) {
            *part2 = second ? m_staging.data() + first : nullptr;
        }
        if (bytes2) {
            *bytes2 = second;
        }
        return kSoundOk;
    }

    // Copies back only the sizes the caller names, so a shorter write leaves the rest alone. The
    // pointers must be those Lock gave, though part2 matters only when bytes2 is not zero. A
    // refused call leaves the buffer locked.
    i32 Unlock(void* part1, u32 bytes1, void* part2, u32 bytes2) override {
        std::vector<u8> staging;
        {
            std::lock_guard<std::mutex> lock(m_mixer->mutex);
            if (!m_locked || part1 != m_staging.data() || bytes1 > m_lockFirst ||
                bytes2 > m_staging.size() - m_lockFirst ||
                (bytes2 != 0 && part2 != m_staging.data() + m_lockFirst)) {
                return kSoundInvalidParam;
            }
            std::memcpy(m_samples->data() + m_lockOffset, m_staging.data(), bytes1);
            std::memcpy(m_samples->data(), m_staging.data() + m_lockFirst, bytes2);
            m_locked = false;
            // The swap moves the copy out, so its memory is freed after the mixer's lock is gone.
            staging.swap(m_staging);
        }
        return kSoundOk;
    }

    i32 Play(u32, u32, u32 flags) override {
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        if (m_primary) {
            m_mixer->primaryPlaying = true;
            return kSoundOk;
        }
        // The position is left alone: a stopped voice resumes where it was, and one already
        // playing goes on, with looping taken from this call.
        m_playing = true;
        m_looping = (flags & kSoundPlayLooping) != 0;
        return kSoundOk;
    }

    i32 Stop() override {
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        if (m_primary) {
            m_mixer->primaryPlaying = false;
        }
        // m_position is kept, unlike for a voice that runs out, which goes back to the start.
        m_playing = false;
        return kSoundOk;
    }

    i32 GetStatus(u32* out) override {
        if (!out) {
            return kSoundInvalidParam;
        }
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        if (m_primary) {
            *out = m_mixer->primaryPlaying ? kSoundStatusPlaying | kSoundStatusLooping : 0;
        } else if (m_playing) {
            *out = kSoundStatusPlaying | (m_looping ? kSoundStatusLooping : 0u);
        } else {
            *out = 0;
        }
        return kSoundOk;
    }

    i32 GetCurrentPosition(u32* play, u32* write) override {
        if (m_primary) {
            return kSoundUnsupported;
        }
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        // The fraction is dropped and the frame turned into bytes: position 2.5 in 4-byte frames
        // answers 8. Both cursors get this same value.
        const u32 position = static_cast<u32>(m_position >> 32) * m_format.blockAlign;
        if (play) {
            *play = position;
        }
        if (write) {
            *write = position;
        }
        return kSoundOk;
    }

    i32 SetCurrentPosition(u32 position) override {
        if (m_primary) {
            return kSoundUnsupported;
        }
        if (position >= m_bytes) {
            return kSoundInvalidParam;
        }
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        // Rounded down to a whole frame, so playing cannot start between two channels: byte 10 of
        // 4-byte frames is frame 2.
        m_position = static_cast<u64>(position / m_format.blockAlign) << 32;
        return kSoundOk;
    }

    i32 GetVolume(i32* out) override {
        if (!out) {
            return kSoundInvalidParam;
        }
        if (!m_primary && !(m_flags & kSoundBufferCtrlVolume)) {
            return kSoundControlUnavailable;
        }
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        *out = m_primary ? m_mixer->primaryVolume : m_volume;
        return kSoundOk;
    }

    i32 SetVolume(i32 volume) override {
        // A secondary needs the flag it was created with; the primary needs none and stores its
        // volume in the mixer.
        if (!m_primary && !(m_flags & kSoundBufferCtrlVolume)) {
            return kSoundControlUnavailable;
        }
        if (volume < kSoundVolumeMin || volume > kSoundVolumeMax) {
            return kSoundInvalidParam;
        }
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        (m_primary ? m_mixer->primaryVolume : m_volume) = volume;
        return kSoundOk;
    }

    i32 GetPan(i32* out) override {
        if (!out) {
            return kSoundInvalidParam;
        }
        if (!m_primary && !(m_flags & kSoundBufferCtrlPan)) {
            return kSoundControlUnavailable;
        }
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        *out = m_primary ? m_mixer->primaryPan : m_pan;
        return kSoundOk;
    }

    i32 SetPan(i32 pan) override {
        if (!m_primary && !(m_flags & kSoundBufferCtrlPan)) {
            return kSoundControlUnavailable;
        }
        if (pan < kSoundPanLeft || pan > kSoundPanRight) {
            return kSoundInvalidParam;
        }
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        (m_primary ? m_mixer->primaryPan : m_pan) = pan;
        return kSoundOk;
    }

    i32 GetFrequency(u32* out) override {
        if (!out) {
            return kSoundInvalidParam;
        }
        if (m_primary || !(m_flags & kSoundBufferCtrlFrequency)) {
            return kSoundControlUnavailable;
        }
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        *out = m_frequency;
        return kSoundOk;
    }

    i32 SetFrequency(u32 frequency) override {
        if (m_primary || !(m_flags & kSoundBufferCtrlFrequency)) {
            return kSoundControlUnavailable;
        }
        if (frequency < kSoundFrequencyMin || frequency > kSoundFrequencyMax) {
            return kSoundInvalidParam;
        }
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        m_frequency = frequency;
        return kSoundOk;
    }

    // The samples live in ordinary memory and are not lost, so there is nothing to bring back.
    i32 Restore() override { return kSoundOk; }

    i32 Get3DBuffer(Sound3DBuffer** out) override;
    i32 GetListener(Sound3DListener** out) override;

    // ---- For the device and the mixer (under the mixer's lock) ----

    BufferImpl* Duplicate() {
        // The copy shares m_samples, so bytes written through either buffer are heard in both,
        // while position, playing state, lock and controls are its own. It starts stopped at frame
        // 0 with one reference.
        auto* copy = new (std::nothrow) BufferImpl(m_mixer, m_flags, m_format, m_samples);
        if (!copy) {
            return nullptr;
        }
        copy->m_volume = m_volume;
        copy->m_pan = m_pan;
        copy->m_frequency = m_frequency;
        copy->m_params = m_params;
        copy->m_pending = m_pending;
        return copy;
    }

    bool IsPlaying() const { return m_playing; }

    // Called by Mixer::CommitLocked with the lock held. Only marked fields move, so settings that
    // were not deferred stay as they are.
    void Commit() {
        if (m_dirty & kFieldPosition) {
            m_params.position = m_pending.position;
        }
        if (m_dirty & kFieldVelocity) {
            m_params.velocity = m_pending.velocity;
        }
        if (m_dirty & kFieldMinDistance) {
            m_params.minDistance = m_pending.minDistance;
        }
        if (m_dirty & kFieldMaxDistance) {
            m_params.maxDistance = m_pending.maxDistance;
        }
        if (m_dirty & kFieldMode) {
            m_params.mode = m_pending.mode;
        }
        m_dirty = 0;
    }

    void Mix(i32* acc, u32 frames, const Mixer& mixer);

    // The 3-D settings' own access, under the mixer's lock.
    Params3D& Pending() { return m_pending; }
    Params3D& Applied() { return m_params; }
    void MarkDirty(u32 field) { m_dirty |= field; }
    void ClearDirty(u32 field) { m_dirty &= ~field; }
    std::shared_ptr<Mixer>& GetMixer() { return m_mixer; }
    bool IsPrimary() const { return m_primary; }
    u32 Flags() const { return m_flags; }

private:
    ~BufferImpl() override = default;

    // The channel gains of this block: volume, pan or the 3-D law, and the master.
    void Gains(const Mixer& mixer, double* left, double* right, u32* frequency) const;

    std::atomic<u32> m_refs{1};
    std::shared_ptr<Mixer> m_mixer;
    const bool m_primary;
    const u32 m_flags;
    const WaveFormat m_format;
    std::shared_ptr<std::vector<u8>> m_samples;
    // The samples are never resized after creation, so the byte and frame counts stay right
    // without being guarded.
    u32 m_bytes = 0;
    u32 m_frames = 0;

    // Guarded by the mixer's lock.
    bool m_playing = false;
    bool m_looping = false;
    u64 m_position = 0; // frames, 32.32 fixed point
    i32 m_volume = 0;
    i32 m_pan = 0;
    u32 m_frequency = 0;
    // The copy handed out by Lock: its first m_lockFirst bytes belong at m_lockOffset and the rest
    // at the buffer's start.
    std::vector<u8> m_staging;
    bool m_locked = false;
    u32 m_lockOffset = 0;
    u32 m_lockFirst = 0;
    Params3D m_params;
    Params3D m_pending;
    u32 m_dirty = 0;
};

// Works out a block's two gains and playing rate from the settings in force. The volumes multiply
// in first. A buffer in a 3-D mode then takes distance, direction and Doppler from the listener,
// while kSound3DModeDisable or a missing 3-D flag falls through to plain pan. So pan has no effect
// on a buffer placed in space.
void BufferImpl::Gains(const Mixer& mixer, double* left, double* right, u32* frequency) const {
    const double base = VolumeGain(m_volume) * VolumeGain(mixer.primaryVolume);
    double l = base;
    double r = base;
    u32 f = (m_flags & kSoundBufferCtrlFrequency) ? m_frequency : m_format.samplesPerSec;
    if ((m_flags & kSoundBufferCtrl3D) && m_params.mode != kSound3DModeDisable) {
        const ListenerParams& lis = mixer.listener;
        const bool headRelative = m_params.mode == kSound3DModeHeadRelative;
        // Head-relative positions are in the listener's own frame: x right, y up, z front.
        const SoundVector rel =
            headRelative ? m_params.position : Minus(m_params.position, lis.position);
        const double d = Length(rel);
        const double minD = m_params.minDistance;
        const double maxD = m_params.maxDistance;
        double g = 1.0;
        // With this flag the sound is cut beyond maxDistance; without it, the sound stays at the
        // level reached there.
        if ((m_flags & kSoundBufferMute3DAtMaxDistance) && d > maxD) {
            g = 0.0;
        } else if (d > minD) {
            // Gain falls with the inverse of distance: with minD 1, rolloff 1 and d 4 it is 1 / (1
            // + 3) = 0.25. With maxD 10, a source at 50 is held at 0.1.
            const double held = std::min(d, maxD);
            g = std::min(1.0, minD / (minD + lis.rolloff * (held - minD)));
        }
        double side = 0.0;
        if (d > 0.0) {
            SoundVector rightAxis{1, 0, 0};
            if (!headRelative) {
                // The default axes, top {0, 1, 0} and front {0, 0, 1}, give {1, 0, 0}. The vectors
                // need not be unit length, as the length is divided out below; parallel ones give
                // no axis and leave the sound centred.
                rightAxis = Cross(lis.top, lis.front);
            }
            const double axis = Length(rightAxis);
            if (axis > 0.0) {
                side = std::clamp(Dot(rel, rightAxis) / (d * axis), -1.0, 1.0);
            }
        }
        // Maps side from -1..1 to an angle of 0..pi/2. The centre gives sqrt(2) * cos(pi/4) = 1 on
        // both sides. At side 0.5 the left falls to about 0.54, and the right, about 1.31, is held
        // at 1, so turning a source only quietens the far side.
        const double theta = (side + 1.0) * std::numbers::pi / 4.0;
        l *= g * std::min(1.0, std::sqrt(2.0) * std::cos(theta));
        r *= g * std::min(1.0, std::sqrt(2.0) * std::sin(theta));
        if (lis.doppler > 0.0f && d > 0.0 && lis.distanceFactor > 0.0f) {
            // u points from the source to the listener.
            const SoundVector u{static_cast<float>(-rel.x / d), static_cast<float>(-rel.y / d),
                                static_cast<float>(-rel.z / d)};
            const double c = 343.3 / lis.distanceFactor;
            // Speeds along u are held just below c, so c - vs stays above zero and the shifted
            // rate cannot change sign.
            const double limit = c * 0.999;
            const double vl =
                headRelative ? 0.0 : std::min<double>(lis.doppler * Dot(lis.velocity, u), limit);
            const double vs = std::min<double>(lis.doppler * Dot(m_params.velocity, u), limit);
            // A source closing in at a tenth of c raises the rate by 1 / 0.9, from 22050 to about
            // 24500. A listener moving toward the source has a negative vl, which raises it too.
            const double shifted = f * (c - vl) / (c - vs);
            f = static_cast<u32>(
                std::clamp(shifted, double(kSoundFrequencyMin), double(kSoundFrequencyMax)));
        }
    } else if (m_flags & kSoundBufferCtrlPan) {
        // Pan only lowers the opposite side: a pan of 600 leaves the right alone and brings the
        // left to about 0.501.
        if (m_pan > 0) {
            l *= VolumeGain(-m_pan);
        } else if (m_pan < 0) {
            r *= VolumeGain(m_pan);
        }
    }
    *left = l;
    *right = r;
    *frequency = f;
}

// Adds this voice to acc and moves m_position on. The gains and rate are taken once per block, so
// a changed setting is heard from the next block.
void BufferImpl::Mix(i32* acc, u32 frames, const Mixer& mixer) {
    if (!m_playing || m_frames == 0) {
        return;
    }
    double l = 0;
    double r = 0;
    u32 f = 0;
    Gains(mixer, &l, &r, &f);
    // Source frames passed per output frame: 44100 into 22050 is 2.0, and 11025 is 0.5. Shifting
    // in 64 bits before the division keeps the fraction.
    const u64 step = (static_cast<u64>(f) << 32) / mixer.output.samplesPerSec;
    const i32 gl = ToQ15(l);
    const i32 gr = ToQ15(r);
    const u8* data = m_samples->data();
    bool going;
    if (m_format.bitsPerSample == 16) {
        going =
            m_format.channels == 2
                ? MixVoice<16, 2>(data, m_frames, m_position, step, m_looping, acc, frames, gl, gr)
                : MixVoice<16, 1>(data, m_frames, m_position, step, m_looping, acc, frames, gl, gr);
    } else {
        going =
            m_format.channels == 2
                ? MixVoice<8, 2>(data, m_frames, m_position, step, m_looping, acc, frames, gl, gr)
                : MixVoice<8, 1>(data, m_frames, m_position, step, m_looping, acc, frames, gl, gr);
    }
    if (!going) {
        m_playing = false;
        m_position = 0;
    }
}

// Fills dest with the given number of frames in the output format, silent where no voice plays.
// The caller must hold the mutex, and dest must have room for frames * output.blockAlign bytes.
void Mixer::MixLocked(u8* dest, u32 frames) {
    if (accumulator.size() < 2 * static_cast<size_t>(frames)) {
        accumulator.resize(2 * static_cast<size_t>(frames));
    }
    i32* acc = accumulator.data();
    std::fill(acc, acc + 2 * static_cast<size_t>(frames), 0);
    for (BufferImpl* buffer : buffers) {
        buffer->Mix(acc, frames, *this);
    }
    const bool stereo = output.channels == 2;
    const bool eight = output.bitsPerSample == 8;
    for (u32 i = 0; i < frames; ++i) {
        i32 values[2] = {acc[2 * i], acc[2 * i + 1]};
        if (!stereo) {
            // Mono is the mean of both sides, taken before the clamp so that one overloaded side
            // is not cut too early.
            values[0] = (values[0] + values[1]) >> 1;
        }
        for (u32 c = 0; c < output.channels; ++c) {
            // The single clamp comes after the voices are summed: 30000 + 30000 is held at 32767,
            // but a third voice of -30000 would bring it to 30000 with no distortion.
            const i32 v = std::clamp(values[c], -32768, 32767);
            if (eight) {
                *dest++ = static_cast<u8>((v >> 8) + 128);
            } else {
                const i16 s = static_cast<i16>(v);
                std::memcpy(dest, &s, 2);
                dest += 2;
            }
        }
    }
}

// Applies the deferred changes of the listener and of the registered buffers under one hold of the
// lock, so a block is mixed with either none or all of them.
void Mixer::CommitLocked() {
    if (listenerDirty & kFieldPosition) {
        listener.position = listenerPending.position;
    }
    if (listenerDirty & kFieldVelocity) {
        listener.velocity = listenerPending.velocity;
    }
    if (listenerDirty & kFieldOrientation) {
        listener.front = listenerPending.front;
        listener.top = listenerPending.top;
    }
    if (listenerDirty & kFieldDistanceFactor) {
        listener.distanceFactor = listenerPending.distanceFactor;
    }
    if (listenerDirty & kFieldRolloff) {
        listener.rolloff = listenerPending.rolloff;
    }
    if (listenerDirty & kFieldDoppler) {
        listener.doppler = listenerPending.doppler;
    }
    listenerDirty = 0;
    for (BufferImpl* buffer : buffers) {
        buffer->Commit();
    }
}

void MixCallback(void* user, u8* out, u32 bytes) {
    auto* mixer = static_cast<Mixer*>(user);
    std::lock_guard<std::mutex> lock(mixer->mutex);
    // The block size is read under the lock, since SetFormat can change it.
    mixer->MixLocked(out, bytes / mixer->output.blockAlign);
}

// Opens the system's output in the mixer's format; true for the manual output.
bool OpenMixerOutput(Mixer* mixer) {
    if (mixer->manual) {
        return true;
    }
    mixer->out = soundsdl::OpenOutput(nullptr, mixer->output, MixCallback, mixer);
    return mixer->out != nullptr;
}

// An output is opened for one format, so the steps are: detach it, close it, store the new format,
// open again. If that fails, the previous format is put back and kSoundUnsupported is answered.
// Secondary buffers keep their own formats; their steps follow the new rate from the next block.
i32 BufferImpl::SetFormat(const WaveFormat& format) {
    if (!m_primary) {
        return kSoundUnsupported;
    }
    if (!ValidPcm(format)) {
        return kSoundInvalidParam;
    }
    Mixer* mixer = m_mixer.get();
    // Closing waits for the callback, which takes the mixer's lock: never under it.
    soundsdl::Output* old = nullptr;
    WaveFormat previous;
    {
        std::lock_guard<std::mutex> lock(mixer->mutex);
        old = mixer->out;
        mixer->out = nullptr;
        previous = mixer->output;
    }
    soundsdl::CloseOutput(old);
    {
        std::lock_guard<std::mutex> lock(mixer->mutex);
        mixer->output = format;
        mixer->output.extraSize = 0;
    }
    // Once the device is gone only the format is recorded, as no Release would be left to close a
    // new output.
    if (!mixer->deviceAlive || OpenMixerOutput(mixer)) {
        return kSoundOk;
    }
    {
        std::lock_guard<std::mutex> lock(mixer->mutex);
        mixer->output = previous;
    }
    OpenMixerOutput(mixer);
    return kSoundUnsupported;
}

// ---- 3-D buffer and listener ---------------------------------------------------------

class Buffer3DImpl final : public Sound3DBuffer {
public:
    // The view holds a reference to its buffer, which keeps both the settings and the mixer alive
    // until the view's last Release.
    explicit Buffer3DImpl(BufferImpl* owner) : m_owner(owner) { m_owner->AddRef(); }

    u32 AddRef() override { return ++m_refs; }
    u32 Release() override {
        const u32 left = --m_refs;
        if (left == 0) {
            m_owner->Release();
            delete this;
        }
        return left;
    }

    i32 GetPosition(SoundVector* out) override {
        return Get(out, [](Params3D& p) { return p.position; });
    }
    i32 SetPosition(float x, float y, float z, u32 apply) override {
        if (!Finite(x) || !Finite(y) || !Finite(z)) {
            return kSoundInvalidParam;
        }
        return Put(apply, kFieldPosition, [&](Params3D& p) { p.position = {x, y, z}; });
    }
    i32 GetVelocity(SoundVector* out) override {
        return Get(out, [](Params3D& p) { return p.velocity; });
    }
    i32 SetVelocity(float x, float y, float z, u32 apply) override {
        if (!Finite(x) || !Finite(y) || !Finite(z)) {
            return kSoundInvalidParam;
        }
        return Put(apply, kFieldVelocity, [&](Params3D& p) { p.velocity = {x, y, z}; });
    }
    i32 GetMinDistance(float* out) override {
        return Get(out, [](Params3D& p) { return p.minDistance; });
    }
    i32 SetMinDistance(float d, u32 apply) override {
        // The negated test also refuses NaN. A minimum of zero would make the gain nothing at
        // every distance above zero.
        if (!(d > 0.0f) || !Finite(d)) {
            return kSoundInvalidParam;
        }
        return Put(apply, kFieldMinDistance, [&](Params3D& p) { p.minDistance = d; });
    }
    i32 GetMaxDistance(float* out) override {
        return Get(out, [](Params3D& p) { return p.maxDistance; });
    }
    i32 SetMaxDistance(float d, u32 apply) override {
        if (!(d > 0.0f) || !Finite(d)) {
            return kSoundInvalidParam;
        }
        return Put(apply, kFieldMaxDistance, [&](Params3D& p) { p.maxDistance = d; });
    }
    i32 GetMode(u32* out) override {
        return Get(out, [](Params3D& p) { return p.mode; });
    }
    i32 SetMode(u32 mode, u32 apply) override {
        if (mode > kSound3DModeDisable) {
            return kSoundInvalidParam;
        }
        return Put(apply, kFieldMode, [&](Params3D& p) { p.mode = mode; });
    }
    i32 GetPropertySet(SoundPropertySet** out) override {
        if (!out) {
            return kSoundInvalidParam;
        }
        {
            // The caller gets a reference of its own to release; the scripted set stays installed.
            std::lock_guard<std::mutex> lock(g_seamMutex);
            if (g_scriptedPropertySet) {
                g_scriptedPropertySet->AddRef();
                *out = g_scriptedPropertySet;
                return kSoundOk;
            }
        }
        *out = new (std::nothrow) PropertySetImpl;
        return *out ? kSoundOk : kSoundOutOfMemory;
    }

private:
    ~Buffer3DImpl() override = default;

    // Getters answer the newest value, deferred or not.
    template <class T, class F> i32 Get(T* out, F field) {
        if (!out) {
            return kSoundInvalidParam;
        }
        std::lock_guard<std::mutex> lock(m_owner->GetMixer()->mutex);
        *out = field(m_owner->Pending());
        return kSoundOk;
    }

    // The pending value is written in both cases, and an immediate change goes to the applied one
    // as well, so change may run twice and must give the same result each time. Clearing the bit
    // drops an earlier deferred change of that field, which the new value replaces.
    template <class F> i32 Put(u32 apply, u32 bit, F change) {
        if (apply != kSound3DImmediate && apply != kSound3DDeferred) {
            return kSoundInvalidParam;
        }
        std::lock_guard<std::mutex> lock(m_owner->GetMixer()->mutex);
        change(m_owner->Pending());
        if (apply == kSound3DDeferred) {
            m_owner->MarkDirty(bit);
        } else {
            change(m_owner->Applied());
            m_owner->ClearDirty(bit);
        }
        return kSoundOk;
    }

    std::atomic<u32> m_refs{1};
    BufferImpl* m_owner;
};

class ListenerImpl final : public Sound3DListener {
public:
    // Listener settings live in the mixer, not here, so every listener object of a device reads
    // and writes the same ones.
    explicit ListenerImpl(BufferImpl* primary) : m_primary(primary) { m_primary->AddRef(); }

    u32 AddRef() override { return ++m_refs; }
    u32 Release() override {
        const u32 left = --m_refs;
        if (left == 0) {
            m_primary->Release();
            delete this;
        }
        return left;
    }

    i32 GetPosition(SoundVector* out) override {
        return Get(out, [](ListenerParams& p) { return p.position; });
    }
    i32 SetPosition(float x, float y, float z, u32 apply) override {
        if (!Finite(x) || !Finite(y) || !Finite(z)) {
            return kSoundInvalidParam;
        }
        return Put(apply, kFieldPosition, [&](ListenerParams& p) { p.position = {x, y, z}; });
    }
    i32 GetVelocity(SoundVector* out) override {
        return Get(out, [](ListenerParams& p) { return p.velocity; });
    }
    i32 SetVelocity(float x, float y, float z, u32 apply) override {
        if (!Finite(x) || !Finite(y) || !Finite(z)) {
            return kSoundInvalidParam;
        }
        return Put(apply, kFieldVelocity, [&](ListenerParams& p) { p.velocity = {x, y, z}; });
    }
    i32 GetOrientation(SoundVector* front, SoundVector* top) override {
        if (!front || !top) {
            return kSoundInvalidParam;
        }
        std::lock_guard<std::mutex> lock(Mix().mutex);
        *front = Mix().listenerPending.front;
        *top = Mix().listenerPending.top;
        return kSoundOk;
    }
    i32 SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                       u32 apply) override {
        for (float v : {fx, fy, fz, tx, ty, tz}) {
            if (!Finite(v)) {
                return kSoundInvalidParam;
            }
        }
        return Put(apply, kFieldOrientation, [&](ListenerParams& p) {
            p.front = {fx, fy, fz};
            p.top = {tx, ty, tz};
        });
    }
    i32 GetDistanceFactor(float* out) override {
        return Get(out, [](ListenerParams& p) { return p.distanceFactor; });
    }
    i32 SetDistanceFactor(float factor, u32 apply) override {
        if (!(factor > 0.0f) || !Finite(factor)) {
            return kSoundInvalidParam;
        }
        return Put(apply, kFieldDistanceFactor,
                   [&](ListenerParams& p) { p.distanceFactor = factor; });
    }
    i32 GetRolloffFactor(float* out) override {
        return Get(out, [](ListenerParams& p) { return p.rolloff; });
    }
    i32 SetRolloffFactor(float factor, u32 apply) override {
        // Written so that NaN fails the range test too. Zero is allowed and stops the fading with
        // distance.
        if (!(factor >= 0.0f && factor <= 10.0f)) {
            return kSoundInvalidParam;
        }
        return Put(apply, kFieldRolloff, [&](ListenerParams& p) { p.rolloff = factor; });
    }
    i32 GetDopplerFactor(float* out) override {
        return Get(out, [](ListenerParams& p) { return p.doppler; });
    }
    i32 SetDopplerFactor(float factor, u32 apply) override {
        if (!(factor >= 0.0f && factor <= 10.0f)) {
            return kSoundInvalidParam;
        }
        return Put(apply, kFieldDoppler, [&](ListenerParams& p) { p.doppler = factor; });
    }
    i32 CommitDeferredSettings() override {
        // This also commits the deferred settings of the device's buffers, not just the
        // listener's.
        std::lock_guard<std::mutex> lock(Mix().mutex);
        Mix().CommitLocked();
        return kSoundOk;
    }

private:
    ~ListenerImpl() override = default;

    Mixer& Mix() { return *m_primary->GetMixer(); }

    template <class T, class F> i32 Get(T* out, F field) {
        if (!out) {
            return kSoundInvalidParam;
        }
        std::lock_guard<std::mutex> lock(Mix().mutex);
        *out = field(Mix().listenerPending);
        return kSoundOk;
    }

    template <class F> i32 Put(u32 apply, u32 bit, F change) {
        if (apply != kSound3DImmediate && apply != kSound3DDeferred) {
            return kSoundInvalidParam;
        }
        std::lock_guard<std::mutex> lock(Mix().mutex);
        change(Mix().listenerPending);
        if (apply == kSound3DDeferred) {
            Mix().listenerDirty |= bit;
        } else {
            change(Mix().listener);
            Mix().listenerDirty &= ~bit;
        }
        return kSoundOk;
    }

    std::atomic<u32> m_refs{1};
    BufferImpl* m_primary;
};

i32 BufferImpl::Get3DBuffer(Sound3DBuffer** out) {
    if (!out) {
        return kSoundInvalidParam;
    }
    *out = nullptr;
    // Each successful call makes a new view with one reference; the views of one buffer share its
    // settings.
    if (m_primary || !(m_flags & kSoundBufferCtrl3D)) {
        return kSoundControlUnavailable;
    }
    *out = new (std::nothrow) Buffer3DImpl(this);
    return *out ? kSoundOk : kSoundOutOfMemory;
}

i32 BufferImpl::GetListener(Sound3DListener** out) {
    if (!out) {
        return kSoundInvalidParam;
    }
    *out = nullptr;
    if (!m_primary || !(m_flags & kSoundBufferCtrl3D)) {
        return kSoundControlUnavailable;
    }
    *out = new (std::nothrow) ListenerImpl(this);
    return *out ? kSoundOk : kSoundOutOfMemory;
}

// ---- Device ---------------------------------------------------------------------------

class DeviceImpl final : public SoundDevice {
public:
    explicit DeviceImpl(std::shared_ptr<Mixer> mixer) : m_mixer(std::move(mixer)) {}

    u32 AddRef() override { return ++m_refs; }
    u32 Release() override {
        const u32 left = --m_refs;
        if (left == 0) {
            // The output pointer is taken under the lock but closed after it, because closing
            // waits for a callback that needs the same lock.
            soundsdl::Output* out = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mixer->mutex);
                out = m_mixer->out;
                m_mixer->out = nullptr;
                m_mixer->deviceAlive = false;
            }
            // A manual device never started the audio, so it must not stop it. Any other device
            // stops it even when SetFormat left no output open.
            if (out || !m_mixer->manual) {
                soundsdl::CloseOutput(out);
                soundsdl::StopAudio();
            }
            delete this;
        }
        return left;
    }

    i32 GetCaps(SoundCaps* out) override {
        if (!out) {
            return kSoundInvalidParam;
        }
        *out = SoundCaps{};
        out->minSecondaryRate = kSoundFrequencyMin;
        out->maxSecondaryRate = kSoundFrequencyMax;
        out->primaryBuffers = 1;
        out->maxMixingBuffers = 0xFFFF;
        return kSoundOk;
    }

    i32 SetCooperativeLevel(WindowHandle window, u32 level) override {
        if (level < kSoundCoopNormal || level > kSoundCoopWritePrimary) {
            return kSoundInvalidParam;
        }
        m_window = window;
        m_level = level;
        return kSoundOk;
    }

    u32 GetCooperativeLevel() override { return m_level; }

    i32 CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** out) override {
        if (!out) {
            return kSoundInvalidParam;
        }
        *out = nullptr;
        if (desc.flags & kSoundBufferLocHardware) {
            return kSoundUnsupported;
        }
        // The primary takes no size, and the format in desc is not read, since it shows the
        // mixer's. It is not registered, as it has nothing to mix.
        if (desc.flags & kSoundBufferPrimary) {
            if (desc.bytes != 0) {
                return kSoundInvalidParam;
            }
            *out = new (std::nothrow) BufferImpl(m_mixer, desc.flags, WaveFormat{}, nullptr);
            return *out ? kSoundOk : kSoundOutOfMemory;
        }
        // These limits also make sure the buffer holds at least one whole frame, which MixVoice
        // needs.
        if (!ValidPcm(desc.format) || desc.bytes < 4 || desc.bytes > kMaxBufferBytes ||
            desc.bytes < desc.format.blockAlign) {
            return kSoundInvalidParam;
        }
        std::shared_ptr<std::vector<u8>> samples;
        try {
            // Buffers start silent.
            const u8 silence = desc.format.bitsPerSample == 8 ? 0x80 : 0;
            samples = std::make_shared<std::vector<u8>>(desc.bytes, silence);
        } catch (const std::bad_alloc&) {
            return kSoundOutOfMemory;
        }
        WaveFormat format = desc.format;
        format.extraSize = 0;
        format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
        auto* buffer = new (std::nothrow) BufferImpl(m_mixer, desc.flags, format, samples);
        if (!buffer) {
            return kSoundOutOfMemory;
        }
        // From here the callback can reach the buffer, so it is registered only once fully built.
        Register(buffer);
        *out = buffer;
        return kSoundOk;
    }

    i32 DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** out) override {
        if (!out || !original) {
            return kSoundInvalidParam;
        }
        *out = nullptr;
        // The cast expects a buffer made by this layer. One from another device is refused, since
        // its state is guarded by another mixer's lock.
        auto* source = static_cast<BufferImpl*>(original);
        if (source->IsPrimary() || source->GetMixer() != m_mixer) {
            return kSoundInvalidParam;
        }
        BufferImpl* copy;
        {
            // The lock ends before Register, which takes it again.
            std::lock_guard<std::mutex> lock(m_mixer->mutex);
            copy = source->Duplicate();
        }
        if (!copy) {
            return kSoundOutOfMemory;
        }
        Register(copy);
        *out = copy;
        return kSoundOk;
    }

private:
    ~DeviceImpl() override = default;

    void Register(BufferImpl* buffer) {
        std::lock_guard<std::mutex> lock(m_mixer->mutex);
        m_mixer->buffers.push_back(buffer);
    }

    std::atomic<u32> m_refs{1};
    std::shared_ptr<Mixer> m_mixer;
    WindowHandle m_window = nullptr;
    u32 m_level = 0;
};

} // namespace

i32 EnumerateSoundDevices(std::vector<SoundDeviceInfo>* out) {
    if (!out) {
        return kSoundInvalidParam;
    }
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        if (g_scriptedDevices) {
            *out = *g_scriptedDevices;
            return kSoundOk;
        }
    }
    // On failure the caller's list is left as it was, since it is cleared only further down.
    if (!soundsdl::StartAudio()) {
        return kSoundNoDriver;
    }
    std::vector<std::string> names;
    std::string driver;
    soundsdl::ListOutputs(&names, &driver);
    soundsdl::StopAudio();
    out->clear();
    SoundDeviceInfo primary;
    primary.description = "Primary Sound Driver";
    out->push_back(primary);
    for (const std::string& name : names) {
        SoundDeviceInfo info;
        info.hasGuid = true;
        // Hashed from the UTF-8 name, before conversion, because CreateSoundDevice hashes the
        // names in that form.
        info.guid = GuidFromName(name);
        info.description = Utf8ToCodePage(name);
        info.module = Utf8ToCodePage(driver);
        out->push_back(info);
    }
    return kSoundOk;
}

i32 CreateSoundDevice(const SoundGuid* guid, SoundDevice** out) {
    if (!out) {
        return kSoundInvalidParam;
    }
    *out = nullptr;
    bool manual;
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        manual = g_manualOutput;
    }
    std::shared_ptr<Mixer> mixer;
    try {
        mixer = std::make_shared<Mixer>();
    } catch (const std::bad_alloc&) {
        return kSoundOutOfMemory;
    }
    mixer->manual = manual;
    mixer->output = DefaultPrimaryFormat();
    if (!manual) {
        if (!soundsdl::StartAudio()) {
            return kSoundNoDriver;
        }
        std::string name;
        // A null guid takes the default output. A guid that matches no present name leaves found
        // false, which ends in kSoundNoDriver below.
        bool found = guid == nullptr;
        if (guid) {
            std::vector<std::string> names;
            std::string driver;
            soundsdl::ListOutputs(&names, &driver);
            for (const std::string& candidate : names) {
                if (GuidFromName(candidate) == *guid) {
                    name = candidate;
                    found = true;
                }
            }
        }
        if (found) {
            // The callback can run once the output is open, so the mixer's format was stored
            // first.
            mixer->out = soundsdl::OpenOutput(guid ? &name : nullptr, mixer->output, MixCallback,
                                              mixer.get());
        }
        if (!mixer->out) {
            soundsdl::StopAudio();
            return kSoundNoDriver;
        }
    }
    auto* device = new (std::nothrow) DeviceImpl(mixer);
    if (!device) {
        // Undone in reverse order, output before audio, while the local pointer still keeps the
        // mixer alive for the callback.
        soundsdl::CloseOutput(mixer->out);
        if (!manual) {
            soundsdl::StopAudio();
        }
        return kSoundOutOfMemory;
    }
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        // Published only after success, so a failed creation leaves the previous mixer as the one
        // to render.
        g_newestMixer = mixer;
    }
    *out = device;
    return kSoundOk;
}

void SetManualSoundOutputForTesting(bool manual) {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_manualOutput = manual;
}

bool RenderSoundForTesting(void* out, u32 frames) {
    std::shared_ptr<Mixer> mixer;
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        // The shared pointer keeps the mixer alive for this call, and the seam lock is dropped
        // before the mixer's is taken.
        mixer = g_newestMixer.lock();
    }
    if (!mixer || !out) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mixer->mutex);
    // Buffers can keep the mixer after its device is gone, so finding a mixer is not enough.
    if (!mixer->deviceAlive || !mixer->manual) {
        return false;
    }
    mixer->MixLocked(static_cast<u8*>(out), frames);
    return true;
}

void SetSoundDeviceListForTesting(const std::vector<SoundDeviceInfo>* list) {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_scriptedDevices = list;
}

// No reference is taken here, so the set must stay alive while installed. Null brings back
// PropertySetImpl.
void SetSoundPropertySetForTesting(SoundPropertySet* set) {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_scriptedPropertySet = set;
}

} // namespace plat

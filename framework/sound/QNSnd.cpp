/*
 * Plays one sound, either loaded whole into device buffers or streamed, and reports its end
 * through a callback. SetSource only records the name and chooses between the two; Play drops what
 * an earlier source left, loads when needed and starts a buffer. The first buffer holds the wave
 * data, and later places hold duplicates for overlapping plays. A one-shot timer then checks
 * whether the sound has ended. The sound's lock guards buffers and flags; timers are stopped and
 * callbacks called after it is let go, because the timer thread takes the timer registry's lock
 * first and the sound's second.
 */
#include "QNSnd.h"

#include "QNSoundSystem.h"
#include "QNWave.h"
#include "WaveXA.h"

#include "framework/core/QNFile.h"

#include "platform/PlatTimer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>

namespace {

// In bytes, 256 KiB at first, and shared by all sounds.
std::atomic<u32> g_streamThreshold{262144};
std::atomic<u32> g_nextId{0};
std::atomic<bool> g_completionBusy{false};
std::atomic<void (*)(cQNSnd*)> g_completionHook{nullptr};

// While the sound system is not initialised, loading and playing answer true without doing
// anything, so callers carry on silently.
bool Gated() {
    return !QNSoundSystemIsInitialized();
}

// Software placement below priority 10, else wherever the layer likes.
u32 Placement(u32 flags, i32 priority) {
    // Priority 9 forces the software bit on and the hardware bit off. Priority 10 only clears the
    // software bit and leaves the hardware bit as the caller gave it.
    if (priority < 10) {
        return (flags & ~plat::kSoundBufferLocHardware) | plat::kSoundBufferLocSoftware;
    }
    return flags & ~plat::kSoundBufferLocSoftware;
}

} // namespace

u32 QNGetStreamThreshold() {
    return g_streamThreshold.load();
}

void cQNSnd::sKills::Add(u32 id) {
    // Timer ids are gathered under the sound's lock and killed later by Run. An id of 0 is
    // skipped, and so is any id after the fourth, so no more than four may be gathered between
    // runs.
    if (id != 0 && count < 4) {
        ids[count++] = id;
    }
}

void cQNSnd::sKills::Run() {
    for (u32 i = 0; i < count; ++i) {
        plat::KillTimer(ids[i]);
    }
    count = 0;
}

cQNSnd::cQNSnd() {
    m_completionTimer.SetResolution(10);
    // The timer holds the sound's bare address and no reference, so the destructor must stop it
    // before the members go.
    m_completionTimer.SetCallback(CompletionCheck, reinterpret_cast<QNWord>(this));
}

cQNSnd::~cQNSnd() {
    Unload();
    cQNTimer* fade;
    {
        // The pointer is taken out under the lock, so that no other thread finds a timer that is
        // about to be deleted.
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        fade = m_fadeTimer;
        m_fadeTimer = nullptr;
    }
    // Waits for a running fade step, which needs the lock this thread does not hold.
    delete fade;
    m_completionTimer.Stop();
    if (m_stream) {
        if (m_stream->reader) {
            m_stream->reader->Destroy();
        }
        delete m_stream;
        m_stream = nullptr;
    }
}

void cQNSnd::SetCompletionCheckHookForTesting(void (*hook)(cQNSnd*)) {
    g_completionHook = hook;
}

bool cQNSnd::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid == kIID_IQNUnknown || iid == kIID_IQNSound) {
        *out = static_cast<cIQNSound*>(this);
        AddRef();
        return true;
    }
    *out = nullptr;
    return false;
}

u32 cQNSnd::AddRef() {
    return ++m_refs;
}

u32 cQNSnd::Release() {
    // A count of 0 is treated like 1: a Release on a sound that nobody holds deletes it.
    if (m_refs <= 1) {
        m_refs = 0;
        delete this;
        return 0;
    }
    return --m_refs;
}

bool cQNSnd::Init() {
    // Ids from addresses would collide on 64-bit: a counter, never 0.
    u32 id;
    do {
        id = ++g_nextId;
    } while (id == 0);
    m_id = id;
    return true;
}

bool cQNSnd::Shutdown() {
    return Unload();
}

// Leaves loaded buffers alone and only marks them stale; the next Play unloads them. Whether to
// stream is settled here, so a threshold changed later has no effect until the source is set
// again.
bool cQNSnd::SetSource(const char* text, u32 length, u32 kind) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    m_name.Assign(text ? text : "", text ? length : 0);
    m_loadKind = kind;
    m_looping = false;
    m_reloadNeeded = true;
    m_streaming = kind == kQNSoundLoadStream || (kind == kQNSoundLoadStreamLarge && IsLargeFile());
    return true;
}

bool cQNSnd::SetSource(cIQNString* name, u32 kind) {
    if (!name) {
        return SetSource("", 0, kind);
    }
    return SetSource(name->Data(), name->Length(), kind);
}

bool cQNSnd::IsLargeFile() {
    cQNFile file(m_name.c_str());
    if (!file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead)) {
        return false;
    }
    // A file of exactly the threshold counts as large. One that cannot be opened counts as small
    // and is therefore loaded whole.
    const bool large = file.GetSize() >= g_streamThreshold.load();
    file.Close();
    return large;
}

// Chooses the reader by the last four characters in upper case: "a.wav" gives ".WAV", and
// "song.xa" gives "G.XA", of which the final "XA" decides. With streamNames any other ending
// answers null; without it everything that is not XA goes to the wave reader. A null can also mean
// that memory ran out.
cIQNWaveReader* cQNSnd::MakeReader(bool streamNames) {
    std::string tail = m_name.Text();
    tail = tail.substr(tail.size() > 4 ? tail.size() - 4 : 0);
    for (char& c : tail) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const bool xa = tail.size() >= 2 && tail.compare(tail.size() - 2, 2, "XA") == 0;
    if (streamNames && tail == ".WAV") {
        return new (std::nothrow) cQNWave;
    }
    if (xa) {
        return new (std::nothrow) cWaveXA;
    }
    return streamNames ? nullptr : new (std::nothrow) cQNWave;
}

bool cQNSnd::Load() {
    sKills kills;
    bool result;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        if (Gated()) {
            return true;
        }
        if (!m_streaming) {
            result = m_buffers[0] ? true : LoadFromFile();
        } else {
            result = m_streamReady ? true : InitStreamLocked(true, kills);
        }
    }
    // The ids gathered by the stream set-up are killed only now, with the lock released by the
    // block above.
    kills.Run();
    return result;
}

bool cQNSnd::LoadFromFile() {
    if (Gated()) {
        return true;
    }
    if (m_name.Length() == 0) {
        return false;
    }
    cIQNWaveReader* reader = MakeReader(false);
    if (!reader) {
        return false;
    }
    if (!reader->Init(m_name.c_str())) {
        reader->Destroy();
        return false;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // Size and format must be set before CreateBuffer, which builds its description from them when
    // given none.
    m_dataSize = reader->GetSize();
    m_format = *reader->GetFormat();
    // CreateBuffer also answers true when it made nothing because the sound system is not
    // initialised, so the buffer itself is tested too.
    bool ok = CreateBuffer(nullptr) && m_buffers[0];
    if (ok) {
        void* part1 = nullptr;
        void* part2 = nullptr;
        u32 bytes1 = 0;
        u32 bytes2 = 0;
        ok = m_buffers[0]->Lock(0, m_dataSize, &part1, &bytes1, &part2, &bytes2, 0) ==
             plat::kSoundOk;
        if (ok) {
            ok = reader->Read(part1, bytes1) == bytes1;
            // The unlock stands before "&& ok" so that it runs after a short read as well;
            // otherwise the buffer would stay locked.
            ok = m_buffers[0]->Unlock(part1, bytes1, part2, bytes2) == plat::kSoundOk && ok;
        }
    }
    reader->Destroy();
    // Dropping a partly filled buffer lets the next Load start over, since Load takes a present
    // first buffer as loaded.
    if (!ok) {
        ReleaseBuffer();
    }
    return ok;
}

bool cQNSnd::CreateBuffer(const plat::SoundBufferDesc* desc) {
    if (Gated()) {
        return true;
    }
    plat::SoundDevice* device = QNSoundDevice();
    if (!device) {
        return false;
    }
    plat::SoundBufferDesc made;
    if (desc) {
        made = *desc;
    } else {
        made.flags = m_bufferFlags;
        made.bytes = m_dataSize;
        made.format = m_format;
    }
    // Placement is fixed when the buffer is made.
    made.flags = Placement(made.flags, m_priority);
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    if (m_buffers[0]) {
        m_buffers[0]->Release();
        m_buffers[0] = nullptr;
    }
    plat::SoundBuffer* buffer = nullptr;
    if (device->CreateSoundBuffer(made, &buffer) != plat::kSoundOk || !buffer) {
        return false;
    }
    m_buffers[0] = buffer;
    return true;
}

bool cQNSnd::CreatePrimaryBuffer() {
    plat::SoundDevice* device = QNSoundDevice();
    if (!device) {
        return false;
    }
    plat::SoundBufferDesc desc;
    desc.flags = plat::kSoundBufferPrimary | plat::kSoundBufferCtrl3D;
    plat::SoundBuffer* buffer = nullptr;
    if (device->CreateSoundBuffer(desc, &buffer) != plat::kSoundOk) {
        // A device that refuses 3-D control on the primary buffer is asked again for a plain one.
        desc.flags = plat::kSoundBufferPrimary;
        if (device->CreateSoundBuffer(desc, &buffer) != plat::kSoundOk) {
            return false;
        }
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    ReleaseBuffersLocked();
    m_buffers[0] = buffer;
    // The buffer is kept even when the device refuses the format and the answer is false.
    return buffer->SetFormat(m_format) == plat::kSoundOk;
}

void cQNSnd::ReleaseBuffersLocked() {
    for (plat::SoundBuffer*& buffer : m_buffers) {
        if (buffer) {
            buffer->Release();
            buffer = nullptr;
        }
    }
    // This pointer is borrowed from the array and would dangle once the buffers are released.
    m_lastPlaying = nullptr;
}

bool cQNSnd::ReleaseBuffer() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    ReleaseBuffersLocked();
    return true;
}

// Walks the places from the front and answers the first idle buffer, or fills the first empty
// place with a duplicate of buffer 0. It fails when every place is busy, or when there is no
// buffer 0 to duplicate.
bool cQNSnd::GetFreeBuffer(plat::SoundBuffer** out) {
    if (!out) {
        return false;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    plat::SoundDevice* device = QNSoundDevice();
    for (plat::SoundBuffer*& place : m_buffers) {
        if (!place) {
            if (!device || !m_buffers[0] ||
                device->DuplicateSoundBuffer(m_buffers[0], &place) != plat::kSoundOk) {
                // The place must be null again after a failed duplicate, because the loops over
                // the buffers take the first null as the end.
                place = nullptr;
                return false;
            }
            *out = place;
            return true;
        }
        u32 status = 0;
        if (place->GetStatus(&status) == plat::kSoundOk && status == 0) {
            *out = place;
            return true;
        }
    }
    return false;
}

// Besides answering, it notes the first playing buffer in m_lastPlaying, which PlayLocked uses
// right after. It takes the lock again under callers that already hold it, so the lock must allow
// nesting on one thread.
bool cQNSnd::IsPlaying() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    for (plat::SoundBuffer* buffer : m_buffers) {
        if (!buffer) {
            break;
        }
        u32 status = 0;
        if (buffer->GetStatus(&status) == plat::kSoundOk && (status & plat::kSoundStatusPlaying)) {
            m_lastPlaying = buffer;
            return true;
        }
    }
    return false;
}

// The caller holds the lock. The mode matters only while a buffer is playing: 1 restarts it, 2
// leaves it alone, 3 starts a further buffer on top, and other values call Play on the playing
// one. With nothing playing, buffer 0 is started whatever the mode.
bool cQNSnd::PlayLocked(i32 mode, bool* armed) {
    if (!m_buffers[0] && !Load()) {
        return false;
    }
    if (!m_buffers[0]) {
        // Loaded without a device: silent.
        return true;
    }
    if (mode == 0) {
        mode = m_defaultPlayMode;
    }
    const u32 flags = m_looping ? plat::kSoundPlayLooping : 0u;
    plat::SoundBuffer* chosen = m_buffers[0];
    if (IsPlaying()) {
        if (mode == 1) {
            // Keeps playing, from its start.
            m_lastPlaying->SetCurrentPosition(0);
            SetVolume(m_volume);
            chosen = nullptr;
        } else if (mode == 2) {
            return true;
        } else if (mode == 3) {
            if (!GetFreeBuffer(&chosen)) {
                return false;
            }
        } else {
            chosen = m_lastPlaying;
        }
    }
    if (chosen) {
        SetVolume(m_volume);
        if (chosen->Play(0, 0, flags) != plat::kSoundOk) {
            return false;
        }
    }
    // Without a callback there is nobody to tell, so no check is armed. The timer itself is left
    // to the caller, which starts it after releasing the lock.
    if (m_callback) {
        m_completionArmed = true;
        *armed = true;
    }
    return true;
}

bool cQNSnd::Play(i32 volume, bool loop, i32 mode) {
    if (Gated()) {
        return true;
    }
    bool reload;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        m_volume = volume;
        // The mark is read and cleared under the lock, but Unload runs outside it, since it stops
        // timers and may call the callback.
        reload = m_reloadNeeded;
        m_reloadNeeded = false;
    }
    if (reload) {
        Unload();
    }
    if (m_streaming) {
        return PlayStream(loop, true);
    }
    bool armed = false;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        // A false loop leaves an earlier true in place; SetSource clears it.
        if (loop) {
            m_looping = true;
        }
        if (!PlayLocked(mode, &armed)) {
            return false;
        }
    }
    // Outside the lock: the timer's registry lock comes before it.
    if (armed && !m_completionTimer.IsRunning()) {
        // A timer already running is not restarted: when it fires, the check finds the sound still
        // playing and sets a new time itself.
        m_completionTimer.StartOneShot(GetTimeLeft());
    }
    return true;
}

bool cQNSnd::Stop() {
    if (m_streaming) {
        return StopStream();
    }
    u32 stopped = 0;
    QNSoundCallback callback;
    QNWord data;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        for (plat::SoundBuffer* buffer : m_buffers) {
            if (!buffer) {
                break;
            }
            u32 status = 0;
            if (buffer->GetStatus(&status) == plat::kSoundOk &&
                (status & plat::kSoundStatusPlaying)) {
                buffer->Stop();
                ++stopped;
            }
        }
        // Disarming under the lock keeps a check that is waiting for it from reporting the same
        // end again.
        if (stopped) {
            m_completionArmed = false;
        }
        callback = m_callback;
        data = m_callbackData;
    }
    if (stopped) {
        m_completionTimer.Stop();
    }
    // One call for each buffer stopped: three overlapping plays give three calls, where StopAll
    // gives one.
    for (u32 i = 0; callback && i < stopped; ++i) {
        callback(data);
    }
    return true;
}

bool cQNSnd::StopAll() {
    // Asked before the buffers stop, because afterwards the answer would be false and the callback
    // would be missed.
    const bool wasPlaying = IsPlaying();
    if (m_streaming) {
        return StopStream();
    }
    QNSoundCallback callback;
    QNWord data;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        for (plat::SoundBuffer* buffer : m_buffers) {
            if (!buffer) {
                break;
            }
            buffer->Stop();
        }
        if (wasPlaying) {
            m_completionArmed = false;
        }
        callback = m_callback;
        data = m_callbackData;
    }
    m_completionTimer.Stop();
    if (wasPlaying && callback) {
        callback(data);
    }
    return true;
}

bool cQNSnd::Unload() {
    // A running check finishes before the timer stops; the stop reports a play that was
    // still running, and disarms the check.
    Stop();
    // Stop leaves the timer alone when no buffer was playing, so it is stopped here in any case.
    m_completionTimer.Stop();
    sKills kills;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        if (m_stream) {
            // The stream is stopped while it still exists, then its reader is destroyed, then the
            // stream that holds the reader.
            StopStreamLocked(kills);
            if (m_stream->reader) {
                m_stream->reader->Destroy();
            }
            delete m_stream;
            m_stream = nullptr;
        }
        m_streamReady = false;
        ReleaseBuffer();
    }
    // Waits for a refill that is running; it does nothing for a stream that is gone.
    kills.Run();
    return true;
}

// On the timer thread, under the timer registry's lock.
void cQNSnd::CompletionCheck(QNWord data) {
    // The flag is shared by all sounds. Each path past this point must reach the reset at the end,
    // or no check would run again.
    if (g_completionBusy.exchange(true)) {
        return;
    }
    auto* sound = reinterpret_cast<cQNSnd*>(data);
    if (void (*hook)(cQNSnd*) = g_completionHook.load()) {
        hook(sound);
    }
    QNSoundCallback callback = nullptr;
    QNWord callbackData = 0;
    bool again = false;
    {
        cQNAutoLock<cQNCriticalSection> lock(sound->m_lock);
        // A stop, an unload or a new callback since the timer started disarms the check.
        if (sound->m_completionArmed && sound->m_callback) {
            if (!sound->IsPlaying()) {
                // Disarmed before the callback is called, so that one end is reported once.
                sound->m_completionArmed = false;
                callback = sound->m_callback;
                callbackData = sound->m_callbackData;
            } else {
                again = true;
            }
        }
    }
    if (again && !sound->m_completionTimer.IsRunning()) {
        sound->m_completionTimer.StartOneShot(sound->GetTimeLeft());
    }
    // Called without the sound's lock, from copies taken under it; nothing of the sound is read
    // afterwards.
    if (callback) {
        callback(callbackData);
    }
    g_completionBusy = false;
}

u32 cQNSnd::GetLoadState() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // A streamed sound answers 1 with a stream and 3 without; a loaded one answers 1 with a buffer
    // and 0 without.
    if (m_streaming) {
        return m_stream ? 1 : 3;
    }
    return m_buffers[0] ? 1 : 0;
}

u32 cQNSnd::GetState() {
    // Init never gives out 0, so an id of 0 marks a sound that has none yet, answered as 5.
    if (m_id == 0) {
        return 5;
    }
    return IsPlaying() ? 1 : 0;
}

u32 cQNSnd::GetStreamThreshold() {
    return g_streamThreshold.load();
}

bool cQNSnd::SetStreamThreshold(u32 bytes) {
    g_streamThreshold = bytes;
    return true;
}

bool cQNSnd::SetLoadKind(u32 kind) {
    m_loadKind = kind;
    return true;
}

u32 cQNSnd::GetBufferCount() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    u32 count = 0;
    for (plat::SoundBuffer* buffer : m_buffers) {
        count += buffer ? 1 : 0;
    }
    return count;
}

u32 cQNSnd::GetId() {
    return m_id;
}

void cQNSnd::SetId(u32 id) {
    m_id = id;
}

const sQNWaveFormat* cQNSnd::GetFormat() {
    return &m_format;
}

void cQNSnd::SetFormat(const sQNWaveFormat& format) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    m_format = format;
}

plat::SoundBuffer* cQNSnd::GetMainBuffer() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // No reference is added for the caller, so the pointer is good only while the sound keeps its
    // buffers.
    return m_buffers[0];
}

bool cQNSnd::IsLoaded() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return m_buffers[0] != nullptr;
}

// Arms nothing by itself: PlayLocked arms the check when it starts a sound that has a callback.
bool cQNSnd::SetCompletionCallback(QNSoundCallback callback, QNWord data) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    m_callback = callback;
    m_callbackData = data;
    return true;
}

bool cQNSnd::ClearCompletionCallback() {
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        m_callback = nullptr;
        m_completionArmed = false;
    }
    // Stopped after the lock is released; a check that slips in between finds no callback and does
    // nothing.
    m_completionTimer.Stop();
    return true;
}

// In milliseconds: the rest of the playing buffer, or the full length when nothing plays. With
// 16-bit stereo at 44,100 Hz a frame is 4 bytes, so 176,400 bytes left are 44,100 frames, or 1000
// ms. An unset format gives 0 instead of a division by zero.
u32 cQNSnd::GetTimeLeft() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    const u64 frameBytes = static_cast<u64>(m_format.channels) * m_format.bitsPerSample / 8;
    const u64 rate = m_format.samplesPerSec;
    if (frameBytes == 0 || rate == 0) {
        return 0;
    }
    // In 64 bits: a u32 product overflows past about 97 s at 44,100 Hz.
    u64 bytes = m_dataSize;
    if (IsPlaying()) {
        if (m_looping) {
            // The largest value stands for a looping play without end; the result below is capped
            // one lower so that the two stay distinct.
            return 0xFFFFFFFFu;
        }
        const u32 cursor = GetPlayPosition();
        bytes = m_dataSize > cursor ? m_dataSize - cursor : 0;
    }
    return static_cast<u32>(std::min<u64>(bytes / frameBytes * 1000 / rate, 0xFFFFFFFEu));
}

i32 cQNSnd::GetVolume() {
    return m_volume;
}

i32 cQNSnd::VolumeToMillibels(i32 volume) {
    if (volume <= 0) {
        return plat::kSoundVolumeMin;
    }
    if (volume >= 1024) {
        return plat::kSoundVolumeMax;
    }
    // Linear in millibels, from just above -4000 up to 0: volume 512 gives 2000 - 4000 = -2000.
    // Volume 0 does not follow the line but gets the layer's minimum.
    return volume * 4000 / 1024 - 4000;
}

i32 cQNSnd::PanToMillibels(i32 pan) {
    if (pan <= 0) {
        return plat::kSoundPanLeft;
    }
    if (pan >= 1024) {
        return plat::kSoundPanRight;
    }
    // 512 is the centre and gives 0; 768 gives 256 * 4000 / 512 = 2000.
    return (pan - 512) * 4000 / 512;
}

i32 cQNSnd::MillibelsToPan(i32 millibels) {
    if (millibels <= plat::kSoundPanLeft) {
        return 0;
    }
    if (millibels >= plat::kSoundPanRight) {
        return 1024;
    }
    // The nearest p whose mapping gives these millibels.
    const double p = 512.0 + millibels * 512.0 / 4000.0;
    // Rounding undoes the truncation in PanToMillibels: pan 1 became -3992, which comes back as
    // 1.024 and so as 1. The clamp catches millibels beyond 4000 on either side.
    return std::clamp(static_cast<i32>(std::lround(p)), 0, 1024);
}

bool cQNSnd::ApplyVolume(i32 v) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // Not a failure: SetVolume has stored the value, and PlayLocked applies it when a buffer
    // starts.
    if (!m_buffers[0]) {
        return true;
    }
    cQNSoundSystem* system = QNCurrentSoundSystem();
    const i32 master = system ? system->GetMasterVolume() : 1024;
    // Scales by the master volume, where 1024 is full: master 512 and volume 512 give 256, which
    // maps to -3000 millibels.
    const i32 effective = master * v / 1024;
    return m_buffers[0]->SetVolume(VolumeToMillibels(effective)) == plat::kSoundOk;
}

bool cQNSnd::SetVolume(i32 volume) {
    volume = std::clamp(volume, 0, 1024);
    m_volume = volume;
    return ApplyVolume(volume);
}

i32 cQNSnd::GetPan() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    i32 millibels = 0;
    if (!m_buffers[0] || m_buffers[0]->GetPan(&millibels) != plat::kSoundOk) {
        // The centre, when there is no buffer to ask.
        return 512;
    }
    return MillibelsToPan(millibels);
}

bool cQNSnd::SetPan(i32 pan) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // Unlike the volume, the pan is not stored in the sound, so without a buffer it is refused.
    if (!m_buffers[0]) {
        return false;
    }
    return m_buffers[0]->SetPan(PanToMillibels(std::clamp(pan, 0, 1024))) == plat::kSoundOk;
}

u32 cQNSnd::GetFrequency() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    u32 hz = 0;
    if (!m_buffers[0] || m_buffers[0]->GetFrequency(&hz) != plat::kSoundOk) {
        // Falls back to the sample rate of the wave format.
        return GetDefaultFrequency();
    }
    return hz;
}

bool cQNSnd::SetFrequency(u32 hz) {
    if (Gated()) {
        return true;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    if (!m_buffers[0]) {
        return false;
    }
    hz = std::clamp(hz, plat::kSoundFrequencyMin, plat::kSoundFrequencyMax);
    return m_buffers[0]->SetFrequency(hz) == plat::kSoundOk;
}

u32 cQNSnd::GetDefaultFrequency() {
    return m_format.samplesPerSec;
}

u32 cQNSnd::GetPlayPosition() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    u32 play = 0;
    if (!m_buffers[0] || m_buffers[0]->GetCurrentPosition(&play, nullptr) != plat::kSoundOk) {
        return 0;
    }
    return play;
}

bool cQNSnd::SetPlayPosition(u32 bytes) {
    if (Gated()) {
        return true;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    if (!m_buffers[0]) {
        return false;
    }
    return m_buffers[0]->SetCurrentPosition(bytes) == plat::kSoundOk;
}

i32 cQNSnd::GetPriority() {
    return m_priority;
}

void cQNSnd::SetPriority(i32 priority) {
    // Takes effect when the next buffer is created; an existing one keeps its placement.
    m_priority = priority;
}

void cQNSnd::SetStreamLength(u32 factor) {
    // Held within 1 to 6: 0 becomes 1 and 9 becomes 6.
    m_streamLength = std::clamp(factor == 0 ? 1u : factor, 1u, 6u);
}

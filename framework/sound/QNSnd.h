// One sound: a WAVE or XA file loaded into a buffer of the sound layer, or streamed
// through a ring buffer, played with a volume of 0..1024 in up to eight overlapping
// copies, with an optional completion callback and fades.
//
// Threads: the completion check and the fade step run on the timer thread under the
// timer registry's lock, the stream refill on the timer thread. Lock order: the timer
// registry, then the sound's lock, then the sound layer's own. So no thread calls a
// timer operation, or waits for one of the sound's timers, while it holds the sound's
// lock: timers are started, stopped and deleted outside it, their fields exchanged
// under it.
#pragma once

#include "QNWaveReader.h"

#include "framework/core/QNCriticalSection.h"
#include "framework/core/QNString.h"
#include "framework/core/QNTimer.h"
#include "framework/core/QNUnknown.h"

#include <atomic>

enum : u32 {
    kIID_IQNSound = 0x206077D2,
};

// Load kinds.
enum : u32 {
    kQNSoundLoadWhole = 0,
    kQNSoundLoadStream = 1,
    kQNSoundLoadStreamLarge = 2,
};

// Receives the data given with the callback, on the timer thread (or in Stop).
using QNSoundCallback = void (*)(QNWord data);

class cIQNSound : public cIQNUnknown {
public:
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool SetSource(const char* text, u32 length, u32 kind) = 0;
    virtual bool SetSource(cIQNString* name, u32 kind) = 0;
    virtual bool Play(i32 volume, bool loop, i32 mode) = 0;
    virtual bool IsPlaying() = 0;
    virtual bool Stop() = 0;
    virtual bool StopAll() = 0;
    virtual u32 GetLoadState() = 0;
    virtual u32 GetState() = 0;
    virtual u32 GetStreamThreshold() = 0;
    virtual bool SetStreamThreshold(u32 bytes) = 0;
    virtual bool SetLoadKind(u32 kind) = 0;
    virtual u32 GetBufferCount() = 0;
    virtual u32 GetId() = 0;
    virtual void SetId(u32 id) = 0;
    virtual const sQNWaveFormat* GetFormat() = 0;
    virtual bool IsLoaded() = 0;
    virtual bool Load() = 0;
    virtual bool Unload() = 0;
    virtual bool SetCompletionCallback(QNSoundCallback callback, QNWord data) = 0;
    virtual bool ClearCompletionCallback() = 0;
    virtual u32 GetTimeLeft() = 0;
    virtual i32 GetVolume() = 0;
    virtual bool SetVolume(i32 volume) = 0;
    virtual bool Fade(i32 from, i32 to, u32 milliseconds, bool timed) = 0;
    // 0..1024, 512 the centre.
    virtual i32 GetPan() = 0;
    virtual bool SetPan(i32 pan) = 0;
    virtual u32 GetFrequency() = 0;
    virtual bool SetFrequency(u32 hz) = 0;
    virtual u32 GetDefaultFrequency() = 0;
    virtual u32 GetPlayPosition() = 0;
    virtual bool SetPlayPosition(u32 bytes) = 0;
    virtual i32 GetPriority() = 0;
    virtual void SetPriority(i32 priority) = 0;
    virtual void SetStreamLength(u32 factor) = 0;

protected:
    ~cIQNSound() = default;
};

class cQNSnd : public virtual cIQNSound {
public:
    static constexpr u32 kBuffers = 8;

    cQNSnd();
    cQNSnd(const cQNSnd&) = delete;
    cQNSnd& operator=(const cQNSnd&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    bool SetSource(const char* text, u32 length, u32 kind) override;
    bool SetSource(cIQNString* name, u32 kind) override;
    bool Play(i32 volume, bool loop, i32 mode) override;
    bool IsPlaying() override;
    bool Stop() override;
    bool StopAll() override;
    u32 GetLoadState() override;
    u32 GetState() override;
    u32 GetStreamThreshold() override;
    bool SetStreamThreshold(u32 bytes) override;
    bool SetLoadKind(u32 kind) override;
    u32 GetBufferCount() override;
    u32 GetId() override;
    void SetId(u32 id) override;
    const sQNWaveFormat* GetFormat() override;
    bool IsLoaded() override;
    bool Load() override;
    bool Unload() override;
    bool SetCompletionCallback(QNSoundCallback callback, QNWord data) override;
    bool ClearCompletionCallback() override;
    u32 GetTimeLeft() override;
    i32 GetVolume() override;
    bool SetVolume(i32 volume) override;
    bool Fade(i32 from, i32 to, u32 milliseconds, bool timed) override;
    i32 GetPan() override;
    bool SetPan(i32 pan) override;
    u32 GetFrequency() override;
    bool SetFrequency(u32 hz) override;
    u32 GetDefaultFrequency() override;
    u32 GetPlayPosition() override;
    bool SetPlayPosition(u32 bytes) override;
    i32 GetPriority() override;
    void SetPriority(i32 priority) override;
    void SetStreamLength(u32 factor) override;

    virtual ~cQNSnd();
    virtual bool LoadFromFile();
    virtual bool InitStream(bool createReader);
    virtual bool IsLargeFile();
    virtual bool PlayStream(bool loop, bool createReader);
    virtual bool StopStream();
    virtual bool GetFreeBuffer(plat::SoundBuffer** out);
    virtual bool CreateBuffer(const plat::SoundBufferDesc* desc);
    virtual bool CreatePrimaryBuffer();
    virtual bool ReleaseBuffer();
    virtual bool InitializeStreamBuffer(bool force);

    // For the sound system: the primary sound's format, and its buffer.
    void SetFormat(const sQNWaveFormat& format);
    plat::SoundBuffer* GetMainBuffer();

    // The volume mapping: 0 silent, 1024 full, else linear from -40 dB.
    static i32 VolumeToMillibels(i32 volume);
    // The pan mapping: 512 centre, 0 and 1024 one side silent, else linear to -40 dB.
    static i32 PanToMillibels(i32 pan);
    static i32 MillibelsToPan(i32 millibels);

    // Test seams: a hook run by the completion check just before it takes the sound's
    // lock, and the number of stream refills that ran to their end.
    static void SetCompletionCheckHookForTesting(void (*hook)(cQNSnd*));
    static u32 GetRefillCountForTesting();

protected:
    // The refill timers to kill once the sound's lock is left.
    struct sKills {
        u32 ids[4] = {};
        u32 count = 0;
        void Add(u32 id);
        void Run();
    };

    // The buffers' own volume for v on the 0..1024 scale, through the master volume.
    bool ApplyVolume(i32 v);
    // Under the lock, for the stream: each stops or restarts its refill timer through
    // the kill list, never waiting for it.
    void StopStreamLocked(sKills& kills);
    bool InitStreamLocked(bool createReader, sKills& kills);
    bool PlayStreamLocked(bool loop, bool createReader, sKills& kills);
    bool InitializeStreamBufferLocked(bool force, sKills& kills);
    // The ring buffer's flags, and what follows its creation (3-D sounds add their own).
    virtual u32 RingFlags();
    virtual void OnRingCreated();
    cIQNWaveReader* MakeReader(bool streamNames);
    void ReleaseBuffersLocked();
    bool PlayLocked(i32 mode, bool* armed);

    struct sStream {
        cIQNWaveReader* reader = nullptr;
        u32 ringSize = 0;
        u32 sectionSize = 0;
        u32 writeOffset = 0;
        u32 lastPlayPosition = 0;
        u32 bytesPlayed = 0;
        bool stopped = true;
        bool endOfData = false;
        i32 sectionsToDrain = 0;
        // The bytes of data still to play once the end of the data is in the ring: the
        // stream stops when the play cursor has passed them, not after a count of refills.
        u32 drainBytes = 0;
        u32 timerId = 0;
        bool timerActive = false;
        bool playing = false;
        bool ringLooping = false;
        bool busy = false;
    };

    static void CompletionCheck(QNWord data);
    static void FadeStep(QNWord data);
    static void RefillProc(u32 id, QNWord user);
    void Refill(u32 timerId);
    // Reads into a part of a ring section, rewinding a looping sound and padding the end
    // of the data with silence; answers the bytes that came from the file.
    u32 FillPart(u8* part, u32 bytes, u32 partOffset, u32 playCursor);
    void FillSilence(u8* part, u32 bytes);

    u32 m_id = 0;
    cQNString m_name;
    bool m_looping = false;
    bool m_streaming = false;
    std::atomic<i32> m_volume{1024};
    bool m_reloadNeeded = false;
    QNWord m_callbackData = 0;
    i32 m_defaultPlayMode = 1;
    i32 m_priority = 1;
    cQNCriticalSection m_lock;
    bool m_periodRaised = false;
    cQNTimer m_completionTimer;
    cQNTimer* m_fadeTimer = nullptr;
    i32 m_fadeStep = 0;
    i32 m_fadeTarget = 0;
    QNSoundCallback m_callback = nullptr;
    u32 m_loadKind = kQNSoundLoadWhole;
    plat::SoundBuffer* m_buffers[kBuffers] = {};
    plat::SoundBuffer* m_lastPlaying = nullptr;
    u32 m_dataSize = 0;
    sQNWaveFormat m_format;
    sStream* m_stream = nullptr;
    bool m_streamReady = false;
    u32 m_streamLength = 1;
    u32 m_bufferFlags = 0x100E0;
    u32 m_refs = 0;
    // Set by a play that awaits its completion; whoever reports it (the check, or a Stop
    // of the playing buffers) clears it, so one play is reported at most once.
    bool m_completionArmed = false;
};

// Process-wide: the byte size from which a sound of load kind 2 streams.
u32 QNGetStreamThreshold();

// Streaming: a ring of six to thirty-six sections of about half a second, which a refill
// on a periodic 384 ms timer tops up from the sound file while it plays.
#include "QNSnd.h"

#include "QNSoundSystem.h"

#include "platform/PlatTimer.h"

#include <algorithm>
#include <cstring>

namespace {

// Shorter than the half second a section lasts. At one section a refill, writing therefore
// outpaces the play cursor.
constexpr u32 kRefillPeriod = 384;

// Shared by all streams. A timer call that finds a refill running returns at once and leaves its
// work to a later period.
std::atomic<bool> g_refillBusy{false};
std::atomic<u32> g_refills{0};

bool Gated() {
    return !QNSoundSystemIsInitialized();
}

// How far the play cursor goes from one ring offset to another.
u32 RingDistance(u32 from, u32 to, u32 ring) {
    // For a ring of 600 bytes, going from 500 to 200 gives 600 - 500 + 200 = 300. Equal offsets
    // give 0, not a full turn.
    return to >= from ? to - from : ring - from + to;
}

} // namespace

u32 cQNSnd::GetRefillCountForTesting() {
    return g_refills.load();
}

u32 cQNSnd::RingFlags() {
    u32 flags = 0x100E0;
    if (m_priority < 10) {
        flags |= plat::kSoundBufferLocSoftware;
    }
    return flags;
}

// A hook with no work of its own here. It is called with the lock held, once the new ring is in
// m_buffers[0].
void cQNSnd::OnRingCreated() {}

// The public methods share this pattern: the Locked variant does the work under m_lock and only
// collects timer ids in kills, which run once the lock is free.
bool cQNSnd::InitializeStreamBuffer(bool force) {
    sKills kills;
    bool result;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        result = InitializeStreamBufferLocked(force, kills);
    }
    kills.Run();
    return result;
}

// Builds a fresh reader and an empty ring for m_name; InitStreamLocked fills it. The caller must
// hold m_lock and run kills afterwards. A sound that is playing is refused unless force is set.
bool cQNSnd::InitializeStreamBufferLocked(bool force, sKills& kills) {
    if (Gated()) {
        return true;
    }
    if (IsPlaying()) {
        if (!force) {
            return false;
        }
        StopStreamLocked(kills);
        for (plat::SoundBuffer* buffer : m_buffers) {
            if (buffer) {
                buffer->Stop();
            }
        }
    }
    if (!m_stream) {
        m_stream = new (std::nothrow) sStream;
        if (!m_stream) {
            return false;
        }
    } else {
        // The old run's timer and reader have to go before the assignment below wipes the only
        // record of them. A refill of the old run that still waits for the lock then finds
        // timerActive cleared and leaves.
        if (m_stream->timerActive) {
            kills.Add(m_stream->timerId);
        }
        if (m_stream->reader) {
            m_stream->reader->Destroy();
        }
        *m_stream = sStream{};
    }
    cIQNWaveReader* reader = MakeReader(true);
    if (!reader) {
        return false;
    }
    // m_stream does not own the reader yet, so a failed Init must destroy it here.
    if (!reader->Init(m_name.c_str())) {
        reader->Destroy();
        return false;
    }
    m_stream->reader = reader;
    m_format = *reader->GetFormat();
    // Frees the old buffers before m_buffers[0] receives the new ring.
    ReleaseBuffer();
    // About half a second, a multiple of 4 bytes.
    const u32 section = m_format.avgBytesPerSec / 8 * 4;
    // At 176400 bytes a second a section is 176400 / 8 * 4 = 88200 bytes. Rates under 8 bytes a
    // second round down to 0, which would later be used as a divisor.
    if (section == 0) {
        return false;
    }
    // Computed in 64 bits so that the limit is tested before the product can wrap. A section of
    // 88200 bytes and a stream length of 1 give a ring of 529200 bytes.
    const u64 ring = static_cast<u64>(section) * m_streamLength * 6;
    if (ring > 0x0FFFFFFF) {
        return false;
    }
    m_stream->sectionSize = section;
    m_stream->ringSize = static_cast<u32>(ring);
    m_dataSize = m_stream->ringSize;
    plat::SoundDevice* device = QNSoundDevice();
    if (!device) {
        return false;
    }
    plat::SoundBufferDesc desc;
    desc.flags = RingFlags();
    desc.bytes = m_stream->ringSize;
    desc.format = m_format;
    plat::SoundBuffer* ring_buffer = nullptr;
    if (device->CreateSoundBuffer(desc, &ring_buffer) != plat::kSoundOk || !ring_buffer) {
        return false;
    }
    m_buffers[0] = ring_buffer;
    OnRingCreated();
    return true;
}

void cQNSnd::FillSilence(u8* part, u32 bytes) {
    // 8-bit PCM is unsigned and rests at 0x80; wider PCM samples are signed and rest at 0.
    std::memset(part, m_format.bitsPerSample == 8 ? 0x80 : 0, bytes);
}

// Fills one locked part of the ring and returns how many bytes came from the file, without the
// silence added. Once the data has ended it writes only silence and returns 0.
u32 cQNSnd::FillPart(u8* part, u32 bytes, u32 partOffset, u32 playCursor) {
    sStream& s = *m_stream;
    if (s.endOfData || !s.reader) {
        FillSilence(part, bytes);
        return 0;
    }
    u32 got = s.reader->Read(part, bytes);
    if (got < bytes && m_looping) {
        // Rewinds as often as the part needs; a file that gives nothing ends it in silence.
        while (got < bytes && s.reader->ReadPrepare()) {
            const u32 more = s.reader->Read(part + got, bytes - got);
            if (more == 0) {
                break;
            }
            got += more;
        }
    }
    if (got < bytes) {
        FillSilence(part + got, bytes - got);
        if (!m_looping) {
            // From now on Refill counts drainBytes down to find the moment the last sample has
            // played. With a ring of 600, sections of 100, the cursor at 500, the part at 200 and
            // 40 bytes read, 300 bytes lie ahead: 3 sections and 340 bytes to drain.
            s.endOfData = true;
            const u32 ahead = RingDistance(playCursor, partOffset, s.ringSize);
            s.sectionsToDrain = static_cast<i32>(ahead / s.sectionSize);
            s.drainBytes = RingDistance(playCursor, partOffset, s.ringSize) + got;
        }
    }
    return got;
}

bool cQNSnd::InitStream(bool createReader) {
    sKills kills;
    bool result;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        result = InitStreamLocked(createReader, kills);
    }
    kills.Run();
    return result;
}

// Fills the whole ring before playback and resets the bookkeeping that Refill works from. With
// createReader it first rebuilds reader and ring, stopping a sound that plays; without it both
// must exist already.
bool cQNSnd::InitStreamLocked(bool createReader, sKills& kills) {
    if (Gated()) {
        return true;
    }
    if (createReader && !InitializeStreamBufferLocked(true, kills)) {
        return false;
    }
    if (!m_stream || !m_stream->reader || !m_buffers[0]) {
        return false;
    }
    sStream& s = *m_stream;
    m_reloadNeeded = false;
    s.endOfData = false;
    s.sectionsToDrain = 0;
    s.drainBytes = 0;
    s.ringLooping = true;
    void* part1 = nullptr;
    void* part2 = nullptr;
    u32 bytes1 = 0;
    u32 bytes2 = 0;
    if (m_buffers[0]->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, plat::kSoundLockEntireBuffer) !=
        plat::kSoundOk) {
        return false;
    }
    // The lock covers the entire buffer from offset 0, so the first part is treated as the whole
    // ring.
    u8* ring = static_cast<u8*>(part1);
    u32 got = s.reader->Read(ring, bytes1);
    // A file with no data is a failure. The ring must still be unlocked, and dropping the reader
    // makes a later start without a new one fail as well.
    if (got == 0) {
        m_buffers[0]->Unlock(part1, bytes1, part2, bytes2);
        s.reader->Destroy();
        s.reader = nullptr;
        return false;
    }
    if (got < bytes1) {
        // A looping file shorter than the ring is repeated until the ring is full, and silence
        // fills what a failed rewind or an empty read leaves.
        if (m_looping) {
            while (got < bytes1 && s.reader->ReadPrepare()) {
                const u32 more = s.reader->Read(ring + got, bytes1 - got);
                if (more == 0) {
                    break;
                }
                got += more;
            }
            FillSilence(ring + got, bytes1 - got);
        } else {
            // The whole file fits: the ring plays once.
            s.ringLooping = false;
            s.endOfData = true;
            s.sectionsToDrain = static_cast<i32>(got / s.sectionSize);
            s.drainBytes = got;
            FillSilence(ring + got, bytes1 - got);
        }
    }
    if (m_buffers[0]->Unlock(part1, bytes1, part2, bytes2) != plat::kSoundOk) {
        s.reader->Destroy();
        s.reader = nullptr;
        return false;
    }
    // The ring is full, so refilling begins with the section at offset 0, the first one the cursor
    // leaves behind.
    s.writeOffset = 0;
    s.lastPlayPosition = 0;
    s.bytesPlayed = 0;
    s.stopped = false;
    m_streamReady = true;
    return true;
}

bool cQNSnd::PlayStream(bool loop, bool createReader) {
    sKills kills;
    bool result;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        result = PlayStreamLocked(loop, createReader, kills);
    }
    kills.Run();
    return result;
}

bool cQNSnd::PlayStreamLocked(bool loop, bool createReader, sKills& kills) {
    if (Gated()) {
        return true;
    }
    // Only switches looping on: a call with loop false leaves an earlier setting in force.
    if (loop) {
        m_looping = true;
    }
    // In this mode a new play restarts the sound. The stop clears m_streamReady and destroys the
    // reader, so the start below needs createReader to be true.
    if (m_defaultPlayMode == 1 && IsPlaying()) {
        StopStreamLocked(kills);
    }
    // A fill that failed leaves no reader: playing on would refill from nothing.
    if (!m_streamReady && !InitStreamLocked(createReader, kills)) {
        return false;
    }
    if (!m_stream || !m_buffers[0]) {
        return false;
    }
    sStream& s = *m_stream;
    s.playing = true;
    if (m_buffers[0]->SetCurrentPosition(0) != plat::kSoundOk) {
        if (s.reader) {
            s.reader->Destroy();
            s.reader = nullptr;
        }
        return false;
    }
    // Applied before Play, so that the new ring is heard at the kept volume from its first sample.
    if (m_volume != 1024) {
        SetVolume(m_volume);
    }
    m_buffers[0]->Play(0, 0, s.ringLooping ? plat::kSoundPlayLooping : 0u);
    m_periodRaised = plat::BeginTimerPeriod(kRefillPeriod);
    if (s.timerActive) {
        // Never two refills for one stream.
        kills.Add(s.timerId);
    }
    // Started under the lock, so that the first refill finds its id stored.
    s.timerId = plat::SetTimer(kRefillPeriod, 16, RefillProc, reinterpret_cast<QNWord>(this), true);
    // An id of 0 means no timer was started, so a later stop has none to kill.
    s.timerActive = s.timerId != 0;
    return true;
}

bool cQNSnd::StopStream() {
    sKills kills;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        StopStreamLocked(kills);
    }
    // Outside the lock: the kill waits for a running refill, which takes it.
    kills.Run();
    return true;
}

// Needs m_lock held. A repeated call does no harm, since each resource is guarded by a flag or
// pointer that the first call clears. The reader is destroyed, so playing again takes a new one.
void cQNSnd::StopStreamLocked(sKills& kills) {
    m_streamReady = false;
    if (!m_stream) {
        return;
    }
    sStream& s = *m_stream;
    // Cleared while the lock is held, so a refill already waiting for it sees that its run is
    // over.
    if (s.timerActive) {
        s.timerActive = false;
        kills.Add(s.timerId);
        s.timerId = 0;
    }
    // The flag pairs each end with a period that was really raised.
    if (m_periodRaised) {
        m_periodRaised = false;
        plat::EndTimerPeriod(kRefillPeriod);
    }
    s.stopped = true;
    if (s.playing) {
        s.playing = false;
        if (m_buffers[0]) {
            m_buffers[0]->Stop();
        }
    }
    if (s.reader) {
        s.reader->Destroy();
        s.reader = nullptr;
    }
}

void cQNSnd::RefillProc(u32 id, QNWord user) {
    if (g_refillBusy.exchange(true)) {
        return;
    }
    reinterpret_cast<cQNSnd*>(user)->Refill(id);
    g_refillBusy = false;
}

// One timer step: see where the cursor is, then write at most one section at writeOffset. While
// the file has data the section comes from FillPart. After its end, the remaining bytes are
// counted down and the stream is stopped when none are left.
void cQNSnd::Refill(u32 timerId) {
    sKills kills;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        // Only the run this timer was started for: a stream stopped while this refill
        // waited for the lock is left alone.
        if (!m_stream || m_stream->busy || !m_stream->timerActive || m_stream->timerId != timerId ||
            !m_buffers[0]) {
            return;
        }
        sStream& s = *m_stream;
        s.busy = true;
        u32 cursor = 0;
        m_buffers[0]->GetCurrentPosition(&cursor, nullptr);
        const u32 section = s.sectionSize;
        void* part1 = nullptr;
        void* part2 = nullptr;
        u32 bytes1 = 0;
        u32 bytes2 = 0;
        // With sections of 100 and writeOffset 200, a cursor at 250 means wait, while one at 310
        // has left the section and it may be overwritten.
        if (s.writeOffset < cursor && cursor < s.writeOffset + section) {
            // The section to write is still playing.
        } else if (s.endOfData) {
            const u32 moved = RingDistance(s.lastPlayPosition, cursor, s.ringSize);
            s.bytesPlayed += moved;
            s.lastPlayPosition = cursor;
            // Capped, because the cursor usually runs past the last data byte between two refills
            // and the unsigned count would wrap.
            s.drainBytes -= std::min(moved, s.drainBytes);
            u32 status = 0;
            if (m_buffers[0]->GetStatus(&status) == plat::kSoundOk &&
                !(status & plat::kSoundStatusPlaying)) {
                // A ring that plays once has stopped at its end.
                s.drainBytes = 0;
            }
            // Rounded up, so a partly played section still counts: 340 bytes in sections of 100
            // give (340 + 99) / 100 = 4.
            s.sectionsToDrain = static_cast<i32>((s.drainBytes + section - 1) / section);
            if (s.drainBytes == 0) {
                // Everything has played.
                if (!s.stopped) {
                    s.stopped = true;
                    StopStreamLocked(kills);
                }
                // The end of data is recorded only while looping is off, so looping was switched
                // on later. The stop destroyed the reader, hence the restart with a new one.
                if (m_looping) {
                    s.busy = false;
                    PlayStreamLocked(true, true, kills);
                }
            } else if (RingDistance(cursor, s.writeOffset, s.ringSize) >= s.drainBytes &&
                       m_buffers[0]->Lock(s.writeOffset, section, &part1, &bytes1, &part2, &bytes2,
                                          0) == plat::kSoundOk) {
                // One section of silence a refill, only past the data still to play.
                FillSilence(static_cast<u8*>(part1), bytes1);
                if (part2) {
                    FillSilence(static_cast<u8*>(part2), bytes2);
                }
                m_buffers[0]->Unlock(part1, bytes1, part2, bytes2);
                // The ring is a whole number of sections, so the offset wraps exactly to 0: (500 +
                // 100) % 600.
                s.writeOffset = (s.writeOffset + section) % s.ringSize;
            }
        } else {
            s.bytesPlayed += RingDistance(s.lastPlayPosition, cursor, s.ringSize);
            s.lastPlayPosition = cursor;
            if (m_buffers[0]->Lock(s.writeOffset, section, &part1, &bytes1, &part2, &bytes2, 0) ==
                plat::kSoundOk) {
                bool ended = false;
                if (!s.stopped) {
                    FillPart(static_cast<u8*>(part1), bytes1, s.writeOffset, cursor);
                } else {
                    FillSilence(static_cast<u8*>(part1), bytes1);
                }
                // A second part appears when the locked range wraps, so it starts at ring offset
                // 0, the offset given to FillPart. If the first part reached the end of the file,
                // this one gets silence.
                if (part2 && bytes2) {
                    if (s.stopped || s.endOfData) {
                        FillSilence(static_cast<u8*>(part2), bytes2);
                    } else if (FillPart(static_cast<u8*>(part2), bytes2, 0, cursor) == 0) {
                        ended = true;
                    }
                }
                m_buffers[0]->Unlock(part1, bytes1, part2, bytes2);
                if (ended) {
                    s.stopped = true;
                    StopStreamLocked(kills);
                } else {
                    s.writeOffset = (s.writeOffset + section) % s.ringSize;
                }
            }
        }
        if (m_stream) {
            m_stream->busy = false;
        }
    }
    // May hold the very timer whose callback is running, when the stream was stopped above.
    kills.Run();
    // Refills that returned early under the lock are not counted.
    ++g_refills;
}

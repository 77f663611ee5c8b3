// The sprite manager: the process-wide store of sprite images, found by two key words in
// sprite index files ("*.SII") or image database files ("*.DAT"), loaded when first
// acquired and released when the last user lets go.
#pragma once

#include "QNImageFile.h"

#include "framework/core/QNCriticalSection.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

enum : u32 { kIID_QNSpriteManager = 0x3881C90 };

// An image entry: its use count, key words, image and extents, at a fixed address from
// the manager's pool (descriptions point at it).
using sQNSpriteImage = sQNImageInfo;

// The entries of one index file by (second key word, first key word).
class cQNSpriteIndex {
public:
    explicit cQNSpriteIndex(const std::string& path);

    const std::string& GetPath() const { return m_path; }
    bool IsEmpty() const { return m_entries.empty(); }
    // The entry of exactly these key words, or null.
    sQNSpriteImage* Find(u32 first, u32 second) const;
    // Enters the entry unless the key words have one: false then, and the caller keeps it.
    bool Enter(sQNSpriteImage* entry);
    // Hands every entry to the callback and forgets them.
    template <typename F> void Drain(F give) {
        for (auto& [key, entry] : m_entries) {
            give(entry);
        }
        m_entries.clear();
    }
    template <typename F> void ForEach(F visit) const {
        for (const auto& [key, entry] : m_entries) {
            visit(entry);
        }
    }

private:
    // Hashed on the first key word.
    struct sHash {
        size_t operator()(u64 key) const { return static_cast<u32>(key); }
    };
    static u64 KeyOf(u32 first, u32 second) { return (u64{second} << 32) | first; }

    std::string m_path;
    std::unordered_map<u64, sQNSpriteImage*, sHash> m_entries;
};

class cQNSpriteManager {
public:
    static cQNSpriteManager* GetInstance();

    bool QueryInterface(u32 iid, void** out);
    // Not counted: both answer 0.
    u32 AddRef();
    u32 Release();
    bool IsStarted();
    // Registers every "*.SII" and "*.DAT" file of the data folder's "Res\Sprites" and reads
    // the indexes.
    bool Start();
    // Releases every image, returns every entry and deletes every image file.
    bool Stop();
    // The entry without loading its image, or null.
    sQNSpriteImage* GetImage(u32 first, u32 second);
    // Loads the image when needed and counts one use.
    bool AcquireImage(u32 first, u32 second, sQNSpriteImage** out);
    // The uses left; the image is released at 0.
    u32 ReleaseImage(u32 first, u32 second);
    // Answers false in every case; callers do not use the answer.
    bool AddIndexFile(cIQNString* path, bool atEnd);
    bool RemoveIndexFile(cIQNString* path);
    // The manager takes the file over (the caller keeps no reference of its own): Stop and
    // RemoveImageFileObject with deleteIt delete it.
    bool AddImageFileObject(cQNImageFile* file, bool atEnd);
    bool AddImageFile(cIQNString* path, bool atEnd);
    bool RemoveImageFileObject(cQNImageFile* file, bool deleteIt);
    bool RemoveImageFile(cIQNString* path);
    virtual ~cQNSpriteManager();

    // Where Start takes the key colour that every loaded image gets: the window resources'
    // colour of an id (the host sets it); without one the key is 0.
    using ColorSource = u32 (*)(u32 id);
    void SetColorSource(ColorSource source) { m_colorSource = source; }
    ColorSource GetColorSource() const { return m_colorSource; }

    // What the manager holds, for inspection.
    u32 GetKeyColour() const { return m_keyColour; }
    size_t GetIndexCount() const { return m_indexes.size(); }
    size_t GetImageFileCount() const { return m_imageFiles.size(); }
    size_t GetFreeEntryCount() const { return m_free.size(); }
    size_t GetEntryCapacity() const { return m_chunks.size() * kEntriesPerChunk; }

private:
    cQNSpriteManager();
    cQNSpriteManager(const cQNSpriteManager&) = delete;
    cQNSpriteManager& operator=(const cQNSpriteManager&) = delete;

    static constexpr size_t kEntriesPerChunk = 340;

    sQNSpriteImage* NewEntry();
    void FreeEntry(sQNSpriteImage* entry);
    // Where a new entry goes: the first index, or the manager's own map without one. Answers
    // the entry the map holds for its key words afterwards.
    sQNSpriteImage* Keep(sQNSpriteImage* entry);
    // The first image of the key words in the image files, keyed with the key colour.
    cIQNBuffer* LoadImage(u32 first, u32 second);
    void ReadEmptyIndexes();
    bool ReadIndex(cQNSpriteIndex* index);
    // The entries of an index (or of the own map) released and returned to the pool.
    void Empty(cQNSpriteIndex* index);

    bool m_started = false;
    cQNCriticalSection m_lock;
    std::deque<std::unique_ptr<cQNSpriteIndex>> m_indexes;
    // Owned: registering hands a file to the manager, which deletes it (its Release).
    std::deque<cQNImageFile*> m_imageFiles;
    u32 m_keyColour = 0;
    ColorSource m_colorSource = nullptr;
    // Entries made while no index is registered.
    cQNSpriteIndex m_ownEntries{std::string()};
    // The pool: chunks of entries that never move, and the entries free to reuse.
    std::vector<std::unique_ptr<sQNSpriteImage[]>> m_chunks;
    std::vector<sQNSpriteImage*> m_free;
};

// The one sprite manager, built before the program's entry runs.
cQNSpriteManager* QNSpriteManager();

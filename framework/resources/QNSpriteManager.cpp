/*
 * Keeps one shared entry per sprite image, holding its measures, use count and pixels, and finds
 * it by two key words. Index files supply measures in bulk; what they lack is looked up in the
 * registered image files and then remembered. Pixels are loaded at the first acquire and released
 * with the last, while the entry stays, so sprite descriptions can hold pointers to it. Start
 * collects both kinds of file from the sprite folder, and Stop returns the entries to a pool
 * before it lets the files go. The order of the two file lists is the search order.
 */
#include "QNSpriteManager.h"

#include "QNResourcePaths.h"

#include "framework/core/QNDirectoryList.h"
#include "framework/core/QNFile.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// The type word separates the two things an image file holds under the same pair of words:
// measures, read by GetImage, and pixels, read by LoadImage.
constexpr u32 kExtentsType = 1;
constexpr u32 kImageType = 0;

sQNResKey ImageKey(u32 type, u32 first, u32 second) {
    sQNResKey key;
    key.type = type;
    // The words cross over here: the second becomes the group and the first the instance.
    key.group = second;
    key.instance = first;
    return key;
}

// The lines of a text: each ends at a carriage return; line feeds that begin a line are
// skipped, so CR LF and CR line ends both work. The text ends at its first zero byte.
class cLineReader {
public:
    // Keeps a reference only, so the text must outlive the reader.
    explicit cLineReader(const std::string& text) : m_text(text) {}

    bool Next(std::string* line) {
        // Skipping here rather than after a carriage return treats both line ends alike: "a\r\nb"
        // gives "a", then "b". Two carriage returns in a row still give an empty line.
        while (m_at < m_text.size() && m_text[m_at] == '\n') {
            ++m_at;
        }
        if (m_at >= m_text.size() || m_text[m_at] == '\0') {
            return false;
        }
        // The length is given explicitly because the zero byte is one of the characters searched
        // for and would otherwise end the literal.
        const size_t end = m_text.find_first_of(std::string("\r\0", 2), m_at);
        const size_t stop = end == std::string::npos ? m_text.size() : end;
        line->assign(m_text, m_at, stop - m_at);
        // Steps over a carriage return but stays on a zero byte, so that the next call finds it
        // and reports the end.
        m_at = stop < m_text.size() && m_text[stop] == '\r' ? stop + 1 : stop;
        return true;
    }

private:
    const std::string& m_text;
    size_t m_at = 0;
};

} // namespace

// ---- cQNSpriteIndex ---------------------------------------------------------------------

cQNSpriteIndex::cQNSpriteIndex(const std::string& path) : m_path(path) {
    // Makes room for the first 100 entries at once; more are still accepted.
    m_entries.reserve(100);
}

sQNSpriteImage* cQNSpriteIndex::Find(u32 first, u32 second) const {
    // Matches the exact pair only; the fallback to a second word of 0 belongs to GetImage.
    auto it = m_entries.find(KeyOf(first, second));
    return it == m_entries.end() ? nullptr : it->second;
}

bool cQNSpriteIndex::Enter(sQNSpriteImage* entry) {
    // An entry already held under the same words is not replaced. On false the new entry is not in
    // the index, and the caller has to free it.
    return m_entries.emplace(KeyOf(entry->firstKeyWord, entry->secondKeyWord), entry).second;
}

// ---- cQNSpriteManager: the object ---------------------------------------------------------

cQNSpriteManager* cQNSpriteManager::GetInstance() {
    // Built on the first call, so other static objects may use the manager whatever order they are
    // constructed in.
    static cQNSpriteManager manager;
    return &manager;
}

cQNSpriteManager* QNSpriteManager() {
    return cQNSpriteManager::GetInstance();
}

namespace {
// Built with the other static objects, before the program's entry runs.
cQNSpriteManager* const g_built = QNSpriteManager();
} // namespace

cQNSpriteManager::cQNSpriteManager() = default;

// Whatever a run left registered goes with the process.
cQNSpriteManager::~cQNSpriteManager() {
    // Stop does nothing on a manager that is not started, yet files and entries can be added
    // without a start. Setting the flag makes it clear those as well.
    m_started = true;
    Stop();
}

bool cQNSpriteManager::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_QNSpriteManager && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = this;
    return true;
}

u32 cQNSpriteManager::AddRef() {
    // The manager is a static object whose life does not depend on references, so AddRef and
    // Release count nothing.
    return 0;
}

u32 cQNSpriteManager::Release() {
    return 0;
}

bool cQNSpriteManager::IsStarted() {
    return m_started;
}

// ---- the pool -----------------------------------------------------------------------

sQNSpriteImage* cQNSpriteManager::NewEntry() {
    // Entries are made in chunks that stay allocated when entries are freed, so an entry's address
    // holds while the pool grows.
    if (m_free.empty()) {
        m_chunks.push_back(std::make_unique<sQNSpriteImage[]>(kEntriesPerChunk));
        sQNSpriteImage* chunk = m_chunks.back().get();
        // Filled from the end because entries are taken from the back: the first one handed out is
        // the first of the chunk.
        for (size_t i = kEntriesPerChunk; i > 0; --i) {
            m_free.push_back(chunk + i - 1);
        }
    }
    sQNSpriteImage* entry = m_free.back();
    m_free.pop_back();
    *entry = sQNSpriteImage{};
    return entry;
}

void cQNSpriteManager::FreeEntry(sQNSpriteImage* entry) {
    // Gives back the reference that AcquireImage took, whatever the use count says. The memory
    // goes to the free list for a later NewEntry.
    if (entry->image) {
        entry->image->Release();
        entry->image = nullptr;
    }
    entry->useCount = 0;
    m_free.push_back(entry);
}

sQNSpriteImage* cQNSpriteManager::Keep(sQNSpriteImage* entry) {
    // New entries go into the first index, which is searched first, or into the manager's own when
    // no index is registered.
    cQNSpriteIndex* into = m_indexes.empty() ? &m_ownEntries : m_indexes.front().get();
    if (into->Enter(entry)) {
        return entry;
    }
    // The words were taken already, so the new entry returns to the pool. Callers must go on with
    // the returned pointer, not with the one they passed in.
    sQNSpriteImage* held = into->Find(entry->firstKeyWord, entry->secondKeyWord);
    FreeEntry(entry);
    return held;
}

void cQNSpriteManager::Empty(cQNSpriteIndex* index) {
    index->Drain([this](sQNSpriteImage* entry) { FreeEntry(entry); });
}

// ---- start and stop -------------------------------------------------------------------

bool cQNSpriteManager::Start() {
    if (m_started) {
        return true;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // Set before any image can be loaded through this start, as LoadImage puts this colour on each
    // image; without a colour source it is 0.
    m_keyColour = m_colorSource ? m_colorSource(0) : 0;
    const cQNString folder(QNDataDirectoryText() + "Res\\Sprites\\");
    cQNDirectoryList list(folder);
    // The character after "*." tells the two patterns apart below: S for the index files, anything
    // else for image files.
    for (const char* pattern : {"*.SII", "*.DAT"}) {
        std::vector<cQNString> names;
        list.SetPattern(cQNString(pattern), false);
        list.ListFiles(names);
        for (const cQNString& name : names) {
            cQNString path(list.GetPath().Text() + name.Text());
            if (pattern[2] == 'S') {
                AddIndexFile(&path, true);
            } else {
                AddImageFile(&path, true);
            }
        }
    }
    // The indexes were only registered in the loop, since m_started was still false; all of them
    // are read here in one go.
    ReadEmptyIndexes();
    m_started = true;
    return true;
}

bool cQNSpriteManager::Stop() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    if (!m_started) {
        return true;
    }
    // Every image still acquired is released as its last ReleaseImage would release it.
    for (const auto& index : m_indexes) {
        Empty(index.get());
    }
    Empty(&m_ownEntries);
    m_indexes.clear();
    for (cQNImageFile* file : m_imageFiles) {
        file->Release();
    }
    m_imageFiles.clear();
    m_started = false;
    return true;
}

// ---- entries and images -------------------------------------------------------------------

sQNSpriteImage* cQNSpriteManager::GetImage(u32 first, u32 second) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // Within one index the exact pair wins over the pair with second word 0. That fallback still
    // beats later indexes: with (0x10, 0) in the first and (0x10, 5) in the second, asking for
    // (0x10, 5) gives the first index's entry.
    auto lookUp = [&](const cQNSpriteIndex& index) {
        sQNSpriteImage* entry = index.Find(first, second);
        return entry ? entry : index.Find(first, 0);
    };
    for (const auto& index : m_indexes) {
        if (sQNSpriteImage* entry = lookUp(*index)) {
            return entry;
        }
    }
    if (sQNSpriteImage* entry = lookUp(m_ownEntries)) {
        return entry;
    }
    // No index knows the image, so the image files are asked for its measures, and the first that
    // has them wins.
    const sQNResKey key = ImageKey(kExtentsType, first, second);
    for (cQNImageFile* file : m_imageFiles) {
        sQNImageInfo info;
        if (file->ReadImageInfo(&info, &key)) {
            sQNSpriteImage* entry = NewEntry();
            *entry = info;
            // Only the measures and key words are taken from the file's info. The count and the
            // pixels start empty, so that the first AcquireImage loads the image.
            entry->useCount = 0;
            entry->image = nullptr;
            return Keep(entry);
        }
    }
    return nullptr;
}

cIQNBuffer* cQNSpriteManager::LoadImage(u32 first, u32 second) {
    const sQNResKey key = ImageKey(kImageType, first, second);
    // The first file in list order that delivers an image wins, so a file put in front overrides
    // those behind it.
    for (cQNImageFile* file : m_imageFiles) {
        cIQNBuffer* image = nullptr;
        if (file->ReadImage(&image, &key) && image) {
            // The key colour marks the see-through pixels, which the sprite's hit test asks about
            // through IsKeyPixel.
            image->SetColorKey(m_keyColour);
            return image;
        }
    }
    return nullptr;
}

bool cQNSpriteManager::AcquireImage(u32 first, u32 second, sQNSpriteImage** out) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // GetImage takes the same lock again on this thread, so the lock has to allow nested entry.
    sQNSpriteImage* entry = GetImage(first, second);
    if (!entry) {
        // Neither an index nor an image file has measures for this image, so an entry is made and
        // its measures are derived from the pixels.
        entry = NewEntry();
        entry->firstKeyWord = first;
        entry->secondKeyWord = second;
        entry = Keep(entry);
        cIQNBuffer* image = LoadImage(first, second);
        if (!image) {
            return false; // the entry stays, without an image
        }
        // This reference belongs to the entry and is given back by ReleaseImage at the last use,
        // or by FreeEntry.
        image->AddRef();
        entry->image = image;
        entry->useCount = 1;
        // The anchor is the middle of the bottom row.
        const u32 width = image->GetWidth();
        const u32 height = image->GetHeight();
        // An image 33 wide and 20 high gets left 16, right 17, top 19 and bottom 1, so that left +
        // right and top + bottom add up to its size again, odd widths included.
        entry->left = static_cast<i16>(width / 2);
        entry->top = static_cast<i16>(height - 1);
        entry->right = static_cast<i16>(width - width / 2);
        entry->bottom = 1;
        if (out) {
            *out = entry;
        }
        return true;
    }
    // The entry is known but its pixels are not loaded, either because this is the first use or
    // because the last one was released. The count rises only after a load that worked, so a
    // failed acquire needs no release.
    if (!entry->image) {
        cIQNBuffer* image = LoadImage(first, second);
        if (!image) {
            return false;
        }
        image->AddRef();
        entry->image = image;
    }
    ++entry->useCount;
    if (out) {
        *out = entry;
    }
    return true;
}

u32 cQNSpriteManager::ReleaseImage(u32 first, u32 second) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    sQNSpriteImage* entry = GetImage(first, second);
    // An unknown image, or one that is not in use, answers 0 without letting the count run below
    // zero.
    if (!entry || entry->useCount == 0) {
        return 0;
    }
    // Three acquires are undone as 2, 1, 0, and the pixels go with the 0. The entry keeps its
    // measures, so frames that point to it can still be measured.
    if (--entry->useCount > 0) {
        return entry->useCount;
    }
    if (entry->image) {
        entry->image->Release();
        entry->image = nullptr;
    }
    return 0;
}

// ---- index files ----------------------------------------------------------------------

bool cQNSpriteManager::AddIndexFile(cIQNString* path, bool atEnd) {
    if (!path) {
        return false;
    }
    const std::string text(path->Data(), path->Length());
    // Paths are compared as exact text, so two spellings of one file count as two files.
    for (const auto& index : m_indexes) {
        if (index->GetPath() == text) {
            return false;
        }
    }
    auto index = std::make_unique<cQNSpriteIndex>(text);
    // The place in the list is the search priority: an index put in front is asked before all
    // others.
    if (atEnd) {
        m_indexes.push_back(std::move(index));
    } else {
        m_indexes.push_front(std::move(index));
    }
    // Before the start only the path is registered, and Start does the reading; on a running
    // manager the file is read at once.
    if (m_started) {
        ReadEmptyIndexes();
    }
    return false;
}

bool cQNSpriteManager::RemoveIndexFile(cIQNString* path) {
    if (!path) {
        return false;
    }
    const std::string text(path->Data(), path->Length());
    for (auto it = m_indexes.begin(); it != m_indexes.end(); ++it) {
        if ((*it)->GetPath() == text) {
            // The entries go back to the pool with their images released, so pointers to them must
            // not be used after this.
            Empty(it->get());
            m_indexes.erase(it);
            return true;
        }
    }
    return false;
}

void cQNSpriteManager::ReadEmptyIndexes() {
    for (const auto& index : m_indexes) {
        // Skips indexes that already hold entries, so none is read twice; one whose file gave no
        // records is tried again at each call. A file that cannot be read does not keep the others
        // from being read.
        if (index->IsEmpty()) {
            ReadIndex(index.get());
        }
    }
}

// The file: lines beginning with ';', then "Version: n" (0 or 1; without it 0), "Record
// Count: n" and that many records. A line that does not parse ends the reading; the records
// read before it stay.
bool cQNSpriteManager::ReadIndex(cQNSpriteIndex* index) {
    cQNString path(index->GetPath());
    cQNFile file(&path);
    if (!file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead)) {
        return false;
    }
    const u32 size = file.GetSize();
    std::string text;
    // A size of 0xFFFFFFFF reports that the size could not be found. An empty file counts as read
    // without a read call and then fails below for want of a line.
    bool read = size != 0xFFFFFFFF;
    if (read) {
        text.resize(size);
        read = size == 0 || file.Read(text.data(), size);
    }
    file.Close();
    if (!read) {
        return false;
    }
    cLineReader lines(text);
    std::string line;
    // Passes over the leading comment lines and leaves the first other line in hand. A text that
    // has nothing but comments ends here.
    do {
        if (!lines.Next(&line)) {
            return false;
        }
    } while (line[0] == ';');
    i32 version = 0;
    if (line.find("Version:") != std::string::npos) {
        // Once the version is parsed, the next line is fetched so that the record count is in hand
        // whether or not a version line was there.
        if (std::sscanf(line.c_str(), "Version: %" SCNd32, &version) != 1 || !lines.Next(&line)) {
            return false;
        }
    }
    i32 count = 0;
    if ((version != 0 && version != 1) ||
        std::sscanf(line.c_str(), "Record Count: %" SCNd32, &count) != 1) {
        return false;
    }
    // The count only limits the loop, and nothing is allocated from it. Zero or a negative count
    // reads no records and still succeeds.
    for (i32 i = 0; i < count; ++i) {
        u32 first = 0;
        u32 second = 0;
        i32 extents[4] = {};
        if (!lines.Next(&line)) {
            return false;
        }
        // Version 0 lines have no second word, which stays 0, the value GetImage falls back to;
        // version 1 lines give the second word before the first. In version 0, "0000002A, 16, 31,
        // 16, 1" describes image 0x2A with its anchor at (16, 31) in a 32 by 32 frame.
        const int parsed =
            version == 0
                ? std::sscanf(line.c_str(),
                              "%08" SCNx32 ", %" SCNd32 ", %" SCNd32 ", %" SCNd32 ", %" SCNd32,
                              &first, &extents[0], &extents[1], &extents[2], &extents[3])
                : std::sscanf(line.c_str(),
                              "%08" SCNx32 ", %08" SCNx32 ", %" SCNd32 ", %" SCNd32 ", %" SCNd32
                              ", %" SCNd32,
                              &second, &first, &extents[0], &extents[1], &extents[2], &extents[3]);
        if (parsed != (version == 0 ? 5 : 6)) {
            return false;
        }
        sQNSpriteImage* entry = NewEntry();
        entry->firstKeyWord = first;
        entry->secondKeyWord = second;
        entry->left = static_cast<i16>(extents[0]);
        entry->top = static_cast<i16>(extents[1]);
        entry->right = static_cast<i16>(extents[2]);
        entry->bottom = static_cast<i16>(extents[3]);
        // A key given twice keeps its first record.
        if (!index->Enter(entry)) {
            FreeEntry(entry);
        }
    }
    return true;
}

// ---- image files ----------------------------------------------------------------------

bool cQNSpriteManager::AddImageFileObject(cQNImageFile* file, bool atEnd) {
    if (!file) {
        return false;
    }
    // The same object may be listed only once, because Stop releases each listed file once. No
    // reference is added here: on success the list takes over the caller's.
    for (cQNImageFile* registered : m_imageFiles) {
        if (registered == file) {
            return false;
        }
    }
    if (atEnd) {
        m_imageFiles.push_back(file);
    } else {
        m_imageFiles.push_front(file);
    }
    return true;
}

bool cQNSpriteManager::AddImageFile(cIQNString* path, bool atEnd) {
    if (!path) {
        return false;
    }
    const std::string text(path->Data(), path->Length());
    // Each registered file is asked for its own path, and the comparison is again by exact text.
    for (cQNImageFile* registered : m_imageFiles) {
        cQNString own;
        registered->GetPath(&own);
        if (own.Text() == text) {
            return false;
        }
    }
    auto* file = new cQNImageFile();
    // The steps run in this order and stop at the first failure, so a file is listed only after it
    // exists and has been initialised.
    if (!QNFileExists(path) || !file->Init(0, path, true) || !AddImageFileObject(file, atEnd)) {
        file->Release(); // made with no reference: this deletes it
        return false;
    }
    return true;
}

bool cQNSpriteManager::RemoveImageFileObject(cQNImageFile* file, bool deleteIt) {
    // A null file never enters the loop and answers false. The function returns right after the
    // erase, as the iterator is no longer valid then.
    for (auto it = m_imageFiles.begin(); file && it != m_imageFiles.end(); ++it) {
        if (*it == file) {
            m_imageFiles.erase(it);
            // Without deleteIt the object only leaves the list, and the caller has to release it.
            if (deleteIt) {
                file->Release();
            }
            return true;
        }
    }
    return false;
}

bool cQNSpriteManager::RemoveImageFile(cIQNString* path) {
    if (!path) {
        return false;
    }
    const std::string text(path->Data(), path->Length());
    for (cQNImageFile* file : m_imageFiles) {
        cQNString own;
        file->GetPath(&own);
        if (own.Text() == text) {
            // Returning at once matters: the call erases from the list this loop runs over, so the
            // loop must not go on.
            return RemoveImageFileObject(file, true);
        }
    }
    return false;
}

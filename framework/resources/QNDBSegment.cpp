/*
 * Builds segment paths from placeholders and gives segments their counting and locking. Each
 * public record operation takes the segment's lock and calls the matching Do operation, which the
 * segment kind supplies. The lock lasts for that call only, not for as long as a record stays
 * open.
 */
#include "QNDBSegment.h"

#include "QNResourcePaths.h"

void QNExpandSegmentPath(cIQNString* path, bool literalPath, bool dataInFront, cQNString* out) {
    // A null path counts as empty, which with dataInFront yields the data folder alone.
    std::string text = path ? std::string(path->Data(), path->Length()) : std::string();
    if (!literalPath) {
        static const std::string kData = "%DataDirectory%";
        static const std::string kPlugin = "%PluginDirectory%";
        size_t at = text.find(kData);
        if (at != std::string::npos) {
            // Text before the placeholder is dropped: "x%DataDirectory%a.dat" becomes the data
            // folder followed by "a.dat", with no separator added.
            text = QNDataDirectoryText() + text.substr(at + kData.size());
        } else if ((at = text.find(kPlugin)) != std::string::npos) {
            text = QNPluginDirectoryText() + "PlugIn\\" + text.substr(at + kPlugin.size());
        } else if (dataInFront) {
            text = QNDataDirectoryText() + text;
        }
        // Runs last, so a language placeholder is also found in text the steps above put together.
        QNExpandLanguage(&text);
    }
    *out = cQNString(text);
}

cQNDBSegment::~cQNDBSegment() = default;

bool cQNDBSegment::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNDBSegment && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNDBSegment*>(this);
    AddRef();
    return true;
}

u32 cQNDBSegment::AddRef() {
    u32 count = 0;
    {
        cQNAutoLock<cQNLockable> lock(*this);
        count = ++m_refCount;
    }
    // Paired with one QNModuleRelease for each reference dropped in Release.
    QNModuleAddRef();
    return count;
}

u32 cQNDBSegment::Release() {
    {
        cQNAutoLock<cQNLockable> lock(*this);
        if (m_refCount > 1) {
            const u32 count = --m_refCount;
            QNModuleRelease();
            return count;
        }
        // A segment that was never referenced took no module reference, so it gives none back.
        if (m_refCount == 1) {
            m_refCount = 0;
            QNModuleRelease();
        }
    }
    // Outside the block on purpose: the lock belongs to this object and must be let go before the
    // object is destroyed.
    delete this;
    return 0;
}

bool cQNDBSegment::OpenRecord(const sQNResKey* key, cIQNDBRecord** out) {
    cQNAutoLock<cQNLockable> lock(*this);
    return DoOpenRecord(key, out);
}

bool cQNDBSegment::CloseRecord(cIQNDBRecord** record) {
    cQNAutoLock<cQNLockable> lock(*this);
    return DoCloseRecord(record);
}

bool cQNDBSegment::AbortRecord(cIQNDBRecord** record) {
    cQNAutoLock<cQNLockable> lock(*this);
    return DoAbortRecord(record);
}

bool cQNDBSegment::HasRecord(const sQNResKey* key) {
    cQNAutoLock<cQNLockable> lock(*this);
    // The answer holds only while the lock does; another thread may add or delete the record right
    // after.
    return DoHasRecord(key);
}

bool cQNDBSegment::CreateRecord(const sQNResKey* key, cIQNDBRecord** out) {
    cQNAutoLock<cQNLockable> lock(*this);
    return DoCreateRecord(key, out);
}

bool cQNDBSegment::CreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) {
    cQNAutoLock<cQNLockable> lock(*this);
    return DoCreateRecordAlt(key, out);
}

bool cQNDBSegment::DeleteRecord(const sQNResKey* key) {
    cQNAutoLock<cQNLockable> lock(*this);
    return DoDeleteRecord(key);
}

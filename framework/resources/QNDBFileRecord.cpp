/*
 * Moves a record's bytes to and from one loose file, with Open fixing the mode that Read, Write,
 * Close and Abort then act on. The typed operations of the base class end in the Read and Write
 * here. For a replacement, m_file is the temporary file and m_target the path it is to take over,
 * so Close commits by a rename and Abort discards by a delete.
 */
#include "QNDBFileRecord.h"

#include "platform/PlatFiles.h"

cQNDBFileRecord::~cQNDBFileRecord() {
    if (m_isOpen || m_file.IsOpen()) {
        Abort();
    }
}

bool cQNDBFileRecord::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDBFileRecord) {
        *out = static_cast<cIQNDBFileRecord*>(this);
        AddRef();
        return true;
    }
    return cQNDBRecord::QueryInterface(iid, out);
}

u32 cQNDBFileRecord::AddRef() {
    return cQNDBRecord::AddRef();
}

u32 cQNDBFileRecord::Release() {
    return cQNDBRecord::Release();
}

bool cQNDBFileRecord::GetSize(u32* out) {
    if (!out || !m_isOpen) {
        return false;
    }
    *out = m_file.GetSize();
    return true;
}

bool cQNDBFileRecord::Read(void* buffer, u32 byteCount) {
    return m_isOpen && m_mode == kQNFileRecordRead && m_file.Read(buffer, byteCount);
}

bool cQNDBFileRecord::Write(const void* buffer, u32 byteCount) {
    return m_isOpen && (m_mode == kQNFileRecordReplace || m_mode == kQNFileRecordCreate) &&
           m_file.Write(buffer, byteCount);
}

u64 cQNDBFileRecord::GetBytesLeft() {
    if (!m_isOpen || m_mode != kQNFileRecordRead) {
        return 0;
    }
    // The difference is unsigned and would wrap if the position lay past the end, hence the
    // comparison: size 100 at position 40 leaves 60.
    const u32 size = m_file.GetSize();
    const u32 position = m_file.GetPosition();
    return size > position ? size - position : 0;
}

bool cQNDBFileRecord::Open(const sQNResKey* key, cQNString* path, u32 mode) {
    if (m_isOpen || !path) {
        return false;
    }
    m_mode = mode;
    // Abort takes a filled m_target as the sign that m_file is a temporary file to delete, so no
    // target may linger from an earlier Open.
    m_target = cQNString();
    m_file.SetPath(path);
    bool opened = false;
    switch (mode) {
    case kQNFileRecordRead:
        opened = m_file.Open(kQNFileRead, kQNFileOpenExisting, 0);
        break;
    case kQNFileRecordReplace: {
        // The old file must be there; until Close it is not touched.
        std::string temp;
        if (!QNFileExists(path) || !plat::MakeTempFileBeside(path->Text(), "KX_", &temp)) {
            return false;
        }
        // Set before the open, so that if it fails Abort still removes the temporary file.
        m_target = *path;
        cQNString tempPath(temp);
        m_file.SetPath(&tempPath);
        opened = m_file.Open(kQNFileWrite, kQNFileTruncateExisting, 0);
        break;
    }
    case kQNFileRecordCreate:
        opened = m_file.Open(kQNFileWrite, kQNFileCreateNew, 0);
        break;
    default:
        return false;
    }
    if (!opened) {
        Abort();
        return false;
    }
    SetKey(key);
    m_isOpen = true;
    return true;
}

bool cQNDBFileRecord::Close() {
    if (!m_isOpen) {
        return false;
    }
    m_isOpen = false;
    bool ok = m_file.Close();
    if (m_mode == kQNFileRecordReplace) {
        // The rename needs the file closed first, and a failed close skips it, so an incomplete
        // file never takes the old one's place.
        ok = ok && plat::ReplaceFileByRename(m_file.GetPathText(), m_target.Text());
        if (!ok) {
            m_file.Delete();
        }
    }
    return ok;
}

bool cQNDBFileRecord::Abort() {
    m_isOpen = false;
    if (m_file.IsOpen()) {
        m_file.Close();
    }
    if (m_mode == kQNFileRecordReplace && !m_target.IsEmpty()) {
        // Emptied so that a second Abort does not delete again.
        m_target = cQNString();
        return m_file.Delete();
    }
    return true;
}

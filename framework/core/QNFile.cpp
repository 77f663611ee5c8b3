/*
 * Offers helpers for whole files and paths, and a reference-counted object that keeps a path and
 * at most one open handle. Open turns the path into a handle; reading, writing, seeking and sizing
 * then work on that handle and give up at once without it. Deleting and renaming close the handle
 * first and go by path, as the copy calls do. RecordError turns system codes into the object's
 * last error, while the free functions answer only success or failure.
 */
#include "QNFile.h"

#include "QNPathParts.h"

#include "platform/PlatDrives.h"
#include "platform/PlatPaths.h"

#include <cstring>

namespace {

// A null or empty string object becomes an empty path, so the free functions below accept null.
// The length comes from the object and not from a search for a closing null.
std::string PathText(cIQNString* path) {
    return path && path->Length() > 0 ? std::string(path->Data(), path->Length()) : std::string();
}

} // namespace

cQNFile::cQNFile() = default;

cQNFile::cQNFile(cIQNString* path) : m_path(path) {}

cQNFile::cQNFile(const char* path) : m_path(path) {}

// The object owns its handle, so a file left open is closed with it.
cQNFile::~cQNFile() {
    if (m_open) {
        Close();
    }
}

bool cQNFile::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNFile && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNFile*>(this);
    AddRef();
    return true;
}

u32 cQNFile::AddRef() {
    return ++m_count;
}

// Deletes at a count of 1 and also at 0, so it is only for objects made with new. An object on the
// stack, like the one in QNIsFileWritable, must be used without Release.
u32 cQNFile::Release() {
    if (m_count > 1) {
        return --m_count;
    }
    delete this;
    return 0;
}

// Two system codes become the framework's own numbers and the rest are stored as they are, so a
// reader of the last error must expect both kinds.
void cQNFile::RecordError(u32 systemError) {
    if (systemError == plat::kErrorAccessDenied) {
        m_lastError = kQNFileErrorAccessDenied;
    } else if (systemError == plat::kErrorAlreadyExists) {
        m_lastError = kQNFileErrorExists;
    } else {
        m_lastError = systemError;
    }
}

// A file that is already open answers true and the new access, mode and share are ignored. Close
// it first to change them.
bool cQNFile::Open(u8 access, u32 mode, u8 share) {
    if (m_open) {
        return true;
    }
    if (mode > kQNFileTruncateExisting) {
        return false;
    }
    // The platform numbers the same modes from 1 where the framework starts at 0: open existing is
    // 2 here and is passed as 3. The range test above keeps the result within 1 to 5.
    const u32 disposition = mode + 1;
    u32 systemAccess = 0;
    if (access & kQNFileRead) {
        systemAccess |= plat::kGenericRead;
    }
    if (access & kQNFileWrite) {
        systemAccess |= plat::kGenericWrite;
    }
    u32 systemShare = 0;
    if (share & kQNFileShareRead) {
        systemShare |= plat::kFileShareRead;
    }
    if (share & kQNFileShareWrite) {
        systemShare |= plat::kFileShareWrite;
    }
    m_handle = plat::CreateFile(m_path.Text(), systemAccess, systemShare, disposition);
    if (m_handle == plat::kInvalidFileHandle) {
        RecordError(plat::GetLastError());
        return false;
    }
    m_open = true;
    // These two modes succeed whether or not the file was there, and the system's code tells
    // which. So the last error can change although Open answers true: it becomes
    // kQNFileErrorExists when the file already existed.
    if (disposition == plat::kCreateAlways || disposition == plat::kOpenAlways) {
        RecordError(plat::GetLastError());
    }
    return true;
}

bool cQNFile::IsOpen() {
    return m_open;
}

// The object counts as closed even when the system call fails, so a second Close answers false and
// does not pass the same handle on again.
bool cQNFile::Close() {
    if (!m_open) {
        return false;
    }
    if (!plat::CloseHandle(m_handle)) {
        RecordError(plat::GetLastError());
    }
    m_handle = plat::kInvalidFileHandle;
    m_open = false;
    return true;
}

// A move by 0 bytes from the current place reads the position without changing it. 0xFFFFFFFF
// stands for a closed file or a failure.
u32 cQNFile::GetPosition() {
    if (!m_open) {
        return 0xFFFFFFFF;
    }
    u32 position = 0;
    if (!plat::SetFilePointer(m_handle, 0, plat::kFileCurrent, &position)) {
        RecordError(plat::GetLastError());
        return 0xFFFFFFFF;
    }
    return position;
}

u32 cQNFile::GetSize() {
    if (!m_open) {
        return 0xFFFFFFFF;
    }
    u32 size = 0;
    if (!plat::GetFileSize(m_handle, &size)) {
        RecordError(plat::GetLastError());
        return 0xFFFFFFFF;
    }
    return size;
}

// The pointer moves first because SetEndOfFile cuts or extends the file at the pointer. The
// position is therefore left at the new end, and a caller that wants the old one must seek back.
bool cQNFile::SetSize(u32 size) {
    if (!m_open) {
        return false;
    }
    if (!plat::SetFilePointer(m_handle, static_cast<i32>(size), plat::kFileBegin, nullptr) ||
        !plat::SetEndOfFile(m_handle)) {
        RecordError(plat::GetLastError());
        return false;
    }
    return true;
}

u32 cQNFile::SeekToBegin() {
    return Seek(0, plat::kFileBegin);
}

u32 cQNFile::SeekToEnd() {
    return Seek(0, plat::kFileEnd);
}

u32 cQNFile::SeekRelative(i32 offset) {
    return Seek(offset, plat::kFileCurrent);
}

u32 cQNFile::SeekTo(u32 offset) {
    return Seek(static_cast<i32>(offset), plat::kFileBegin);
}

// The other seek methods all end here. It answers the new position, 0 for a closed file and
// 0xFFFFFFFF for a failed move. An unknown origin moves nothing and answers the current position.
u32 cQNFile::Seek(i32 offset, u32 origin) {
    if (!m_open) {
        return 0;
    }
    if (origin > plat::kFileEnd) {
        return GetPosition();
    }
    u32 position = 0;
    if (!plat::SetFilePointer(m_handle, offset, origin, &position)) {
        RecordError(plat::GetLastError());
        return 0xFFFFFFFF;
    }
    return position;
}

// Fewer bytes than asked for give false without touching the last error, though the bytes that
// came are in the buffer. Use ReadSome where a short read is normal, as at the end of a file.
bool cQNFile::Read(void* buffer, u32 count) {
    if (!m_open) {
        return false;
    }
    u32 done = 0;
    if (!plat::ReadFile(m_handle, buffer, count, &done)) {
        RecordError(plat::GetLastError());
        return false;
    }
    return done == count;
}

// count carries the wanted size in and the size done out, also on a failure. With 40 asked for and
// 12 left, it answers true and count becomes 12.
bool cQNFile::ReadSome(void* buffer, u32* count) {
    if (!m_open || !count) {
        return false;
    }
    u32 done = 0;
    bool ok = plat::ReadFile(m_handle, buffer, *count, &done);
    *count = done;
    if (!ok) {
        RecordError(plat::GetLastError());
    }
    return ok;
}

bool cQNFile::Write(const void* buffer, u32 count) {
    if (!m_open) {
        return false;
    }
    u32 done = 0;
    if (!plat::WriteFile(m_handle, buffer, count, &done)) {
        RecordError(plat::GetLastError());
        return false;
    }
    return done == count;
}

// Follows the same rule for count as ReadSome: a short write still answers true, so the caller
// must compare.
bool cQNFile::WriteSome(const void* buffer, u32* count) {
    if (!m_open || !count) {
        return false;
    }
    u32 done = 0;
    bool ok = plat::WriteFile(m_handle, buffer, *count, &done);
    *count = done;
    if (!ok) {
        RecordError(plat::GetLastError());
    }
    return ok;
}

bool cQNFile::Flush() {
    if (!m_open) {
        return false;
    }
    if (!plat::FlushFileBuffers(m_handle)) {
        RecordError(plat::GetLastError());
        return false;
    }
    return true;
}

// Open does not ask for delete sharing, so on Windows the object's own handle would block the
// delete; it is closed first.
bool cQNFile::Delete() {
    if (IsOpen()) {
        Close();
    }
    if (!plat::DeleteFile(m_path.Text())) {
        RecordError(plat::GetLastError());
        return false;
    }
    return true;
}

bool cQNFile::Rename(cIQNString* newPath) {
    if (IsOpen()) {
        Close();
    }
    cQNString target(newPath);
    bool moved = plat::MoveFile(m_path.Text(), target.Text());
    if (!moved) {
        RecordError(plat::GetLastError());
    }
    m_path = target;
    return moved;
}

bool cQNFile::Exists() {
    return QNFileExists(&m_path);
}

// The contents are taken through the source's path and not its handle, so the source need not be
// open.
bool cQNFile::CopyFromFile(cIQNFile* source, bool overwrite) {
    if (!source) {
        return false;
    }
    if (!QNCopyFile(source->GetPathString(), &m_path, overwrite)) {
        RecordError(plat::GetLastError());
        return false;
    }
    return true;
}

bool cQNFile::CopyFromPath(cIQNString* sourcePath, bool overwrite) {
    if (!QNCopyFile(sourcePath, &m_path, overwrite)) {
        RecordError(plat::GetLastError());
        return false;
    }
    return true;
}

// Hands out the member itself, so a change made through the pointer changes this object's path.
cIQNString* cQNFile::GetPathString() {
    return &m_path;
}

void cQNFile::GetPath(cIQNString* out) {
    if (out) {
        out->AssignFrom(&m_path);
    }
}

const char* cQNFile::GetPathText() {
    return m_path.c_str();
}

void cQNFile::SetPathText(const char* path) {
    m_path = cQNString(path);
}

// Changes only the stored path. A handle that is open stays on the old file until it is closed,
// and the next Open uses the new path.
void cQNFile::SetPath(cIQNString* path) {
    m_path = cQNString(path);
}

// Anything that has attributes counts, so a folder exists too.
bool QNFileExists(cIQNString* path) {
    return plat::GetFileAttributes(PathText(path)) != plat::kInvalidFileAttributes;
}

// An existing file is tested by opening it for writing, a missing one by creating it and deleting
// it again. The call therefore touches the disk.
bool QNIsFileWritable(cIQNString* path) {
    if (QNFileExists(path)) {
        cQNFile file(path);
        if (!file.Open(kQNFileWrite, kQNFileOpenExisting, kQNFileShareRead)) {
            return false;
        }
        file.Close();
        return true;
    }
    const std::string text = PathText(path);
    plat::FileHandle probe = plat::CreateFile(
        text, plat::kGenericRead, plat::kFileShareRead | plat::kFileShareWrite, plat::kOpenAlways);
    if (probe == plat::kInvalidFileHandle) {
        return false;
    }
    // A file that appeared since the test above is someone else's: it stays.
    const bool made = plat::GetLastError() != plat::kErrorAlreadyExists;
    // The last error was read before this call, which may replace it.
    plat::CloseHandle(probe);
    if (made) {
        plat::DeleteFile(text);
    }
    return true;
}

bool QNDeleteFile(cIQNString* path) {
    return plat::DeleteFile(PathText(path));
}

bool QNMakeTempFileBeside(cIQNString* path, cQNString* out) {
    std::string temp;
    if (!out || !plat::MakeTempFileBeside(PathText(path), "KX_", &temp)) {
        return false;
    }
    *out = cQNString(temp);
    return true;
}

bool QNReplaceFileByRename(cIQNString* replacement, cIQNString* target) {
    return plat::ReplaceFileByRename(PathText(replacement), PathText(target));
}

// A missing file counts as replaceable, since nothing stands in the way.
bool QNIsReplaceable(cIQNString* path) {
    const u32 attributes = plat::GetFileAttributes(PathText(path));
    return attributes == plat::kInvalidFileAttributes ||
           (attributes & (plat::kFileAttributeDirectory | plat::kFileAttributeReadOnly)) == 0;
}

bool QNMoveFile(cIQNString* from, cIQNString* to) {
    return plat::MoveFile(PathText(from), PathText(to));
}

// The platform call takes a flag that means fail if the target exists, hence the inverted
// overwrite.
bool QNCopyFile(cIQNString* from, cIQNString* to, bool overwrite) {
    return plat::CopyFile(PathText(from), PathText(to), !overwrite);
}

bool QNMakeTempFileName(cIQNString* out) {
    std::string folder = plat::GetTempPath();
    std::string name;
    if (folder.empty() || !plat::MakeTempFile(folder, "KX_", &name)) {
        return false;
    }
    if (out) {
        out->Assign(name.c_str(), static_cast<u32>(name.size()));
    }
    return true;
}

// "C:\Data\a.ini" gives "C:\Data\". A bare name such as "a.ini" has neither part, so out becomes
// empty and the answer is false.
bool QNGetPathDirectory(cIQNString* path, cIQNString* out) {
    cQNString drive;
    cQNString directory;
    QNSplitPath(cQNString(path), &drive, &directory, nullptr, nullptr);
    std::string result = drive.Text() + directory.Text();
    if (out) {
        out->Assign(result.c_str(), static_cast<u32>(result.size()));
    }
    return !result.empty();
}

bool QNGetPathRoot(cIQNString* path, cIQNString* out) {
    cQNString drive;
    QNSplitPath(cQNString(path), &drive, nullptr, nullptr, nullptr);
    if (drive.IsEmpty()) {
        return false;
    }
    drive.Append("\\");
    if (out) {
        out->AssignFrom(&drive);
    }
    return true;
}

bool QNGetVolumeLabel(cIQNString* path, cIQNString* out) {
    cQNString root;
    if (!QNGetPathRoot(path, &root)) {
        return false;
    }
    std::string label;
    if (!plat::GetVolumeInformation(root.Text(), &label)) {
        return false;
    }
    if (out) {
        out->Assign(label.c_str(), static_cast<u32>(label.size()));
    }
    return true;
}

// A count of 0 is skipped because memcpy must not be given null pointers even then. The two ranges
// must not overlap.
void QNMemCopy(void* destination, const void* source, u32 count) {
    if (count > 0) {
        std::memcpy(destination, source, count);
    }
}

void QNMemSet(void* destination, u8 value, u32 count) {
    if (count > 0) {
        std::memset(destination, value, count);
    }
}

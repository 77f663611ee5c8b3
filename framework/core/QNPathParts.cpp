/*
 * Splits a path into drive, directory, name and extension and joins them again. cQNPathParts holds
 * both forms and converts only on demand: asking for a part splits a path not yet split, and
 * asking for the path joins parts that may have changed. Two flags tell which form is current.
 */
#include "QNPathParts.h"

#include "platform/PlatFind.h"
#include "platform/PlatPaths.h"

namespace {

// A null out skips a part the caller doesn't want.
void Store(cQNString* out, const std::string& text, size_t begin, size_t end) {
    if (out) {
        *out = cQNString(text.substr(begin, end - begin));
    }
}

} // namespace

// The outputs must not be the path itself, whose text is read between the stores. A path
// "C:\a\map.tar.gz" gives "C:", "\a\", "map.tar" and ".gz".
void QNSplitPath(const cQNString& path, cQNString* drive, cQNString* directory, cQNString* name,
                 cQNString* extension) {
    const std::string& text = path.Text();
    size_t start = 0;
    if (text.size() >= 2 && text[1] == ':') {
        start = 2;
    }
    Store(drive, text, 0, start);
    // On character boundaries: the last byte of a double-byte character may be a backslash.
    const size_t last = plat::FindLastSeparator(text);
    // Without a separator the file begins after the drive: "C:a.txt" has an empty directory and
    // the name "a".
    const size_t file = last != std::string::npos && last >= start ? last + 1 : start;
    Store(directory, text, start, file);
    size_t dot = text.find_last_of('.');
    // A dot inside the directory is no extension: "C:\a.b\c" has the name "c" and none.
    if (dot == std::string::npos || dot < file) {
        dot = text.size();
    }
    Store(name, text, file, dot);
    Store(extension, text, dot, text.size());
}

cQNString QNMakePath(const cQNString& drive, const cQNString& directory, const cQNString& name,
                     const cQNString& extension) {
    std::string out;
    if (!drive.IsEmpty()) {
        // Only the first character counts, so "C" and "C:" both give "C:".
        out += drive.Text()[0];
        out += ':';
    }
    if (!directory.IsEmpty()) {
        out += directory.Text();
        // Directory "data" and name "map" become "data\map"; a separator already at the end is not
        // doubled.
        if (plat::FindLastSeparator(out) != out.size() - 1) {
            out += '\\';
        }
    }
    out += name.Text();
    if (!extension.IsEmpty()) {
        if (extension.Text()[0] != '.') {
            out += '.';
        }
        out += extension.Text();
    }
    return cQNString(out);
}

cQNPathParts::cQNPathParts(const cQNString& path) : m_path(path) {}

void cQNPathParts::Split() {
    QNSplitPath(m_path, &m_drive, &m_directory, &m_name, &m_extension);
    m_partsCurrent = true;
}

void cQNPathParts::Join() {
    m_path = QNMakePath(m_drive, m_directory, m_name, m_extension);
    m_pathCurrent = true;
}

cQNString& cQNPathParts::GetPath() {
    if (!m_pathCurrent) {
        Join();
    }
    return m_path;
}

// The caller may write through the reference, so the path counts as outdated at once. After a
// GetPath, fetch the reference anew before changing it, or the change goes unnoticed.
cQNString& cQNPathParts::Drive() {
    if (!m_partsCurrent) {
        Split();
    }
    m_pathCurrent = false;
    return m_drive;
}

cQNString& cQNPathParts::Directory() {
    if (!m_partsCurrent) {
        Split();
    }
    m_pathCurrent = false;
    return m_directory;
}

cQNString& cQNPathParts::Name() {
    if (!m_partsCurrent) {
        Split();
    }
    m_pathCurrent = false;
    return m_name;
}

cQNString& cQNPathParts::Extension() {
    if (!m_partsCurrent) {
        Split();
    }
    m_pathCurrent = false;
    return m_extension;
}

// Read-only, so the joined path stays current.
const cQNString& cQNPathParts::GetName() {
    if (!m_partsCurrent) {
        Split();
    }
    return m_name;
}

const cQNString& cQNPathParts::GetExtension() {
    if (!m_partsCurrent) {
        Split();
    }
    return m_extension;
}

bool cQNPathParts::Exists() {
    // A copy, so the pattern added below stays out of m_path.
    cQNString search(GetPath());
    // A path ending in its directory names no file to look for, so any entry inside counts:
    // "C:\a\" is searched as "C:\a\*.*".
    if (GetName().IsEmpty() && GetExtension().IsEmpty()) {
        search.Append("*.*");
    }
    plat::FindData data;
    plat::FindHandle find = plat::FindFirstFile(search.Text(), &data, plat::FindInfo::kBasic);
    if (find == plat::kInvalidFindHandle) {
        return false;
    }
    plat::FindClose(find);
    return true;
}

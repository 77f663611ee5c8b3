// A path taken apart into drive, directory, name and extension, and put together again.
#pragma once

#include "QNString.h"

// The one splitter of the framework: drive is "C:" (letter and colon) when the path has
// one, directory runs to its last separator ('\' or '/') inclusive, extension is the text
// from the file name's last '.' (with the dot), name is what lies between. Any out may
// be null.
void QNSplitPath(const cQNString& path, cQNString* drive, cQNString* directory, cQNString* name,
                 cQNString* extension);

// The one joiner: the drive's letter with a colon, the directory with a closing '\' when
// it has no closing separator, the name, and the extension with a leading '.' when it
// has none. Empty parts are left out.
cQNString QNMakePath(const cQNString& drive, const cQNString& directory, const cQNString& name,
                     const cQNString& extension);

class cQNPathParts {
public:
    explicit cQNPathParts(const cQNString& path);

    // The whole path; joined from the parts first when one of them may have changed.
    cQNString& GetPath();

    // The parts for reading or changing: split first when needed; the path is joined
    // again at the next GetPath.
    cQNString& Drive();
    cQNString& Directory();
    cQNString& Name();
    cQNString& Extension();

    // Read-only parts: the path stays current.
    const cQNString& GetName();
    const cQNString& GetExtension();

    // Whether anything on disk answers the path ("*.*" is appended to a path without
    // name and extension, so a folder with anything in it exists).
    bool Exists();

private:
    void Split();
    void Join();

    cQNString m_path;
    bool m_pathCurrent = true;
    cQNString m_drive;
    cQNString m_directory;
    cQNString m_name;
    cQNString m_extension;
    bool m_partsCurrent = false;
};

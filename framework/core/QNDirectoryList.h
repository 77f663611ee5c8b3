// Folder listings: the entries of a scan, fresh name lists, every file below a folder,
// and the machine's drives.
#pragma once

#include "QNString.h"

#include <vector>

class cQNDirectoryList;

enum : u32 {
    kQNEntryFolder = 4,
    kQNEntryFile = 8,
};

// ListNames flags.
enum : u32 {
    kQNListDot = 1,
    kQNListDotDot = 2,
    kQNListFolders = 4,
    kQNListFiles = 8,
};

// Drive kinds of ListDrives.
enum : u32 {
    kQNDriveOther = 0,
    kQNDriveFixed = 1,
    kQNDriveRemovable = 2,
    kQNDriveCdrom = 3,
    kQNDriveRamdisk = 4,
    kQNDriveRemote = 5,
};

class cQNDirectoryEntry {
public:
    cQNDirectoryEntry(cQNDirectoryList* list, const cQNString& name, u32 kind);

    cQNDirectoryList* GetList() const { return m_list; }
    const cQNString& GetName() const { return m_name; }
    u32 GetKind() const { return m_kind; }

    // The text after the last '.', and its length; empty and 0 without a '.'.
    u32 GetExtension(cQNString& out) const;
    // The text before the last '.', and its length; the whole name when it has no '.' or
    // its only '.' is its first character.
    u32 GetBaseName(cQNString& out) const;

private:
    cQNDirectoryList* m_list;
    cQNString m_name;
    u32 m_kind;
};

class cQNDirectoryList {
public:
    explicit cQNDirectoryList(const cQNString& path = cQNString(), bool scanNow = false,
                              bool includeDotDot = false, bool includeDot = false);
    cQNDirectoryList(const cQNDirectoryList&) = delete;
    cQNDirectoryList& operator=(const cQNDirectoryList&) = delete;

    bool Scan();
    bool SetPath(const cQNString& path, bool rescan);
    bool SetPattern(const cQNString& pattern, bool rescan);
    const cQNDirectoryEntry* GetEntry(u32 index) const;
    u32 GetEntryCount() const { return m_entryCount; }
    bool HasEntry(const cQNString& name) const;
    const cQNString& GetPath() const { return m_path; }
    const cQNString& GetPattern() const { return m_pattern; }

    // A fresh listing appended to out; the entries of the last scan stay.
    bool ListNames(std::vector<cQNString>& out, u32 flags);
    bool ListFiles(std::vector<cQNString>& out);
    bool ListDirectories(std::vector<cQNString>& out, u32 dots);

    // Appends the full path of every file below the folder, depth first; links to
    // folders are not followed, so every real file appears once.
    bool CollectFiles(const cQNString& folder, std::vector<cQNString>& out, bool includeTop);

    // Drive roots with a lower-case letter ("c:\") and their kinds.
    static bool ListDrives(std::vector<cQNString>& names, std::vector<u32>& kinds);
    // True when the folder (with its closing separator) lists anything.
    static bool Exists(const cQNString& folder);
    // Ascending by byte value.
    static void SortNames(std::vector<cQNString>& names);

private:
    std::vector<cQNDirectoryEntry> m_entries;
    u32 m_entryCount = 0;
    cQNString m_path;
    cQNString m_pattern;
    bool m_includeDotDot;
    bool m_includeDot;
};

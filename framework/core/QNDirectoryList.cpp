/*
 * Lists folders by a path and a pattern, either into entries that the object keeps (Scan) or into
 * name vectors given by the caller (ListNames and its two short forms). CollectFiles builds on the
 * latter to walk a whole tree, moving the list's own path from folder to folder as it goes. Its
 * depth and the folders it is inside are kept for the whole process, so only one walk may run at a
 * time. The drive listing, the folder test and the sort need no list object.
 */
#include "QNDirectoryList.h"

#include "platform/PlatDrives.h"
#include "platform/PlatFiles.h"
#include "platform/PlatFind.h"
#include "platform/PlatPaths.h"

#include <algorithm>

namespace {

// Default pattern, and also the exact text that the added "." and ".." entries depend on: a list
// with any other pattern does not get them.
const char kAllFiles[] = "*.*";

// Depth of the running CollectFiles, for the whole process, and the folders it is in.
u32 g_collectDepth = 0;
// Used as a stack: a folder is pushed when the walk enters it and popped when it leaves, so it
// holds the ancestors of the current folder and not every folder seen.
std::vector<plat::FileIdentity> g_collectFolders;

// "c:\data" becomes "c:\data\", and a path that ends in a separator stays as it is. An empty path
// stays empty, which also keeps size() - 1 from wrapping around.
cQNString WithClosingSeparator(const cQNString& path) {
    cQNString out(path);
    // The last byte of a double-byte character may be a backslash.
    if (!out.IsEmpty() && plat::FindLastSeparator(out.Text()) != out.Text().size() - 1) {
        out.Append("\\");
    }
    return out;
}

bool IsFolder(const plat::FindData& data) {
    return (data.attributes & plat::kFileAttributeDirectory) != 0;
}

} // namespace

// The entry points back to its list without owning it. The list cannot be copied, so the pointer
// cannot end up naming another list than the one that holds the entry.
cQNDirectoryEntry::cQNDirectoryEntry(cQNDirectoryList* list, const cQNString& name, u32 kind)
    : m_list(list), m_name(name), m_kind(kind) {}

// "a.tar.gz" gives "gz" and 2. A name that ends in a dot gives an empty text and 0, the same as a
// name without one.
u32 cQNDirectoryEntry::GetExtension(cQNString& out) const {
    size_t dot = m_name.Text().find_last_of('.');
    out = dot == std::string::npos ? cQNString() : cQNString(m_name.Text().substr(dot + 1));
    return out.Size();
}

// "a.tar.gz" gives "a.tar" and 5. ".profile" is returned whole, although GetExtension answers
// "profile" for it.
u32 cQNDirectoryEntry::GetBaseName(cQNString& out) const {
    const std::string& name = m_name.Text();
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (dot == 0 && name.find('.', 1) == std::string::npos)) {
        out = m_name;
    } else {
        out = cQNString(name.substr(0, dot));
    }
    return out.Size();
}

// The result of a scan started here is not reported; after a failure the entry count is 0.
cQNDirectoryList::cQNDirectoryList(const cQNString& path, bool scanNow, bool includeDotDot,
                                   bool includeDot)
    : m_path(WithClosingSeparator(path)), m_pattern(kAllFiles), m_includeDotDot(includeDotDot),
      m_includeDot(includeDot) {
    if (scanNow) {
        Scan();
    }
}

// Drops the old entries before searching, so a failed scan leaves an empty list and not the former
// one. Entries keep the order in which the system returns them.
bool cQNDirectoryList::Scan() {
    const std::string search = m_path.Text() + m_pattern.Text();
    m_entries.clear();
    m_entryCount = 0;
    plat::FindData data;
    plat::FindHandle find = plat::FindFirstFile(search, &data, plat::FindInfo::kBasic);
    if (find == plat::kInvalidFindHandle) {
        return false;
    }
    bool sawDotDot = false;
    bool sawDot = false;
    do {
        if (IsFolder(data)) {
            if (data.name == ".") {
                sawDot = true;
                if (!m_includeDot) {
                    // In a do-while loop, continue goes to the condition, so the search still
                    // moves on to the next entry.
                    continue;
                }
            } else if (data.name == "..") {
                sawDotDot = true;
                if (!m_includeDotDot) {
                    continue;
                }
            }
            m_entries.emplace_back(this, cQNString(data.name), kQNEntryFolder);
        } else {
            m_entries.emplace_back(this, cQNString(data.name), kQNEntryFile);
        }
    } while (plat::FindNextFile(find, &data));
    plat::FindClose(find);
    // A drive's root has no "." and ".." of its own: give it the first entries of any
    // other folder.
    const bool allFiles = m_pattern.Text() == kAllFiles;
    // ".." is put in front first and "." after it, so the list begins with "." and then "..".
    if (m_includeDotDot && allFiles && !sawDotDot && !HasEntry(cQNString(".."))) {
        m_entries.insert(m_entries.begin(),
                         cQNDirectoryEntry(this, cQNString(".."), kQNEntryFolder));
    }
    if (m_includeDot && allFiles && !sawDot && !HasEntry(cQNString("."))) {
        m_entries.insert(m_entries.begin(),
                         cQNDirectoryEntry(this, cQNString("."), kQNEntryFolder));
    }
    // GetEntry checks its index against this count, so it must be brought up to date after the
    // last insertion.
    m_entryCount = static_cast<u32>(m_entries.size());
    return true;
}

// Answers true even if the rescan fails. Without a rescan the entries remain those of the former
// path.
bool cQNDirectoryList::SetPath(const cQNString& path, bool rescan) {
    m_path = WithClosingSeparator(path);
    if (rescan) {
        Scan();
    }
    return true;
}

// An empty pattern means all files. With a rescan the answer is that of Scan, otherwise true.
bool cQNDirectoryList::SetPattern(const cQNString& pattern, bool rescan) {
    m_pattern = pattern.IsEmpty() ? cQNString(kAllFiles) : pattern;
    return rescan ? Scan() : true;
}

// The pointer leads into the entry vector and is no longer valid after the next scan.
const cQNDirectoryEntry* cQNDirectoryList::GetEntry(u32 index) const {
    return index < m_entryCount ? &m_entries[index] : nullptr;
}

// Compares byte for byte, so case matters. It goes through the vector itself because Scan calls it
// before the count is set.
bool cQNDirectoryList::HasEntry(const cQNString& name) const {
    for (const cQNDirectoryEntry& entry : m_entries) {
        if (entry.GetName().Text() == name.Text()) {
            return true;
        }
    }
    return false;
}

// Runs its own search with the current path and pattern, and leaves the stored entries alone.
// False means that the search could not start; out is then unchanged.
bool cQNDirectoryList::ListNames(std::vector<cQNString>& out, u32 flags) {
    const std::string search = m_path.Text() + m_pattern.Text();
    plat::FindData data;
    plat::FindHandle find = plat::FindFirstFile(search, &data, plat::FindInfo::kBasic);
    if (find == plat::kInvalidFindHandle) {
        return false;
    }
    bool sawDot = false;
    bool sawDotDot = false;
    do {
        if (IsFolder(data)) {
            if (!(flags & kQNListFolders)) {
                continue;
            }
            if (data.name == ".") {
                if ((flags & kQNListDot) && !sawDot) {
                    out.emplace_back(data.name);
                }
                sawDot = true;
            } else if (data.name == "..") {
                if ((flags & kQNListDotDot) && !sawDotDot) {
                    out.emplace_back(data.name);
                }
                sawDotDot = true;
            } else {
                out.emplace_back(data.name);
            }
        } else if (flags & kQNListFiles) {
            out.emplace_back(data.name);
        }
    } while (plat::FindNextFile(find, &data));
    plat::FindClose(find);
    const bool allFiles = m_pattern.Text() == kAllFiles;
    if ((flags & kQNListDotDot) && !sawDotDot && allFiles) {
        out.insert(out.begin(), cQNString(".."));
    }
    if ((flags & kQNListDot) && !sawDot && allFiles) {
        out.insert(out.begin(), cQNString("."));
    }
    return true;
}

bool cQNDirectoryList::ListFiles(std::vector<cQNString>& out) {
    return ListNames(out, kQNListFiles);
}

// The mask lets only the two dot flags through, so a stray kQNListFiles cannot add files: 8
// becomes 4, and 2 becomes 6.
bool cQNDirectoryList::ListDirectories(std::vector<cQNString>& out, u32 dots) {
    return ListNames(out, (dots & (kQNListDot | kQNListDotDot)) | kQNListFolders);
}

// Calls itself for each subfolder, with this same list. Afterwards the list's path and entries are
// those of the last folder entered, while the pattern is as before. The answer is true in every
// case, so an unreadable folder shows only by the files it does not add.
bool cQNDirectoryList::CollectFiles(const cQNString& folder, std::vector<cQNString>& out,
                                    bool includeTop) {
    ++g_collectDepth;
    SetPath(folder, true);
    // A copy, because the calls for subfolders change m_path while this level still builds paths
    // from it.
    const cQNString here(m_path);
    // A folder that is one the walk is already in would be walked without end.
    plat::FileIdentity identity;
    // A folder whose identity cannot be read is walked without this check and is not put on the
    // stack.
    const bool known = plat::GetFileIdentity(here.Text(), &identity);
    if (known && std::find(g_collectFolders.begin(), g_collectFolders.end(), identity) !=
                     g_collectFolders.end()) {
        // This level has not pushed anything yet, so only the depth has to be taken back.
        --g_collectDepth;
        return true;
    }
    if (known) {
        g_collectFolders.push_back(identity);
    }
    // The depth is 1 in the starting folder, so without includeTop its own files are left out and
    // those of all deeper folders are kept.
    if (includeTop || g_collectDepth > 1) {
        std::vector<cQNString> files;
        ListFiles(files);
        for (const cQNString& name : files) {
            out.emplace_back(here.Text() + name.Text());
        }
    }
    // The pattern is meant for files. With "setup.exe" in force, a subfolder named "bin" would not
    // be listed and never walked, so all names are allowed for this one listing. The pattern is
    // restored before the calls below, which need it for their files.
    const cQNString pattern(m_pattern);
    m_pattern = cQNString(kAllFiles);
    std::vector<cQNString> folders;
    // No dot flags: following "." or ".." would lead back into the folder itself or its parent.
    ListDirectories(folders, 0);
    m_pattern = pattern;
    for (const cQNString& name : folders) {
        const std::string child = here.Text() + name.Text();
        // A link may lead back up the tree: only real folders are walked.
        const u32 attributes = plat::GetFileAttributes(child);
        if (attributes == plat::kInvalidFileAttributes ||
            (attributes & plat::kFileAttributeReparsePoint)) {
            continue;
        }
        CollectFiles(cQNString(child + "\\"), out, includeTop);
    }
    // Mirrors the push above, so the stack again ends with the parent when this level returns.
    if (known) {
        g_collectFolders.pop_back();
    }
    --g_collectDepth;
    return true;
}

// Fills two parallel vectors, where kinds[i] belongs to names[i]. Both are emptied first and stay
// empty when no drive is reported, which gives false.
bool cQNDirectoryList::ListDrives(std::vector<cQNString>& names, std::vector<u32>& kinds) {
    names.clear();
    kinds.clear();
    const std::vector<std::string> roots = plat::GetLogicalDriveStrings();
    if (roots.empty()) {
        return false;
    }
    for (std::string root : roots) {
        const u32 type = plat::GetDriveType(root);
        if (!root.empty() && static_cast<unsigned char>(root[0]) < 'a') {
            root[0] = static_cast<char>(root[0] + 32);
        }
        names.emplace_back(root);
        switch (type) {
        case plat::kDriveFixed:
            kinds.push_back(kQNDriveFixed);
            break;
        case plat::kDriveRemovable:
            kinds.push_back(kQNDriveRemovable);
            break;
        case plat::kDriveCdrom:
            kinds.push_back(kQNDriveCdrom);
            break;
        case plat::kDriveRamdisk:
            kinds.push_back(kQNDriveRamdisk);
            break;
        case plat::kDriveRemote:
            kinds.push_back(kQNDriveRemote);
            break;
        // Unknown types still add a kind, or the two vectors would get out of step.
        default:
            kinds.push_back(kQNDriveOther);
            break;
        }
    }
    return true;
}

// An empty ordinary folder still lists "." and "..", so it counts as existing; the root of an
// empty drive has neither and gives false.
bool cQNDirectoryList::Exists(const cQNString& folder) {
    plat::FindData data;
    plat::FindHandle find =
        plat::FindFirstFile(folder.Text() + kAllFiles, &data, plat::FindInfo::kBasic);
    if (find == plat::kInvalidFindHandle) {
        return false;
    }
    plat::FindClose(find);
    return true;
}

// Capitals sort before small letters: "Zoo" (90) comes before "abc" (97).
void cQNDirectoryList::SortNames(std::vector<cQNString>& names) {
    std::sort(names.begin(), names.end(),
              [](const cQNString& a, const cQNString& b) { return a.Text() < b.Text(); });
}

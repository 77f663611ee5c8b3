/*
 * Answers where the running program, its data and its plug-ins lie, and searches the drives for a
 * medium that carries the program. Results are worked out on first request and kept behind flags:
 * the module path comes first, then the folders read from the settings file beside the program,
 * then the medium. FindMedium makes each suitable drive the current candidate and lets
 * CheckMediumDrive accept or reject it. When no drive passes, the program's own folders stand in,
 * so the medium getters still have an answer. The setters choose how a medium is recognised, so
 * they belong before the first medium getter or must be followed by a new FindMedium.
 */
#include "QNDirectoriesW95.h"

#include "QNApp.h"
#include "QNDirectoryList.h"
#include "QNFile.h"
#include "QNFramework.h"
#include "QNIniFile.h"
#include "QNPathParts.h"

#include "platform/PlatDrives.h"
#include "platform/PlatSystem.h"

namespace {

// Changes only the letters A to Z, whatever the locale; every other byte, including those of
// double-byte characters above 127, passes through.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Used for volume labels, which may come back in another case than the one set. The size test
// first keeps b[i] within bounds.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Null when there is no framework or no application yet; CheckMediumDrive treats that like an
// empty name and rejects the drive.
const char* ApplicationName() {
    cIQNFramework* framework = QNFramework();
    cIQNApp* app = framework ? framework->GetApp() : nullptr;
    return app ? app->GetName() : nullptr;
}

} // namespace

cQNDirectoriesW95::cQNDirectoriesW95() : cQNSystemService(kPriorityDirectories) {}

cQNDirectoriesW95::~cQNDirectoriesW95() = default;

// The cast picks the cIQNDirectories part of the object, which with two base classes may lie at
// another address than the service part. A successful answer carries a reference that the caller
// must release.
bool cQNDirectoriesW95::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDirectories) {
        *out = static_cast<cIQNDirectories*>(this);
        AddRef();
        return true;
    }
    return cQNSystemService::QueryInterface(iid, out);
}

u32 cQNDirectoriesW95::AddRef() {
    return cQNSystemService::AddRef();
}

u32 cQNDirectoriesW95::Release() {
    return ReleaseNoDelete();
}

cQNString cQNDirectoriesW95::FolderOf(const cQNString& path) {
    cQNString drive;
    cQNString directory;
    QNSplitPath(path, &drive, &directory, nullptr, nullptr);
    return cQNString(drive.Text() + directory.Text());
}

// Splits the module path once; later calls return at the flag. Everything that reads the program
// fields must call this first.
void cQNDirectoriesW95::ComputeProgramPath() {
    if (m_programPathKnown) {
        return;
    }
    cQNString drive;
    cQNString directory;
    QNSplitPath(cQNString(plat::GetModuleFileName()), &drive, &directory, &m_programName,
                &m_programExtension);
    // A path without a drive leaves the program drive empty.
    m_programDrive = drive;
    // The drive gets a closing separator so that a file name can be joined to it directly: "c:"
    // becomes "c:\".
    if (!m_programDrive.IsEmpty() && m_programDrive.Text().back() != '\\') {
        m_programDrive.Append("\\");
    }
    // Built from the local drive, not from m_programDrive, whose added separator would double the
    // one that begins the directory: "c:" and "\app\" give "c:\app\".
    m_programDirectory = cQNString(drive.Text() + directory.Text());
    m_programPathKnown = true;
}

const char* cQNDirectoriesW95::GetProgramDrive() {
    ComputeProgramPath();
    return m_programDrive.c_str();
}

const char* cQNDirectoriesW95::GetProgramDirectory() {
    ComputeProgramPath();
    return m_programDirectory.c_str();
}

const char* cQNDirectoriesW95::GetProgramName() {
    ComputeProgramPath();
    return m_programName.c_str();
}

const char* cQNDirectoriesW95::GetProgramExtension() {
    ComputeProgramPath();
    return m_programExtension.c_str();
}

// The settings file has the program's name and lies in its folder, so the program path has to be
// known before the file name is put together. The value is used as written; no separator is added
// here.
void cQNDirectoriesW95::ReadDirectory(const char* key, cQNString* out) {
    ComputeProgramPath();
    cQNIniFile settings(cQNString(m_programDirectory.Text() + m_programName.Text() + ".ini"));
    settings.ReadString(cQNString("Directories"), cQNString(key), *out);
    if (out->IsEmpty()) {
        *out = m_programDirectory;
    }
}

const char* cQNDirectoriesW95::GetDataDirectory() {
    if (!m_dataDirectoryKnown) {
        ReadDirectory("Data", &m_dataDirectory);
        m_dataDirectoryKnown = true;
    }
    return m_dataDirectory.c_str();
}

const char* cQNDirectoriesW95::GetPluginDirectory() {
    if (!m_pluginDirectoryKnown) {
        ReadDirectory("PlugIn", &m_pluginDirectory);
        m_pluginDirectoryKnown = true;
    }
    return m_pluginDirectory.c_str();
}

// The flag is set after a failed search too, so a missing medium does not cause a new drive scan
// on each call. The pointer refers to a member that a later FindMedium assigns again, so it should
// not be kept across one.
const char* cQNDirectoriesW95::GetMediumDrive() {
    if (!m_mediumSearched) {
        FindMedium();
    }
    return m_mediumDrive.c_str();
}

const char* cQNDirectoriesW95::GetMediumAppDirectory() {
    if (!m_mediumSearched) {
        GetMediumDrive();
    }
    return m_mediumAppDirectory.c_str();
}

const char* cQNDirectoriesW95::GetMediumDataDirectory() {
    if (!m_mediumSearched) {
        GetMediumDrive();
    }
    return m_mediumDataDirectory.c_str();
}

const char* cQNDirectoriesW95::GetMediumPluginDirectory() {
    if (!m_mediumSearched) {
        GetMediumDrive();
    }
    return m_mediumPluginDirectory.c_str();
}

// Searches anew on every call, whatever the flag says. False means that the four medium values are
// the program's own, not that they are empty.
bool cQNDirectoriesW95::FindMedium() {
    // The search and its fallback need the program's own folders, also when it is called
    // before any getter.
    ComputeProgramPath();
    GetDataDirectory();
    GetPluginDirectory();
    bool found = false;
    for (std::string root : plat::GetLogicalDriveStrings()) {
        if (root.empty()) {
            continue;
        }
        // Capital letters have lower byte values than 'a', and adding 0x20 turns 'C' (0x43) into
        // 'c' (0x63). This must precede the test below, which compares with a lower-case 'c'.
        if (static_cast<unsigned char>(root[0]) < 'a') {
            root[0] = static_cast<char>(root[0] + 0x20);
        }
        const u32 type = plat::GetDriveType(root);
        // A CD-ROM drive counts under any letter, a removable one only from c: on, which leaves
        // out a: and b:, the usual floppy letters.
        const bool qualifies =
            type == plat::kDriveCdrom || (type == plat::kDriveRemovable && root[0] >= 'c');
        if (!qualifies) {
            continue;
        }
        // CheckMediumDrive takes its candidate from this member, so it is set before the check. A
        // rejected candidate stays in it until the next one or the fallback replaces it.
        m_mediumDrive = cQNString(root);
        if (CheckMediumDrive()) {
            found = true;
            break;
        }
    }
    if (!found) {
        m_mediumDrive = m_programDrive;
        m_mediumAppDirectory = m_programDirectory;
        m_mediumDataDirectory = m_dataDirectory;
        m_mediumPluginDirectory = m_pluginDirectory;
    }
    m_mediumSearched = true;
    return found;
}

// Tests the candidate in m_mediumDrive by one of three ways: the settings file on the medium, a
// search for the program's file, or the volume label and marker file. The settings file goes first
// and, when switched on, leaves the label and marker unused.
bool cQNDirectoriesW95::CheckMediumDrive() {
    if (m_mediumDrive.IsEmpty()) {
        return false;
    }
    if (m_useIniFile) {
        cQNString iniPath(m_mediumDrive.Text() + "Orvek.ini");
        if (!QNFileExists(&iniPath)) {
            return false;
        }
        const char* name = ApplicationName();
        if (!name || !*name) {
            return false;
        }
        cQNIniFile settings(iniPath);
        const cQNString section(name);
        const char* keys[] = {"App", "Data", "PlugIn"};
        cQNString* targets[] = {&m_mediumAppDirectory, &m_mediumDataDirectory,
                                &m_mediumPluginDirectory};
        for (int i = 0; i < 3; ++i) {
            cQNString value;
            // Values are joined to the drive root, so they have to be relative to it: "d:\" and
            // "setup\" give "d:\setup\".
            if (settings.ReadString(section, cQNString(keys[i]), value)) {
                *targets[i] = cQNString(m_mediumDrive.Text() + value.Text());
            }
        }
        return true;
    }
    // With neither mark set, the medium is the drive that holds a file with the running program's
    // name and extension. This walks the whole drive.
    if (m_mediumVolumeName.IsEmpty() && m_mediumMarkerFile.IsEmpty()) {
        cQNDirectoryList list;
        // No rescan here, because the list has no path yet; CollectFiles sets it. Name and
        // extension are joined without a dot, so the extension must bring its own.
        list.SetPattern(cQNString(m_programName.Text() + m_programExtension.Text()), false);
        std::vector<cQNString> found;
        list.CollectFiles(m_mediumDrive, found, true);
        if (found.empty()) {
            return false;
        }
        // A folder's files are collected before those of its subfolders, so a copy in the root
        // wins over deeper ones. Only the application folder comes from the medium; data and
        // plug-ins stay where the program has them.
        m_mediumAppDirectory = FolderOf(found.front());
        m_mediumDataDirectory = cQNString(GetDataDirectory());
        m_mediumPluginDirectory = cQNString(GetPluginDirectory());
        return true;
    }
    // When both a label and a marker are set, both must match.
    if (!m_mediumVolumeName.IsEmpty()) {
        cQNString label;
        if (!QNGetVolumeLabel(&m_mediumDrive, &label) ||
            !EqualsNoCase(label.Text(), m_mediumVolumeName.Text())) {
            return false;
        }
    }
    if (!m_mediumMarkerFile.IsEmpty()) {
        cQNString marker(m_mediumDrive.Text() + m_mediumMarkerFile.Text());
        if (!QNFileExists(&marker)) {
            return false;
        }
        // All three folders are the marker's own: marker "app\disc.id" on "d:\" gives "d:\app\".
        const cQNString folder = FolderOf(marker);
        m_mediumAppDirectory = folder;
        m_mediumDataDirectory = folder;
        m_mediumPluginDirectory = folder;
    }
    return true;
}

// Like the two setters below, this starts no search and leaves an earlier result in place until
// FindMedium runs again.
void cQNDirectoriesW95::SetUseIniFile(bool use) {
    m_useIniFile = use;
}

void cQNDirectoriesW95::SetMediumVolumeName(const cIQNString& name) {
    m_mediumVolumeName = cQNString(const_cast<cIQNString*>(&name));
}

void cQNDirectoriesW95::SetMediumMarkerFile(const cIQNString& path) {
    m_mediumMarkerFile = cQNString(const_cast<cIQNString*>(&path));
}

// Nothing to prepare, since each path is worked out when a getter first needs it.
bool cQNDirectoriesW95::Init() {
    return true;
}

bool cQNDirectoriesW95::Tick(u32) {
    return true;
}

void cQNDirectoriesW95::Install() {}

bool cQNDirectoriesW95::Shutdown() {
    return true;
}

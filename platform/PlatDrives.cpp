/*
 * Keeps the table of drive letters behind one mutex and answers questions about drive roots from
 * it. The table starts with C: alone. The root queries parse their text first and then ask
 * FindDrive, which takes the lock and copies the entry out, so no caller holds a reference into
 * the table.
 */
#include "PlatDrives.h"

#include "PlatLibrary.h"
#include "PlatPaths.h"

#include <map>
#include <mutex>

namespace plat {

namespace {

// Plain ASCII arithmetic, so the result does not depend on the locale. The table's keys are upper
// case, so FindDrive, the add and the removal pass letters through here first.
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::mutex g_drivesLock;

// Call it with g_drivesLock held: the reference reaches the shared map itself.
std::map<char, DriveInfo>& Drives() {
    static auto* drives =
        new std::map<char, DriveInfo>{{'C', DriveInfo{'C', kDriveFixed, "", "/"}}};
    static const DeleteWithLibrary<std::map<char, DriveInfo>> cleanup{drives};
    return *drives;
}

// "E:", "E:\" and "E:/" name the root of E:; anything else names no drive root.
bool RootLetter(const std::string& root, char* letter) {
    if (root.size() < 2 || root.size() > 3 || !IsLetter(root[0]) || root[1] != ':') {
        return false;
    }
    if (root.size() == 3 && root[2] != '\\' && root[2] != '/') {
        return false;
    }
    *letter = Upper(root[0]);
    return true;
}

} // namespace

std::vector<std::string> GetLogicalDriveStrings() {
    std::lock_guard<std::mutex> lock(g_drivesLock);
    std::vector<std::string> roots;
    for (const auto& [letter, drive] : Drives()) {
        roots.push_back(std::string(1, letter) + ":\\");
    }
    return roots;
}

u32 GetDriveType(const std::string& root) {
    char letter = 0;
    DriveInfo drive;
    // FindDrive locks g_drivesLock itself and the mutex is not recursive, so this function must
    // not hold it here.
    if (!RootLetter(root, &letter) || !FindDrive(letter, &drive)) {
        return kDriveNoRootDir;
    }
    return drive.type;
}

bool GetVolumeInformation(const std::string& root, std::string* label) {
    char letter = 0;
    DriveInfo drive;
    if (!RootLetter(root, &letter) || !FindDrive(letter, &drive)) {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    if (label) {
        *label = drive.label;
    }
    return true;
}

bool FindDrive(char letter, DriveInfo* out) {
    std::lock_guard<std::mutex> lock(g_drivesLock);
    auto it = Drives().find(Upper(letter));
    if (it == Drives().end()) {
        return false;
    }
    if (out) {
        *out = it->second;
    }
    return true;
}

void AddDriveForTesting(char letter, u32 type, const std::string& label,
                        const std::string& hostFolder) {
    std::lock_guard<std::mutex> lock(g_drivesLock);
    char upper = Upper(letter);
    // C: is refused here and in the removal, so the table is never empty.
    if (!IsLetter(upper) || upper == 'C') {
        return;
    }
    std::string folder = hostFolder;
    // Closing slashes go, but a lone "/" stays: "/tmp/cd//" is kept as "/tmp/cd".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    Drives()[upper] = DriveInfo{upper, type, label, folder};
}

void RemoveDriveForTesting(char letter) {
    std::lock_guard<std::mutex> lock(g_drivesLock);
    char upper = Upper(letter);
    if (upper != 'C') {
        Drives().erase(upper);
    }
}

} // namespace plat

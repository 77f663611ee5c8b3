// The drive table: which drive letters exist, their kinds, labels and host folders.
//
// The program sees one drive, C: on the Linux root (fixed, empty label). Tests may add
// drives on host folders, such as a CD-ROM on a temporary folder; the program never does.
#pragma once

#include "PlatTypes.h"

#include <string>
#include <vector>

namespace plat {

// Drive types with the system's numbering.
enum : u32 {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdrom = 5,
    kDriveRamdisk = 6,
};

struct DriveInfo {
    char letter = 'C'; // upper case
    u32 type = kDriveFixed;
    std::string label;      // in the code page
    std::string hostFolder; // absolute host path, "/" for C:
};

// The roots of every drive in letter order, upper case, each with its closing '\' ("C:\").
std::vector<std::string> GetLogicalDriveStrings();

// The type of the drive whose root is given ("E:\", "e:" or "E:/"); kDriveNoRootDir for
// letters the table does not hold and for texts that are not a drive root.
u32 GetDriveType(const std::string& root);

// The volume label of the drive whose root is given; false (error 3) for missing drives.
bool GetVolumeInformation(const std::string& root, std::string* label);

// Looks a letter up in the table (either case).
bool FindDrive(char letter, DriveInfo* out);

// Tests only: adds or replaces a drive, and removes one again (C: cannot be removed).
void AddDriveForTesting(char letter, u32 type, const std::string& label,
                        const std::string& hostFolder);
void RemoveDriveForTesting(char letter);

} // namespace plat

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
#pragma once

#include <string>

namespace voxtest {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; } // host path, no closing '/'

    // Creates a file (and the folders on its way) relative to the folder.
    void MakeFile(const std::string& relative, const std::string& contents = "");
    void MakeFolder(const std::string& relative);

private:
    std::string m_path;
};

} // namespace voxtest

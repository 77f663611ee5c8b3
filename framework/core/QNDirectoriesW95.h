// Where the program lives and where its data and plug-ins lie, and the search for an
// installation medium.
#pragma once

#include "QNString.h"
#include "QNSystemService.h"

enum : u32 {
    kCLSID_QNDirectories = 0x2073215D,
    kIID_IQNDirectories = 0xE0203660,
};

// The getters return pointers to text that the object holds, so callers copy what they want to
// keep and free nothing.
class cIQNDirectories : public cIQNUnknown {
public:
    virtual const char* GetProgramDrive() = 0;
    virtual const char* GetProgramDirectory() = 0;
    virtual const char* GetProgramName() = 0;
    virtual const char* GetProgramExtension() = 0;
    virtual const char* GetDataDirectory() = 0;
    virtual const char* GetPluginDirectory() = 0;
    virtual const char* GetMediumDrive() = 0;
    virtual const char* GetMediumAppDirectory() = 0;
    virtual const char* GetMediumDataDirectory() = 0;
    virtual const char* GetMediumPluginDirectory() = 0;
    // Repeats the search each time; false when the program's own folders were put in place of a
    // medium.
    virtual bool FindMedium() = 0;
    virtual void SetUseIniFile(bool use) = 0;
    virtual void SetMediumVolumeName(const cIQNString& name) = 0;
    virtual void SetMediumMarkerFile(const cIQNString& path) = 0;

protected:
    // Protected, so that nobody can delete the object through this interface; holders call
    // Release.
    ~cIQNDirectories() = default;
};

// Holds three groups of cached values, the program path, the two configured folders and the
// medium, each filled on demand. The medium search relies on the other two and fills them first.
class cQNDirectoriesW95 : public cIQNDirectories, public cQNSystemService {
public:
    cQNDirectoriesW95();
    ~cQNDirectoriesW95() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    const char* GetProgramDrive() override;
    const char* GetProgramDirectory() override;
    const char* GetProgramName() override;
    const char* GetProgramExtension() override;
    const char* GetDataDirectory() override;
    const char* GetPluginDirectory() override;
    const char* GetMediumDrive() override;
    const char* GetMediumAppDirectory() override;
    const char* GetMediumDataDirectory() override;
    const char* GetMediumPluginDirectory() override;
    bool FindMedium() override;
    void SetUseIniFile(bool use) override;
    void SetMediumVolumeName(const cIQNString& name) override;
    void SetMediumMarkerFile(const cIQNString& path) override;

    bool Init() override;
    bool Tick(u32 n) override;
    void Install() override;
    bool Shutdown() override;

    virtual void ComputeProgramPath();
    // Expects m_mediumDrive to hold a root with its closing separator, since file names are joined
    // straight to it.
    virtual bool CheckMediumDrive();

private:
    // The drive and folder of a file's path, with the closing separator.
    static cQNString FolderOf(const cQNString& path);
    // A value of the program's own settings file; the program directory when missing.
    void ReadDirectory(const char* key, cQNString* out);

    // Each flag marks its value as final for the object's life; nothing sets it back to false.
    bool m_dataDirectoryKnown = false;
    bool m_pluginDirectoryKnown = false;
    bool m_programPathKnown = false;
    // Ends with a separator unless the module path has no drive, in which case it is empty.
    cQNString m_programDrive;
    cQNString m_programDirectory;
    cQNString m_programName;
    cQNString m_programExtension;
    cQNString m_dataDirectory;
    cQNString m_pluginDirectory;
    // Set at the end of FindMedium, found or not.
    bool m_mediumSearched = false;
    // Holds the drive under test while a search runs, and the result afterwards.
    cQNString m_mediumDrive;
    cQNString m_mediumAppDirectory;
    cQNString m_mediumDataDirectory;
    cQNString m_mediumPluginDirectory;
    // Empty means that the label is not checked; the same holds for the marker file.
    cQNString m_mediumVolumeName;
    cQNString m_mediumMarkerFile;
    bool m_useIniFile = false;
};

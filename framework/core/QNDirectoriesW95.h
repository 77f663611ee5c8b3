// Where the program lives and where its data and plug-ins lie.
#pragma once

#include "QNString.h"
#include "QNSystemService.h"

enum : u32 {
    kCLSID_QNDirectories = 0x2073215D,
    kIID_IQNDirectories = 0xE0203660,
};

class cIQNDirectories : public cIQNUnknown {
public:
    virtual const char* GetProgramDrive() = 0;
    virtual const char* GetProgramDirectory() = 0;
    virtual const char* GetProgramName() = 0;
    virtual const char* GetProgramExtension() = 0;
    virtual const char* GetDataDirectory() = 0;
    virtual const char* GetPluginDirectory() = 0;

protected:
    ~cIQNDirectories() = default;
};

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

    bool Init() override;
    bool Shutdown() override;

    virtual void ComputeProgramPath();

private:
    bool m_dataDirectoryKnown = false;
    bool m_pluginDirectoryKnown = false;
    bool m_programPathKnown = false;
    cQNString m_programDrive;
    cQNString m_programDirectory;
    cQNString m_programName;
    cQNString m_programExtension;
    cQNString m_dataDirectory;
    cQNString m_pluginDirectory;
};

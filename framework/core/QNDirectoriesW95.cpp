#include "QNDirectoriesW95.h"

#include "platform/PlatSystem.h"

cQNDirectoriesW95::cQNDirectoriesW95() : cQNSystemService(kPriorityDirectories) {}

cQNDirectoriesW95::~cQNDirectoriesW95() = default;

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

void cQNDirectoriesW95::ComputeProgramPath() {
    if (m_programPathKnown) {
        return;
    }
    std::string path = plat::GetModuleFileName();
    size_t slash = path.find_last_of('\\');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = file.find_last_of('.');
    std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    std::string drive = folder.size() >= 2 && folder[1] == ':' ? folder.substr(0, 2) : "C:";
    m_programDrive = cQNString(drive + "\\");
    m_programDirectory = cQNString(folder);
    m_programName = cQNString(name);
    m_programExtension = cQNString(extension);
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

const char* cQNDirectoriesW95::GetDataDirectory() {
    if (!m_dataDirectoryKnown) {
        m_dataDirectory = cQNString(GetProgramDirectory());
        m_dataDirectoryKnown = true;
    }
    return m_dataDirectory.c_str();
}

const char* cQNDirectoriesW95::GetPluginDirectory() {
    if (!m_pluginDirectoryKnown) {
        m_pluginDirectory = cQNString(GetProgramDirectory());
        m_pluginDirectoryKnown = true;
    }
    return m_pluginDirectory.c_str();
}

bool cQNDirectoriesW95::Init() {
    return true;
}

bool cQNDirectoriesW95::Shutdown() {
    return true;
}

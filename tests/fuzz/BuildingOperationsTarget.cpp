// The application's load and its information read, on the input as a ".bld" file: a
// failed load gives no building and leaves the current path as it was.
#include "FuzzFile.h"
#include "FuzzTargets.h"

#include "editor/app/EditorApp.h"
#include "editor/model/Building.h"
#include "editor/model/BuildingFile.h"
#include "editor/model/TextureLibrary.h"
#include "framework/graphics/QNBuffer.h"
#include "platform/PlatPaths.h"
#include "tests/support/ScriptedFramework.h"

#include <cstdlib>
#include <fstream>

namespace voxfuzz {

namespace {

// The application without a main frame, on a library of its own.
class cLoadApp : public cEditorApp {
public:
    cTextureLibrary* GetTextureLibrary() override { return &m_library; }
    cConstructionView* GetConstructionView() override { return nullptr; }

private:
    cTextureLibrary m_library;
};

} // namespace

int BuildingOperationsTarget(const uint8_t* data, size_t size) {
    voxtest::ScriptedFramework();
    static const std::string host = FuzzFile("buildingops", "house.bld");
    {
        std::ofstream out(host, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string path = plat::MapToWindowsPath(host, false);
    cLoadApp app;
    cBuilding* building = nullptr;
    const bool loaded = app.LoadBuilding(path.c_str(), &building);
    if (loaded != (building != nullptr) || (loaded ? app.GetCurrentBuildingPath().Text() != path
                                                   : !app.GetCurrentBuildingPath().IsEmpty())) {
        std::abort();
    }
    if (building) {
        building->Release();
    }
    cQNBuffer* thumbnail = nullptr;
    sModelInfo info;
    const bool read = app.ReadBuildingInfo(path.c_str(), &thumbnail, info);
    if (read != (thumbnail != nullptr) ||
        (thumbnail && (thumbnail->GetWidth() != 200 || thumbnail->GetHeight() != 200))) {
        std::abort();
    }
    if (thumbnail) {
        thumbnail->Release();
    }
    return 0;
}

} // namespace voxfuzz

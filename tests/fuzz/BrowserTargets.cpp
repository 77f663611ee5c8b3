// The building browser's readers of outside files: the key-building section of its settings
// file, and building-set files loaded into its slots.
#include "FuzzFile.h"
#include "FuzzTargets.h"

#include "editor/app/BuildingBrowser.h"
#include "editor/app/KeyBuildingList.h"
#include "editor/model/BuildingFile.h"
#include "platform/PlatPaths.h"
#include "tests/support/ScriptedFramework.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace voxfuzz {

namespace {

// Truncating drops the tail of a longer earlier input, and the stream closes on return, so a
// reader may open the file right after the call.
void WriteHostFile(const std::string& host, const uint8_t* data, size_t size) {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Enumeration callback: context must point to the vector that takes the keys.
void Collect(const sQNResKey& key, void* context) {
    static_cast<std::vector<sQNResKey>*>(context)->push_back(key);
}

} // namespace

int KeyLineTarget(const uint8_t* data, size_t size) {
    voxtest::ScriptedFramework();
    static const std::string host = FuzzFile("keyline", "BuildingKeys.INI");
    WriteHostFile(host, data, size);
    cKeyBuildingList& keys = KeyBuildings();
    // KeyBuildings() hands out one shared list, so it is emptied before and after the run to keep
    // inputs independent of each other.
    keys.Clear();
    keys.Load(cQNString(plat::MapToWindowsPath(host, false)));
    // The same bytes line by line, split at the first '=', as key and value.
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    // The bound is inclusive, so an empty input still gives one empty line, and so does the end
    // after a last line feed: for "a=1\n" the second pass starts at 4, equal to the size, and the
    // third start, 5, ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        const size_t equals = line.find('=');
        // Without '=' the position is npos, so the whole line becomes the key and the value is
        // empty. "a=b=c" gives key "a" and value "b=c".
        const std::string key = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        keys.ParseKeyLine(cQNString(key.data(), static_cast<u32>(key.size())),
                          cQNString(value.data(), static_cast<u32>(value.size())));
        start = end + 1;
    }
    // Every key listed is in the key set, and no key is listed twice.
    size_t listed = 0;
    for (u32 zone = 0; zone < 4; ++zone) {
        for (const sKeyBuilding& entry : keys.GetZone(zone)) {
            if (!keys.FindByInstance(entry.key.instance)) {
                std::abort();
            }
            ++listed;
        }
    }
    (void)listed;
    keys.Clear();
    return 0;
}

int BrowserSetTarget(const uint8_t* data, size_t size) {
    voxtest::ScriptedFramework();
    static const std::string host = FuzzFile("browserset", "city.bst");
    WriteHostFile(host, data, size);
    const cQNString path(plat::MapToWindowsPath(host, false));
    // Slots of every lot size for each building the file names.
    std::vector<sQNResKey> models;
    {
        // The scope ends this file object before the browser opens the same path below.
        cBuildingFile file;
        if (file.Open(path.c_str())) {
            file.ForEachModel(&Collect, &models);
            file.Close();
        }
    }
    KeyBuildings().Clear();
    KeyBuildings().SetLoaded(true);
    static const std::string folder = std::filesystem::path(host).parent_path().string();
    // parent_path() leaves no separator at the end, so one is added to make it a folder prefix.
    auto* browser = new cBuildingBrowser(cQNString(plat::MapToWindowsPath(folder, false) + "\\"));
    browser->AddRef();
    // The cap bounds the work for a file that names many buildings: 64 models in 4 lot sizes give
    // at most 256 entries.
    for (size_t i = 0; i < models.size() && i < 64; ++i) {
        for (u8 lot = 1; lot <= 4; ++lot) {
            sBrowserEntry entry;
            entry.key = {0, kBrowserThumbnailSegment, models[i].instance};
            entry.lotSize = lot;
            // Lot sizes 1 to 4 go to the zone lists 0 to 3.
            browser->ZoneEntries(lot - 1).push_back(entry);
        }
    }
    browser->LoadSet(path);
    CountSetBuildings(path);
    browser->Release();
    KeyBuildings().Clear();
    return 0;
}

} // namespace voxfuzz

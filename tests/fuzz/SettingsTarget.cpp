/*
 * Feeds the same bytes to two parsers of settings, first as the registry's file and then as the
 * colour settings file. The registry route checks the length reported for a value, and the colour
 * route checks the renderer's lights after the read.
 */
#include "FuzzFile.h"
#include "FuzzTargets.h"

#include "editor/app/EditorColorSettings.h"
#include "editor/model/BlockRenderer.h"
#include "framework/core/QNString.h"
#include "platform/PlatPaths.h"
#include "platform/PlatRegistry.h"

#include <cstdlib>
#include <fstream>

namespace voxfuzz {

namespace {

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

int SettingsTarget(const uint8_t* data, size_t size) {
    // As the registry file.
    static const std::string registry = FuzzFile("settings", "Voxwright/registry.ini");
    // Cuts the path back to the configuration folder: /tmp/a/Voxwright/registry.ini becomes
    // /tmp/a. The variable has to be set before the registry is opened, so that the lookup lands
    // on the file written here.
    static const std::string config = registry.substr(0, registry.rfind("/Voxwright/"));
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    WriteBytes(registry, data, size);
    plat::RegistryKey key = 0;
    if (plat::RegOpenKeyEx(plat::kRegistryLocalMachine, "Software\\Orvek\\Veldspar VOX", 0,
                           plat::kRegistryQueryValue, &key) == plat::kRegistryOk) {
        u32 type = 0;
        // Only four bytes are offered, so a longer text value may be refused, but success with a
        // greater length may not happen.
        u8 value[4] = {};
        u32 length = sizeof value;
        const u32 result = plat::RegQueryValueEx(key, "Language", nullptr, &type, value, &length);
        // A number is four bytes, and nothing is copied past the buffer.
        if ((result == plat::kRegistryOk && type == plat::kRegistryTypeDword && length != 4) ||
            (result == plat::kRegistryOk && length > sizeof value)) {
            std::abort();
        }
        plat::RegCloseKey(key);
    }
    // As the colour settings.
    static const std::string settings = FuzzFile("settings", "VOXConfig.INI");
    WriteBytes(settings, data, size);
    ReadEditorColorSettings(cQNString(plat::MapToWindowsPath(settings, false)));
    // Every light stays a colour.
    const sLight* lights = cBlockRenderer::Lights();
    for (u32 i = 0; i < kLightCount; ++i) {
        for (float c : {lights[i].red, lights[i].green, lights[i].blue}) {
            // The negated form also catches NaN, since comparisons with NaN are false; testing c <
            // 0 or c > 1 would let it through.
            if (!(c >= 0.0f && c <= 1.0f)) {
                std::abort();
            }
        }
    }
    return 0;
}

} // namespace voxfuzz

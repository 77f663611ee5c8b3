#include "EditorServices.h"

#include "framework/core/IQNCommand.h"
#include "framework/core/QNApp.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNHandlerChain.h"
#include "framework/core/QNIniFile.h"
#include "framework/core/QNVariant.h"

#include <cstdio>
#include <map>

namespace {

constexpr u32 kVariantInteger = 3;

struct sPopupArgument {
    u32 value;
    const cQNString* text; // a text argument instead of the value
};

// Whatever application runs: the popup goes through its provider chain.
cIQNApp* RunningApp() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetApp() : nullptr;
}

void RunPopup(std::initializer_list<sPopupArgument> arguments) {
    cIQNApp* app = RunningApp();
    cIQNCommandProvider* chain = app ? app->GetCommandProvider() : nullptr;
    cIQNCommand* command = nullptr;
    if (!chain ||
        !chain->Dispatch(kCLSID_ProgressPopup, kIID_IQNCommand,
                         reinterpret_cast<void**>(&command)) ||
        !command) {
        return;
    }
    for (const sPopupArgument& argument : arguments) {
        cQNVariant* variant = nullptr;
        if (argument.text) {
            cQNString text = *argument.text;
            variant = new cQNVariant(text);
        } else {
            variant = new cQNVariant(argument.value, kVariantInteger);
        }
        variant->AddRef();
        command->PushArgument(variant);
        variant->Release();
    }
    command->Execute();
    command->Release();
}

} // namespace

void ShowProgressPopup(u32 total, const cQNString& caption) {
    RunPopup({{0, nullptr}, {0, nullptr}, {total, nullptr}, {0, &caption}});
}

void SetProgressPopup(u32 value) {
    RunPopup({{1, nullptr}, {value, nullptr}});
}

void CloseProgressPopup() {
    RunPopup({{2, nullptr}});
}

// ---- Key buildings --------------------------------------------------------------------------

void cKeyBuildingList::Load(const cQNString& path) {
    if (m_loaded) {
        return;
    }
    cQNIniFile file(path);
    file.EnumSection(
        cQNString("KeysToTheCity"),
        [](const cQNString* key, const cQNString* value, void* context) {
            static_cast<cKeyBuildingList*>(context)->ParseKeyLine(*key, *value);
            return true;
        },
        this);
    m_loaded = true;
}

void cKeyBuildingList::ParseKeyLine(const cQNString& key, const cQNString& value) {
    int type = 0;
    int group = 0;
    int instance = 0;
    if (std::sscanf(key.c_str(), "%d,%d,%d", &type, &group, &instance) != 3) {
        return;
    }
    const std::string& text = value.Text();
    const size_t comma = text.find(',');
    if (text.empty() || comma == 0) {
        return;
    }
    int lotSize = 0;
    if (comma == std::string::npos || std::sscanf(text.c_str() + comma + 1, "%d", &lotSize) != 1) {
        return;
    }
    static const std::map<char, u32> kZones = {{'R', 0}, {'r', 0}, {'C', 1}, {'c', 1},
                                               {'I', 2}, {'i', 2}, {'O', 3}, {'o', 3}};
    const auto zone = kZones.find(text[0]);
    const sQNResKey resKey{static_cast<u32>(type), static_cast<u32>(group),
                           static_cast<u32>(instance)};
    if (zone == kZones.end() || m_keys.count(resKey)) {
        return;
    }
    m_zones[zone->second].push_back({resKey, static_cast<u8>(lotSize)});
    m_keys.insert(resKey);
}

const sKeyBuilding* cKeyBuildingList::FindByInstance(u32 instance) const {
    for (const sQNResKey& key : m_keys) {
        if (key.instance == instance) {
            for (const std::vector<sKeyBuilding>& zone : m_zones) {
                for (const sKeyBuilding& entry : zone) {
                    if (QNResKeyEqual(entry.key, key)) {
                        return &entry;
                    }
                }
            }
        }
    }
    return nullptr;
}

void cKeyBuildingList::Clear() {
    for (std::vector<sKeyBuilding>& zone : m_zones) {
        zone.clear();
    }
    m_keys.clear();
    m_loaded = false;
}

cKeyBuildingList& KeyBuildings() {
    static cKeyBuildingList list;
    return list;
}

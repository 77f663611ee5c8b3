// What the model's export and thumbnail ask of the editor application until its main frame
// and building browser exist: the progress popup run as the popup command, and the
// key-building list.
#pragma once

#include "framework/core/QNString.h"
#include "framework/resources/QNResKey.h"

#include <set>
#include <vector>

// The popup command's class id.
constexpr u32 kCLSID_ProgressPopup = 0x035EE501;

// Each runs the popup command from the application's provider chain (subcommand 0 with
// 0, total and caption; 1 with the value; 2 alone) and does nothing when no provider
// makes it.
void ShowProgressPopup(u32 total, const cQNString& caption);
void SetProgressPopup(u32 value);
void CloseProgressPopup();

// One line of "KeysToTheCity".
struct sKeyBuilding {
    sQNResKey key;
    u8 lotSize = 0;
};

// The key buildings of "\Sys\BuildingKeys.INI": zone lists R, C, I, O in file order, every
// key in resource-key order, and whether the file was read.
class cKeyBuildingList {
public:
    // Reads the section once; later calls change nothing.
    void Load(const cQNString& path);
    // "type,group,instance" = "zone,lot size"; a line of another form, an unknown zone or
    // a key already taken is ignored.
    void ParseKeyLine(const cQNString& key, const cQNString& value);
    // The first key, in key order, whose instance is the building id; null for none.
    const sKeyBuilding* FindByInstance(u32 instance) const;
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool loaded) { m_loaded = loaded; }
    const std::vector<sKeyBuilding>& GetZone(u32 zone) const { return m_zones[zone % 4]; }
    void Clear();

private:
    bool m_loaded = false;
    std::vector<sKeyBuilding> m_zones[4];
    std::set<sQNResKey, sQNResKeyOrder> m_keys;
};

// The process-wide list the browser fills and the export reads.
cKeyBuildingList& KeyBuildings();

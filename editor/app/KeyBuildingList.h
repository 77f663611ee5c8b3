// The key buildings of "\Sys\BuildingKeys.INI": the game's own buildings, one line of the
// section "KeysToTheCity" each. The building browser reads the file once per process into
// this list; the sprite export reads it to choose a description's type.
#pragma once

#include "framework/core/QNString.h"
#include "framework/resources/QNResKey.h"

#include <set>
#include <vector>

// One line of "KeysToTheCity".
struct sKeyBuilding {
    sQNResKey key;
    u8 lotSize = 0;
};

// Zone lists R, C, I, O in file order, every key in resource-key order, and whether the
// file was read.
class cKeyBuildingList {
public:
    // Reads the section once; later calls change nothing.
    void Load(const cQNString& path);
    // "type,group,instance" = "zone,lot size"; a line of another form, a number outside 32
    // bits, an unknown zone or a key already taken is ignored.
    void ParseKeyLine(const cQNString& key, const cQNString& value);
    // The first key, in key order, whose instance is the building id; null for none. The
    // key set outlives the zone lists.
    const sQNResKey* FindByInstance(u32 instance) const;
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool loaded) { m_loaded = loaded; }
    const std::vector<sKeyBuilding>& GetZone(u32 zone) const { return m_zones[zone % 4]; }
    // Forgets the zone lists; the key set and the loaded flag stay.
    void ClearZones();
    void Clear();

private:
    bool m_loaded = false;
    std::vector<sKeyBuilding> m_zones[4];
    std::set<sQNResKey, sQNResKeyOrder> m_keys;
};

// The process-wide list the browser fills and the export reads.
cKeyBuildingList& KeyBuildings();

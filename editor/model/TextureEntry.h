// A texture of the texture library. Buildings hold entries in their slot tables and tell
// them apart by identity only.
#pragma once

class cTextureEntry {
public:
    cTextureEntry();
    ~cTextureEntry();
    cTextureEntry(const cTextureEntry&) = delete;
    cTextureEntry& operator=(const cTextureEntry&) = delete;
};

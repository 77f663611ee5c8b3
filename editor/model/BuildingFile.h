// Building files (".bld") and building-set files (".bst"): the model record of a building's
// grid (version 7 written, 4 to 7 read), its information, its thumbnail and the user's own
// textures that it is painted with, and enumerators of the records by type.
//
// Every reader takes the record whole and checks each size, length, offset and link
// against what it has before anything is handed out; a damaged record answers false.
// A building written to a made file stays modified until Close has put the file in place.
// Main thread only.
#pragma once

#include "BuildingResourceFile.h"

#include "framework/core/QNString.h"

#include <vector>

class cBuilding;
class cTextureEntry;
class cTextureLibrary;

enum : u32 {
    kModelRecordType = 0xE3F87B0C,
    kTextureDescriptorType = 0xE3F87B0D,
    kThumbnailType = 0xE3F87B0E,
    kModelInfoType = 0xE3F87B0F,
    kTextureImageType = 0xE3F87B10,
    kInfoExtraTextType = 0x644D7178,
    kInfoExtraNumberType = 0x644D7179,

    kBuildingFileGroup = 0xC3F8D4A9,
    kBuildingSetGroup = 0xC3F8D4AA,
    kModelInstance = 0xA3F8D615,
    kModelInfoInstance = 0x63FBE1CC,
    kThumbnailInstance = 0xE3F8D655,
    // A building file's information instance becomes these for its two extra records.
    kInfoExtraTextInstance = 0xA44D71AA,
    kInfoExtraNumberInstance = 0xA44D71AB,

    kModelRecordVersion = 7,
    kTextureDescriptorVersion = 7,
};

// The keys of one building's records in a building file.
inline sQNResKey BuildingModelKey() {
    return {kModelRecordType, kBuildingFileGroup, kModelInstance};
}
inline sQNResKey BuildingInfoKey() {
    return {kModelInfoType, kBuildingFileGroup, kModelInfoInstance};
}
inline sQNResKey BuildingThumbnailKey() {
    return {kThumbnailType, kBuildingFileGroup, kThumbnailInstance};
}

// The name a free slot is written with, and the texture that a name the library does not
// know reads as.
extern const char* const kMissingTextureName; // "color 255,0,191"

// The building information. Stored: lot size, the file name, the building name (each a u8
// length and at most 255 bytes), and in records of their own the description and the
// category.
struct sModelInfo {
    u8 lotSize = 0;
    cQNString fileName;     // the building's second text
    cQNString buildingName; // the building's name text
    cQNString description;  // the building's extra text
    u32 category = 0;       // the building's extra number
};

// Called for each key an enumerator finds; the result is not used.
using BuildingFileCallback = void (*)(const sQNResKey& key, void* context);

class cBuildingFile : public cBuildingResourceFile {
public:
    cBuildingFile();
    explicit cBuildingFile(cTextureLibrary* library);
    // Buildings handed to a file that was never put in place stay modified.
    ~cBuildingFile() override;

    using cQNDBSegment::DeleteRecord;

    // When the file was put in place (or was not being made), the buildings written to it
    // are stored: their undo logs are emptied and their modified flags cleared.
    bool Close() override;

    // A new building from the record under key, with one reference for the caller; the
    // file's user textures go into the library first (those whose name it has are
    // deleted). False, out untouched, for an unknown version or any record that does not
    // hold a whole, consistent grid.
    virtual bool ReadModel(const sQNResKey& key, cBuilding** out);
    // The version 7 record of the building, then the user textures of its slots under
    // {0xE3F87B0D, 0xC3F8D4A9, k}. False when the record could not be made, packed or
    // written, or any texture failed. The caller compacts the pool first.
    virtual bool WriteModel(const sQNResKey& key, cBuilding& model);
    virtual bool DeleteRecord(const sQNResKey& key);
    virtual bool ReadThumbnail(const sQNResKey& key, cQNBuffer** out);
    virtual bool WriteThumbnail(const sQNResKey& key, cQNBuffer* buffer);
    // A new entry (the caller's) holding the descriptor and its image. False, out null,
    // when the descriptor or its image record is missing or damaged.
    virtual bool ReadTexture(const sQNResKey& key, cTextureEntry** out);
    // The descriptor under key and the entry's 32-bit image under {0xE3F87B10, group,
    // instance}; true when both were written.
    virtual bool WriteTexture(const sQNResKey& key, cTextureEntry* entry);
    // True also without an information record (info keeps what it held); false, info
    // untouched, when a record is there but damaged. Missing extra records read "" and 0.
    virtual bool ReadModelInfo(const sQNResKey& key, sModelInfo& info);
    // True when all three records were written; texts longer than 255 bytes keep 255.
    virtual bool WriteModelInfo(const sQNResKey& key, const sModelInfo& info);
    // The information record and its extras; the first delete's result.
    virtual bool DeleteModelInfo(const sQNResKey& key);
    // Each calls back for the keys of its record type in key order (group, instance, type).
    virtual bool ForEachModel(BuildingFileCallback callback, void* context);
    virtual bool ForEachThumbnail(BuildingFileCallback callback, void* context);
    virtual bool ForEachTexture(BuildingFileCallback callback, void* context);
    virtual bool ForEachModelInfo(BuildingFileCallback callback, void* context);
    virtual bool ForEachTextureImage(BuildingFileCallback callback, void* context);

    cTextureLibrary* GetTextureLibrary() const { return m_library; }
    void SetTextureLibrary(cTextureLibrary* library) { m_library = library; }
    // Used by the editor's copies between files.
    i32 GetTextureCounter() const { return m_textureCounter; }
    void SetTextureCounter(i32 counter) { m_textureCounter = counter; }

    // The keys of a record's two extra records.
    static sQNResKey ExtraTextKey(const sQNResKey& infoKey);
    static sQNResKey ExtraNumberKey(const sQNResKey& infoKey);

private:
    bool ForEachOfType(u32 type, BuildingFileCallback callback, void* context);
    // The file's texture descriptors into the library.
    void ReadUserTextures();
    bool ReadTextureDescriptor(const std::vector<u8>& bytes, cTextureEntry* entry,
                               sQNResKey* imageKey);

    cTextureLibrary* m_library = nullptr;
    i32 m_textureCounter = -1;
    // Written here; stored once Close has put the file in place. One reference each.
    std::vector<cBuilding*> m_written;
};

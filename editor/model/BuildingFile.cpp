/*
 * Saves buildings to a resource file as records and loads them back, together with their user
 * textures, information texts and thumbnails, and lists the stored records by type. Saving begins
 * a record, writes its fields in a fixed order and ends it; loading fetches the whole record first
 * and creates a building or texture entry for the caller only after the fields have been read.
 * Loading a model also brings the file's user textures into the library first, because texture
 * slots are stored by name and looked up there. A saved building stays referenced until the file
 * is closed, and only a successful close clears its undo log and its modified flag.
 */
#include "BuildingFile.h"

#include "Building.h"
#include "StockTextures.h"
#include "TextureEntry.h"
#include "TextureLibrary.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/resources/QNByteOrder.h"
#include "framework/resources/QNDBKeyList.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

// Stands in at both ends: WriteModel stores it for an empty slot below the highest used one, and
// ReadModel looks it up when the library lacks a slot's own name.
const char* const kMissingTextureName = "color 255,0,191";

namespace {

// The fillers occupy fixed places in the record. The readers step over them without comparing
// their values, but their sizes count: dropping one shifts the fields behind it.
constexpr u32 kFiller32 = 0xEAEAEAEA;
constexpr u16 kFiller16 = 0xEAEA;
constexpr u8 kFiller8 = 0xEA;
// Cells are packed as the raw memory of sBlockCell, so the layout of that struct is part of the
// file format. Changing it makes stored version 6 and 7 records unreadable or misread.
constexpr u32 kCellBytes = sizeof(sBlockCell);
constexpr u32 kOldCellBytes = 76;
// The most cells a record may hold: the pool's, less the cell that ends its free list.
constexpr u32 kMaxStoredCells = kBlockPoolSize - 1;
// Version 6 stores no slot count; its table has this fixed length.
constexpr u32 kVersion6Slots = 256;
constexpr u32 kMaxTextLength = 255;

// The accepted sizes are multiples of 8, so N / 8 gives a lot size of 1 to 4, and a table of heads
// never exceeds 32 * 32 = 1024 entries.
bool ValidColumns(u32 N) {
    return N == 8 || N == 16 || N == 24 || N == 32;
}

// What a model record holds, read and checked whole before a building is made.
struct sModelRecord {
    u8 version = 0;
    u8 rotation = 0;
    u8 N = 0;
    u8 lotSize = 0;
    u32 H = 0;
    u32 cellCount = 0;
    std::vector<u32> heads;        // x * N + y
    std::vector<sBlockCell> cells; // cellCount
    // Version 7: the names; version 6: the stock names (empty for none).
    struct sSlot {
        cQNString name;
        // False for an empty name in version 7 and for the stock name "last" in version 6. Such a
        // slot gets no texture, not even the fallback colour.
        bool named = false;
        u32 count = 0;
    };
    std::vector<sSlot> slots;
    // Version 6: whether names the library lacks take the colour texture.
    bool fallBack = true;
};

// Converts one 76-byte element of versions 4 and 5. Only shape, rotation, height, visibility and
// link are carried over; the rest of the cell stays as Clear leaves it.
sBlockCell OldCell(const u8* element) {
    sBlockCell cell;
    cell.Clear();
    cell.SetShape(QNGetU32(element) & 0xF);
    cell.SetRotation(element[4] & 3);
    // Low byte first, cut to the 9 bits of z: bytes 0x2C and 0x01 give 0x12C, a z of 300.
    cell.SetZ(static_cast<u32>(element[6] | (element[7] << 8)) & 0x1FF);
    cell.visible = QNGetU32(element + 8);
    // The old link has 16 bits, like the heads in ReadOldRecord, and is checked later by
    // CheckStoredGrid with the rest of the chain.
    cell.SetNext(static_cast<u32>(element[72] | (element[73] << 8)));
    return cell;
}

std::string LowerCase(const cQNString& text) {
    std::string out(text.Text());
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can become.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The length takes one byte, so a longer text is cut: of 300 bytes the first 255 are stored, and
// the call still succeeds.
bool WriteShortText(cIQNDBSerialRecord* out, const cQNString& text) {
    const u32 length = std::min<u32>(static_cast<u32>(text.Text().size()), kMaxTextLength);
    return out->WriteU8(static_cast<u8>(length)) && out->Write(text.Text().data(), length);
}

// Counterpart of WriteShortText. The text is assigned only when the length and its bytes are both
// there; otherwise out keeps its old value.
bool ReadShortText(cRecordReader& reader, cQNString* out) {
    u8 length = 0;
    const u8* bytes = nullptr;
    if (!reader.U8(&length) || !reader.Bytes(length, &bytes)) {
        return false;
    }
    *out = cQNString(reinterpret_cast<const char*>(bytes), length);
    return true;
}

// Unlike WriteShortText this has a 32-bit length and cuts nothing, which matters for texture
// names, since a shortened name would no longer be found in the library.
bool WriteString(cIQNDBSerialRecord* out, const cQNString& text) {
    const u32 length = static_cast<u32>(text.Text().size());
    return out->WriteU32(length) && out->Write(text.Text().data(), length);
}

// The model's cells as CompactPool would leave them, the model untouched: cell 0, then the
// columns' cells, x outer and y inner, each column bottom up, linked to the next place.
// Edits leave cells at or above the cell count, which the reader refuses, so the record
// always holds this image. False when the chains do not fit the pool.
bool CompactedCells(const cBuilding& model, std::vector<sBlockCell>* cells,
                    std::vector<u32>* heads) {
    const u32 N = model.GetN();
    u32* const* modelHeads = model.GetColumnHeads();
    // Cell 0 is copied first so that real cells start at place 1 and index 0 can go on meaning
    // "none" in heads and links.
    cells->assign(1, model.GetCell(0));
    heads->assign(N * N, 0);
    for (u32 x = 0; x < N; ++x) {
        for (u32 y = 0; y < N; ++y) {
            u32 before = 0;
            // Example: if column (0, 0) is the first with cells and its chain is 7 then 3, cell 7
            // lands at place 1 and cell 3 at place 2; heads[0] becomes 1, and the copy at place 1
            // links to 2.
            for (u32 at = modelHeads[x][y]; at != 0; at = model.GetCell(at).GetNext()) {
                // The index is tested before the pool is read with it. The size test also ends a
                // chain that runs in a circle, since each step adds a cell.
                if (at >= kBlockPoolSize || cells->size() >= kBlockPoolSize) {
                    return false;
                }
                const u32 place = static_cast<u32>(cells->size());
                cells->push_back(model.GetCell(at));
                // The copied link still holds a pool index, so it is cleared here. It is set again
                // only when a next cell follows, which leaves the column's last cell with 0.
                cells->back().SetNext(0);
                if (before) {
                    (*cells)[before].SetNext(place);
                } else {
                    (*heads)[x * N + y] = place;
                }
                before = place;
            }
        }
    }
    return true;
}

} // namespace

// ---- Life -----------------------------------------------------------------------------------

cBuildingFile::cBuildingFile() = default;

// The library may be null. Names are then taken from the textures themselves on saving, and
// loading leaves the slots without textures.
cBuildingFile::cBuildingFile(cTextureLibrary* library) : m_library(library) {}

// Buildings still listed here had no Close after they were written. Their references are given
// back, but their modified flag and undo log stay as they are.
cBuildingFile::~cBuildingFile() {
    for (cBuilding* building : m_written) {
        building->Release();
    }
}

bool cBuildingFile::Close() {
    // The base class closes first because its result decides whether the buildings count as
    // stored. After a failure they keep their undo log and modified flag.
    const bool ok = cBuildingResourceFile::Close();
    for (cBuilding* building : m_written) {
        if (ok) {
            building->ClearUndo();
            building->ClearModified();
        }
        // Comes last for each building, since this may be the final reference and destroy it.
        building->Release();
    }
    // Emptying the list keeps a second Close or the destructor from releasing the same buildings
    // again.
    m_written.clear();
    return ok;
}

// ---- The model record -----------------------------------------------------------------------

bool cBuildingFile::WriteModel(const sQNResKey& key, cBuilding& model) {
    const u32 N = model.GetN();
    std::vector<sBlockCell> cells;
    std::vector<u32> heads;
    std::vector<u8> block;
    // The checks and the packing come before BeginRecord, so a building that cannot be stored
    // never starts a record.
    if (!model.IsUsable() || !CompactedCells(model, &cells, &heads) ||
        cells.size() > kMaxStoredCells) {
        NoteFailure();
        return false;
    }
    const u32 count = static_cast<u32>(cells.size());
    if (!Pack(reinterpret_cast<const u8*>(cells.data()), count * kCellBytes, &block)) {
        NoteFailure();
        return false;
    }
    // The slots up to the highest one in use.
    const sTextureSlot* slots = model.GetTextureSlots();
    // Starts at 1 because slot 0 is written in any case. With textures in slots 2 and 5 only, the
    // count becomes 6, and slots 1, 3 and 4 go out under kMissingTextureName.
    u32 slotCount = 1;
    for (u32 i = 1; i < kTextureSlotCount; ++i) {
        if (slots[i].texture) {
            slotCount = i + 1;
        }
    }

    sRecordWriter writer;
    if (!BeginRecord(key, &writer)) {
        return false;
    }
    cIQNDBSerialRecord* out = writer.serial;
    // The order and widths here must match ReadNewRecord field by field. The last number is the
    // byte size of the heads, 1024 for an N of 16, which the reader compares with N.
    bool ok = out->WriteU8(kModelRecordVersion) && out->WriteU8(model.GetRotation()) &&
              out->WriteU8(static_cast<u8>(N)) && out->WriteU8(model.GetLotSize()) &&
              out->WriteU8(kFiller8) &&
              out->WriteU16(static_cast<u16>(std::min<u32>(model.GetHeightLimit(), 0xFFFF))) &&
              out->WriteU16(kFiller16) && out->WriteU32(count) && out->WriteU32(kFiller32) &&
              out->WriteU32(4) && out->WriteU32(kCellBytes) && out->WriteU32(kFiller32) &&
              out->WriteU32(N * N * 4);
    for (u32 i = 0; ok && i < N * N; ++i) {
        ok = out->WriteU32(heads[i]);
    }
    // The packed size depends on the content, so it is stored in front of the block; the unpacked
    // size follows from the cell count.
    ok = ok && out->WriteU32(kFiller32) && out->WriteU32(static_cast<u32>(block.size())) &&
         out->Write(block.data(), static_cast<u32>(block.size())) && out->WriteU32(kFiller32) &&
         out->WriteU32(slotCount);
    // Collected now and written after EndRecord, because WriteTexture begins records of its own.
    std::vector<cTextureEntry*> userTextures;
    for (u32 i = 0; ok && i < slotCount; ++i) {
        cQNString name;
        cTextureEntry* texture = slots[i].texture;
        if (i == 0) {
            // Slot 0 is reserved: its name is always empty.
        } else if (!texture) {
            name = cQNString(kMissingTextureName);
        } else if (m_library) {
            m_library->GetName(name, texture);
        } else {
            name = texture->GetName();
        }
        // Only user textures travel inside the file, and ReadUserTextures offers them to the
        // library on loading. Others are stored by name alone.
        if (i != 0 && texture && texture->IsUserTexture()) {
            userTextures.push_back(texture);
        }
        ok = WriteString(out, name) && out->WriteU32(slots[i].count);
    }
    ok = ok && out->WriteU32(kFiller32);
    if (!EndRecord(&writer, ok)) {
        return false;
    }
    for (u32 k = 0; k < userTextures.size(); ++k) {
        // WriteTexture stands before "&& ok" so that one failed texture does not keep the
        // following ones from being written.
        ok = WriteTexture({kTextureDescriptorType, kBuildingFileGroup, k}, userTextures[k]) && ok;
    }
    // The building is stored only once the file is in place.
    model.AddRef();
    m_written.push_back(&model);
    return ok;
}

namespace {

// Versions 6 and 7 from the rotation on.
bool ReadNewRecord(cRecordReader& in, sModelRecord* record, u32* blockLength, const u8** block) {
    u8 filler8 = 0;
    u16 height = 0;
    u16 filler16 = 0;
    u32 skip = 0;
    u32 headBytes = 0;
    // The skipped 12 bytes are a filler, the number 4 and the cell size, which are not compared.
    // The last field is the byte size of the heads.
    if (!in.U8(&record->rotation) || !in.U8(&record->N) || !in.U8(&record->lotSize) ||
        !in.U8(&filler8) || !in.U16(&height) || !in.U16(&filler16) || !in.U32(&record->cellCount) ||
        !in.Skip(12) || !in.U32(&skip) || !in.U32(&headBytes)) {
        return false;
    }
    record->H = height;
    const u32 N = record->N;
    // N is checked before it sizes the table. For an N of 24 the record must state 24 * 24 * 4 =
    // 2304 bytes of heads and a lot size of 3.
    if (!ValidColumns(N) || headBytes != N * N * 4 || record->lotSize != N / 8) {
        return false;
    }
    record->heads.resize(N * N);
    for (u32& head : record->heads) {
        if (!in.U32(&head)) {
            return false;
        }
    }
    // One filler lies between the heads and the block length, another between the block and the
    // slot table; afterwards the reader stands at the slot count or, in version 6, at the flag.
    return in.Skip(4) && in.U32(blockLength) && in.Bytes(*blockLength, block) && in.Skip(4);
}

// Versions 4 and 5 from the rotation on; the old elements of version 4 lie in place.
bool ReadOldRecord(cRecordReader& in, sModelRecord* record, u32* blockLength, const u8** block) {
    u8 unused8 = 0;
    u16 height = 0;
    u16 unused16 = 0;
    if (!in.U8(&record->rotation) || !in.U8(&record->N) || !in.U8(&unused8) || !in.U16(&height) ||
        !in.U16(&unused16) || !in.U32(&record->cellCount) || !in.Skip(20)) {
        return false;
    }
    record->H = height;
    const u32 N = record->N;
    if (!ValidColumns(N)) {
        return false;
    }
    // These versions have no lot size that is used, so it is derived from N.
    record->lotSize = static_cast<u8>(N / 8);
    record->heads.resize(N * N);
    for (u32& head : record->heads) {
        // Heads are 16 bits wide in the old versions and are widened to the 32 bits of the stored
        // grid.
        u16 narrow = 0;
        if (!in.U16(&narrow)) {
            return false;
        }
        head = narrow;
    }
    if (record->version == 4) {
        // Version 4 has no block length, so it is computed from the count. The limit is tested
        // first to keep the product in range; 1000 cells take 76000 bytes.
        if (record->cellCount == 0 || record->cellCount > kMaxStoredCells) {
            return false;
        }
        *blockLength = record->cellCount * kOldCellBytes;
        return in.Bytes(*blockLength, block);
    }
    return in.U32(blockLength) && in.Bytes(*blockLength, block);
}

} // namespace

bool cBuildingFile::ReadModel(const sQNResKey& key, cBuilding** out) {
    if (!out) {
        return false;
    }
    // Must run before the slot names are looked up, or textures carried by this file would be
    // missing from the library. The textures it adds stay there even if the model is refused
    // later.
    ReadUserTextures();
    std::vector<u8> bytes;
    if (!ReadWholeRecord(key, &bytes)) {
        return false;
    }
    cRecordReader in(bytes);
    sModelRecord record;
    u32 blockLength = 0;
    const u8* block = nullptr;
    if (!in.U8(&record.version) || record.version < 4 || record.version > 7) {
        return false;
    }
    const bool old = record.version < 6;
    if (!(old ? ReadOldRecord(in, &record, &blockLength, &block)
              : ReadNewRecord(in, &record, &blockLength, &block))) {
        return false;
    }
    // Versions 4 to 6 were written with 512 for the full height.
    if (record.version < 7 && record.H == 512) {
        record.H = 511;
    }
    const u32 C = record.cellCount;
    // Tested before the cells are allocated, since the count comes straight from the record and
    // sizes both the allocation and the unpacking.
    if (record.H == 0 || record.H > 511 || C == 0 || C > kMaxStoredCells) {
        return false;
    }
    record.cells.resize(C);
    if (old) {
        std::vector<u8> elements;
        const u8* at = block;
        // Version 5 is version 4 with the elements packed, so it is unpacked first; version 4
        // elements are converted directly from the record.
        if (record.version == 5) {
            elements.resize(size_t{C} * kOldCellBytes);
            if (!Unpack(block, blockLength, elements.data(), C * kOldCellBytes)) {
                return false;
            }
            at = elements.data();
        }
        for (u32 i = 0; i < C; ++i) {
            record.cells[i] = OldCell(at + size_t{i} * kOldCellBytes);
        }
    } else if (!Unpack(block, blockLength, reinterpret_cast<u8*>(record.cells.data()),
                       C * kCellBytes)) {
        return false;
    }

    // The slot table.
    if (record.version == 7) {
        u32 slotCount = 0;
        // The limit keeps the later loop over the slots inside the building's table.
        if (!in.U32(&slotCount) || slotCount > kTextureSlotCount) {
            return false;
        }
        record.slots.resize(slotCount);
        for (sModelRecord::sSlot& slot : record.slots) {
            if (!in.String(&slot.name) || !in.U32(&slot.count)) {
                return false;
            }
            slot.named = !slot.name.Text().empty();
        }
    } else if (record.version == 6) {
        u32 flag = 0;
        if (!in.U32(&flag)) {
            return false;
        }
        record.fallBack = flag != 0;
        record.slots.resize(kVersion6Slots);
        for (sModelRecord::sSlot& slot : record.slots) {
            u32 id = 0;
            if (!in.U32(&id) || !in.U32(&slot.count)) {
                return false;
            }
            // Version 6 stores a stock texture number in place of a name. The name is lowered
            // first, so "last", the mark of a slot without texture, is recognised in any case.
            const std::string name = LowerCase(cQNString(StockTextureName(id)));
            slot.named = name != "last";
            if (slot.named) {
                slot.name = cQNString(name);
            }
        }
    }

    // Versions 6 and 7 end with four more bytes; a record that stops before them is refused.
    if (!old && !in.Skip(4)) {
        return false; // the final filler
    }
    // The grid only points into the vectors of record, which must stay alive and unresized while
    // it is in use.
    sStoredGrid grid;
    grid.rotation = record.rotation;
    grid.lotSize = record.lotSize;
    grid.cellCount = C;
    grid.heads = record.heads.data();
    grid.cells = record.cells.data();
    // A damaged grid costs no building.
    std::vector<u8> reached;
    u32 chained = 0;
    if (!cBuilding::CheckStoredGrid(record.N, record.H, grid, &reached, &chained)) {
        return false;
    }
    cBuilding* building = new cBuilding(record.N, record.H);
    // A building starts with count 0. Taking the reference at once lets Release destroy it on
    // failure; on success this same reference passes to the caller, who must release it.
    building->AddRef();
    if (!building->IsUsable() || !building->LoadStoredGrid(grid)) {
        building->Release();
        return false;
    }
    sTextureSlot* slots = building->GetTextureSlots();
    // Versions 4 and 5 have no slots, so the loop does nothing for them and the table stays as
    // constructed.
    for (u32 i = 0; i < record.slots.size(); ++i) {
        const sModelRecord::sSlot& slot = record.slots[i];
        cTextureEntry* texture = nullptr;
        if (slot.named && m_library) {
            texture = m_library->FindByName(slot.name);
            // Slot 0 means "no texture" and so never takes the fallback colour. In version 7
            // fallBack keeps its default of true; in version 6 the record's flag decides.
            if (!texture && i != 0 && record.fallBack) {
                texture = m_library->FindByName(cQNString(kMissingTextureName));
            }
        }
        slots[i].texture = texture;
        // The stored use count is taken over even when no texture was found.
        slots[i].count = slot.count;
    }
    *out = building;
    return true;
}

// ---- Texture records ------------------------------------------------------------------------

void cBuildingFile::ReadUserTextures() {
    if (!m_library) {
        return;
    }
    // Carries this through the untyped callback argument. It can live on the stack because
    // ForEachTexture makes its calls before it returns.
    struct sContext {
        cBuildingFile* file;
    } context{this};
    ForEachTexture(
        [](const sQNResKey& key, void* data) {
            cBuildingFile* file = static_cast<sContext*>(data)->file;
            cTextureEntry* entry = nullptr;
            // When AddIfNew returns false the entry is still owned here and must be deleted;
            // otherwise it is left to the library. A record that cannot be read is passed over and
            // the next one tried.
            if (file->ReadTexture(key, &entry) && entry && !file->m_library->AddIfNew(entry)) {
                delete entry;
            }
        },
        &context);
}

bool cBuildingFile::WriteTexture(const sQNResKey& key, cTextureEntry* entry) {
    if (!entry || !entry->GetImage()) {
        NoteFailure();
        return false;
    }
    // The pixels go into a second record with the same group and instance but the image type. Its
    // key is also stored in the descriptor, and ReadTexture follows that stored key.
    const sQNResKey imageKey{kTextureImageType, key.group, key.instance};
    sRecordWriter writer;
    if (!BeginRecord(key, &writer)) {
        return false;
    }
    cIQNDBSerialRecord* out = writer.serial;
    const sQNRect& source = entry->GetSourceRect();
    const sQNRect& clip = entry->GetClipRect();
    bool ok = out->WriteU8(kTextureDescriptorVersion);
    // Source rectangle, then clip rectangle, each as left, top, right, bottom:
    // ReadTextureDescriptor takes them as fields 0 to 3 and 4 to 7.
    for (const sQNRect* rect : {&source, &clip}) {
        ok = ok && out->WriteU32(static_cast<u32>(rect->left)) &&
             out->WriteU32(static_cast<u32>(rect->top)) &&
             out->WriteU32(static_cast<u32>(rect->right)) &&
             out->WriteU32(static_cast<u32>(rect->bottom));
    }
    ok = ok && out->WriteU32(entry->GetId()) && out->WriteU32(entry->GetFlags());
    for (float value : {entry->GetHeight(), entry->GetWidth(), entry->GetInverseHeight(),
                        entry->GetInverseWidth()}) {
        // memcpy takes the float's bit pattern without conversion, which the reader gets back
        // through F32.
        u32 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        ok = ok && out->WriteU32(bits);
    }
    ok = ok && WriteString(out, entry->GetName()) && out->WriteU32(imageKey.type) &&
         out->WriteU32(imageKey.group) && out->WriteU32(imageKey.instance);
    if (!EndRecord(&writer, ok)) {
        return false;
    }
    return WriteImage16(imageKey, entry->GetImage());
}

// The entry is changed only after the last field has been read, while imageKey may be partly
// filled on failure. The four sizes are read to get past them and are not handed to the entry.
bool cBuildingFile::ReadTextureDescriptor(const std::vector<u8>& bytes, cTextureEntry* entry,
                                          sQNResKey* imageKey) {
    cRecordReader in(bytes);
    u8 version = 0;
    i32 fields[8] = {};
    u32 id = 0;
    u32 flags = 0;
    float sizes[4] = {};
    cQNString name;
    if (!in.U8(&version)) {
        return false;
    }
    for (i32& field : fields) {
        if (!in.I32(&field)) {
            return false;
        }
    }
    if (!in.U32(&id) || !in.U32(&flags)) {
        return false;
    }
    for (float& size : sizes) {
        if (!in.F32(&size)) {
            return false;
        }
    }
    if (!in.String(&name) || !in.U32(&imageKey->type) || !in.U32(&imageKey->group) ||
        !in.U32(&imageKey->instance)) {
        return false;
    }
    entry->SetSourceRect({fields[0], fields[1], fields[2], fields[3]});
    entry->SetClipRect({fields[4], fields[5], fields[6], fields[7]});
    entry->SetId(id);
    entry->SetFlags(flags);
    entry->SetName(name);
    return true;
}

bool cBuildingFile::ReadTexture(const sQNResKey& key, cTextureEntry** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    std::vector<u8> bytes;
    // The unique_ptr frees the entry on the early return; release() hands it to the caller on
    // success, so out is null after any failed read.
    auto entry = std::make_unique<cTextureEntry>();
    sQNResKey imageKey;
    cQNBuffer* image = nullptr;
    if (!ReadWholeRecord(key, &bytes) || !ReadTextureDescriptor(bytes, entry.get(), &imageKey) ||
        !ReadImage16(imageKey, &image)) {
        return false;
    }
    entry->SetImage(image);
    // Gives back the reference that came with ReadImage16; the local pointer must not be used
    // afterwards.
    image->Release();
    *out = entry.release();
    return true;
}

// ---- Information records --------------------------------------------------------------------

sQNResKey cBuildingFile::ExtraTextKey(const sQNResKey& infoKey) {
    // The standard information instance has its own counterpart for the extra text; other
    // instances keep their number, so several informations in one group do not share a text.
    // Reading, writing and deleting all rely on this mapping.
    return {kInfoExtraTextType, infoKey.group,
            infoKey.instance == kModelInfoInstance ? kInfoExtraTextInstance : infoKey.instance};
}

sQNResKey cBuildingFile::ExtraNumberKey(const sQNResKey& infoKey) {
    return {kInfoExtraNumberType, infoKey.group,
            infoKey.instance == kModelInfoInstance ? kInfoExtraNumberInstance : infoKey.instance};
}

bool cBuildingFile::ReadModelInfo(const sQNResKey& key, sModelInfo& info) {
    std::vector<u8> bytes;
    if (!ReadWholeRecord(key, &bytes)) {
        // A missing record counts as success and leaves info untouched, so true does not prove
        // that anything was read.
        return true;
    }
    // Filled first and copied at the end, so a failure halfway leaves the caller's info unchanged.
    sModelInfo read;
    cRecordReader in(bytes);
    if (!in.U8(&read.lotSize) || !ReadShortText(in, &read.fileName) ||
        !ReadShortText(in, &read.buildingName)) {
        return false;
    }
    // The two extra records are optional: without one its field keeps the default, but one that is
    // present and too short fails the whole read.
    if (ReadWholeRecord(ExtraTextKey(key), &bytes)) {
        cRecordReader extra(bytes);
        if (!ReadShortText(extra, &read.description)) {
            return false;
        }
    }
    if (ReadWholeRecord(ExtraNumberKey(key), &bytes)) {
        cRecordReader extra(bytes);
        if (!extra.U32(&read.category)) {
            return false;
        }
    }
    info = read;
    return true;
}

bool cBuildingFile::WriteModelInfo(const sQNResKey& key, const sModelInfo& info) {
    sRecordWriter writer;
    if (!BeginRecord(key, &writer)) {
        return false;
    }
    cIQNDBSerialRecord* out = writer.serial;
    // The fields are written while the argument is evaluated, so EndRecord runs even after a
    // failed write and is told the outcome.
    bool ok = EndRecord(&writer, out->WriteU8(info.lotSize) && WriteShortText(out, info.fileName) &&
                                     WriteShortText(out, info.buildingName));
    ok = ok && BeginRecord(ExtraTextKey(key), &writer);
    // Uses writer.serial rather than out, which belongs to the first record. After a failure the
    // short circuit leaves the remaining records unbegun.
    ok = ok && EndRecord(&writer, WriteShortText(writer.serial, info.description));
    ok = ok && BeginRecord(ExtraNumberKey(key), &writer);
    ok = ok && EndRecord(&writer, writer.serial->WriteU32(info.category));
    return ok;
}

bool cBuildingFile::DeleteModelInfo(const sQNResKey& key) {
    // Only the main record decides the result, since the extra ones may rightly be absent.
    const bool ok = DeleteRecord(key);
    DeleteRecord(ExtraTextKey(key));
    DeleteRecord(ExtraNumberKey(key));
    return ok;
}

bool cBuildingFile::DeleteRecord(const sQNResKey& key) {
    return cQNDBSegment::DeleteRecord(&key);
}

bool cBuildingFile::ReadThumbnail(const sQNResKey& key, cQNBuffer** out) {
    return ReadImage16(key, out);
}

bool cBuildingFile::WriteThumbnail(const sQNResKey& key, cQNBuffer* buffer) {
    return WriteImage16(key, buffer);
}

// ---- Enumerators ----------------------------------------------------------------------------

bool cBuildingFile::ForEachOfType(u32 type, BuildingFileCallback callback, void* context) {
    // The list is reference counted: it lives on the heap and goes with the Release below. If the
    // keys cannot be had, no callback is made and the result is still true.
    cQNDBKeyList* list = new cQNDBKeyList;
    list->AddRef();
    std::vector<sQNResKey> keys;
    if (GetKeys(list)) {
        for (u32 i = 0; i < list->GetCount(); ++i) {
            const sQNResKey* key = list->KeyAt(i);
            if (key && key->type == type) {
                keys.push_back(*key);
            }
        }
    }
    list->Release();
    // Sorting makes the order of the calls depend on the keys alone, not on the order in which the
    // file lists them.
    std::sort(keys.begin(), keys.end(),
              [](const sQNResKey& a, const sQNResKey& b) { return QNResKeyLess(&a, &b); });
    // The keys are taken first: a callback may read or write records.
    for (const sQNResKey& key : keys) {
        if (callback) {
            callback(key, context);
        }
    }
    return true;
}

bool cBuildingFile::ForEachModel(BuildingFileCallback callback, void* context) {
    return ForEachOfType(kModelRecordType, callback, context);
}

bool cBuildingFile::ForEachThumbnail(BuildingFileCallback callback, void* context) {
    return ForEachOfType(kThumbnailType, callback, context);
}

bool cBuildingFile::ForEachTexture(BuildingFileCallback callback, void* context) {
    return ForEachOfType(kTextureDescriptorType, callback, context);
}

bool cBuildingFile::ForEachModelInfo(BuildingFileCallback callback, void* context) {
    return ForEachOfType(kModelInfoType, callback, context);
}

bool cBuildingFile::ForEachTextureImage(BuildingFileCallback callback, void* context) {
    // Lists the pixel records alone; in files written by WriteTexture, the descriptor of each has
    // the same group and instance.
    return ForEachOfType(kTextureImageType, callback, context);
}

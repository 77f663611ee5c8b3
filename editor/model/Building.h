// The editable model of one building: N x N columns of block cells taken from one fixed
// pool, the face visibility kept current on every change, the edit operations on top of
// single cells, the slice caches of the views and the undo and redo log.
//
// The renderer, the building files, the export and the views read the pool, the column
// heads, the caches, the dirty map, the bounds, the rotation and the slot table directly;
// only the model changes them. Main thread only.
#pragma once

#include "BlockBox.h"
#include "BlockCell.h"

#include "framework/core/QNString.h"

#include <memory>
#include <vector>

class cQNBuffer;
class cTextureEntry;

enum : u32 {
    kBuildingThumbnailSize = 200,
    kUndoOpCapacity = 32767,
    kUndoOpLimit = 0x7FFE,    // the gate refuses at this many operations
    kUndoSavedLimit = 0x7FFD, // or at this many saved cells
    kTextureSlotCount = 256,
    // The default name and second text: user-interface strings of this group.
    kBuildingTextGroup = 0x63DE4715,
    kBuildingNameString = 0x1D1,
    kBuildingSecondString = 0x1D2,
    // Posted when undo or redo turns the model -90 and +90 degrees.
    kMsgModelRotatedMinus = 0x63CC69AA,
    kMsgModelRotatedPlus = 0x63CC69AB,
};

// Kinds of logged operations.
enum : i8 {
    kUndoPutCell = 1,    // SetCell of the saved cell at the position
    kUndoRemoveCell = 2, // RemoveCell at the position
    kUndoRotateMinus = 3,
    kUndoRotatePlus = 4,
};

// One entry of the slot table: a texture of the library (none when the slot is free) and
// the number of uses. Slot 0 is reserved and means no texture.
struct sTextureSlot {
    cTextureEntry* texture = nullptr;
    u32 count = 0;
};

// One logged operation; the undo kind is negative on the last operation of a group.
struct sUndoOp {
    i8 undoKind = 0;
    i8 redoKind = 0;
    i32 x = 0;
    i32 y = 0;
    i32 z = 0;
    u32 savedIndex = 0;
};

// Rows of a per-column table in one allocation: [row][column], zeroed.
template <typename T> class cCellRows {
public:
    bool Allocate(u32 rows, u32 columns);
    T* const* Rows() const { return m_rows.get(); }
    T* operator[](u32 row) const { return m_rows[row]; }
    void Fill(T value);

private:
    std::unique_ptr<T[]> m_cells;
    std::unique_ptr<T*[]> m_rows;
    u64 m_size = 0;
};

using tShapeMasks = u8[16][4];

// A grid as the model record stores it: cells 0 to C-1 of a pool and the column heads.
struct sStoredGrid {
    u8 rotation = 0;
    u8 lotSize = 0;
    u32 cellCount = 0;                 // C
    const u32* heads = nullptr;        // N x N, column [x][y] at x * N + y
    const sBlockCell* cells = nullptr; // C cells
};

class cBuilding {
public:
    // N is 8, 16, 24 or 32 and H at least 1; otherwise, or when the memory cannot be had,
    // the building is not usable (IsUsable false, empty bounds, every edit refused) and
    // its creator only releases it.
    cBuilding(u32 N, u32 H);
    cBuilding(const cBuilding&) = delete;
    cBuilding& operator=(const cBuilding&) = delete;

    // Made with count 0; each holder takes its own reference.
    u32 AddRef();
    // At 0 the building destroys itself.
    u32 Release();

    bool IsUsable() const { return m_usable; }

    // ---- What the readers use directly ----------------------------------------------
    u8 GetLotSize() const { return m_lotSize; }
    u32 GetN() const { return m_N; }
    u32 GetHeightLimit() const { return m_H; }
    // {0, 0, 0, N, N, H}, H no higher than 511: z 511 is the mark of a free cell.
    const sBlockBox& GetBounds() const { return m_bounds; }
    u32 GetCellCount() const { return m_cellCount; }
    u8 GetRotation() const { return m_rotation; }
    u32 GetFreeHead() const { return m_freeHead; }
    const sBlockCell* GetCells() const { return m_pool.get(); }
    const sBlockCell& GetCell(u32 index) const { return m_pool[index]; }
    // [x][y] cell indices, 0 for none.
    u32* const* GetColumnHeads() const { return m_heads.Rows(); }
    u32* const* GetBaseCells() const { return m_baseCells.Rows(); }
    u32* const* GetPlaneCells() const { return m_planeCells.Rows(); }
    u32* const* GetXSlice() const { return m_xSlice.Rows(); } // [x][z]
    u32* const* GetYSlice() const { return m_ySlice.Rows(); } // [y][z]
    u32* const* GetLayerGrid() const { return m_layerGrid.Rows(); }
    u8* const* GetDirtyMap() const { return m_dirty.Rows(); }
    const sBlockBox& GetLayerBox() const { return m_layerBox; }
    u32 GetLayerCellCount() const { return m_layerCount; }
    // Corner masks by [shape][rotation], filled by BuildShapeMasks.
    const tShapeMasks& GetMaskTop() const { return m_maskTop; }
    const tShapeMasks& GetMaskY() const { return m_maskY; }
    const tShapeMasks& GetMaskX() const { return m_maskX; }
    bool IsModified() const { return m_modified != 0; }
    // The model is stored: a save that put its file in place says so.
    void ClearModified() { m_modified = 0; }
    // A save that did not put its file in place: the work is still unsaved.
    void MarkModified() { m_modified = 1; }
    // 200 x 200 in the display's format, or null without a display.
    cQNBuffer* GetThumbnail() const { return m_thumbnail; }

    // The building information: the name text is the building's name, the second text
    // its file name, the extra text its description and the extra number its category.
    cQNString& GetNameText() { return m_nameText; }
    cQNString& GetSecondText() { return m_secondText; }
    cQNString& GetExtraText() { return m_extraText; }
    u32 GetExtraNumber() const { return m_extraNumber; }
    void SetExtraNumber(u32 number) { m_extraNumber = number; }

    // Takes a stored grid into a building fresh from construction. False, with the
    // building as it was, unless C is 1 to 0x1FFFF, the rotation 0 to 3, and every chain
    // runs from a head below C through links below C, strictly upward and below the height
    // limit, reaching no cell twice. Cells 1 to C-1 that no chain reaches go onto the free
    // list, so the cell count is one more than the cells in chains. The free list goes on
    // from C; the building stays unmodified with an empty log.
    bool LoadStoredGrid(const sStoredGrid& grid);
    // The checks of LoadStoredGrid for a building of N and H, without one: reached[i] is 1
    // for the cells in chains, chained their number.
    static bool CheckStoredGrid(u32 N, u32 H, const sStoredGrid& grid, std::vector<u8>* reached,
                                u32* chained);

    // ---- Cells ------------------------------------------------------------------------
    u32 FindCell(const sBlockPos& pos) const;
    // A template of shape 0 takes the building's rotation (the caller's template with it).
    // False outside the grid, for a template equal to the stored cell, and when the pool
    // stays full after its recovery.
    bool SetCell(const sBlockPos& pos, sBlockCell& cell);
    bool RemoveCell(const sBlockPos& pos);
    // Without the visibility update and the dirty mark.
    bool RemoveCellQuiet(const sBlockPos& pos);
    void FillGroundLayer();
    void CompactPool();
    // Also clears the modified flag: the save path relies on it.
    void RemoveHiddenCells();
    void UpdateFacesOnAdd(const sBlockPos& pos, sBlockCell& cell);
    void UpdateFacesOnRemove(const sBlockPos& pos, sBlockCell& cell);
    void MarkDirty(const sBlockBox& box);

    // ---- Edits --------------------------------------------------------------------------
    bool AddLine(const sBlockPos& from, const sBlockPos& to, sBlockCell& cell);
    bool RemoveLine(const sBlockPos& from, const sBlockPos& to);
    bool FillBox(const sBlockPos& a, const sBlockPos& b, sBlockCell& cell);
    bool ClearBox(const sBlockPos& a, const sBlockPos& b);
    void CopyLayer(const sBlockBox& box);
    void CutLayer(const sBlockBox& box);
    void PasteLayer(const sBlockBox& destination);
    void DropLayer();
    // +90 degrees for a direction of 1 or more, -90 otherwise.
    void Rotate(i32 direction);
    void RotateColumn(u32 index, u32 step);
    // Painting changes only the given record (and the slot table); faces 0 to 5.
    void SetFaceTexture(sBlockCell& cell, u8 face, cTextureEntry* texture);
    void SetFaceTextureParam(sBlockCell& cell, u8 face, cTextureEntry* texture, u8 param);
    void SetFaceDecal(sBlockCell& cell, u8 face, cTextureEntry* texture);
    void SetFaceDecalParam(sBlockCell& cell, u8 face, cTextureEntry* texture, u8 param);
    void GetSlotTexture(cTextureEntry** out, u8 slot) const;
    // 0 in out when all 255 slots are in use.
    void AllocTextureSlot(u8* out, cTextureEntry* texture);
    sTextureSlot* GetTextureSlots() { return m_slots; }
    const sTextureSlot* GetTextureSlots() const { return m_slots; }
    // In place: nothing is recorded or marked, the modified flag stays.
    void ClearAllPaint();
    void BuildShapeMasks();
    void UpdateSlices(const sBlockBox& box, const sBlockPos& cursor);

    // ---- Undo and redo ----------------------------------------------------------------
    bool BeginUndoRecord();
    void ApplyUndoOp(i32 kind);
    bool Undo();
    bool Redo();
    void CloseUndoGroup();
    void ClearUndo();
    i32 GetUndoOpCount() const { return m_opCount; }
    i32 GetRedoLimit() const { return m_redoLimit; }
    u32 GetSavedCellCount() const { return m_savedCount; }
    const sUndoOp& GetUndoOp(u32 index) const { return m_ops[index]; }
    const sBlockCell& GetSavedCell(u32 index) const { return m_savedCells[index]; }

    // The next construction fails its pool allocation.
    static void FailNextAllocationForTesting();

protected:
    // A building lives on the heap and goes with its last reference.
    virtual ~cBuilding();

private:
    bool Allocate(u32 height);
    void Reset();
    void MakeThumbnail();
    bool InGrid(const sBlockPos& pos) const { return BlockBoxContains(pos, m_bounds); }
    // The columns of a box that lie in the grid; false when none does.
    bool GridColumns(const sBlockBox& box, sBlockBox* out) const;
    // Calls visit(x, y) for those columns, x outer.
    template <typename Visit> void ForEachColumn(const sBlockBox& box, Visit visit) const;
    // A cell leaves the free list only while the head has a successor.
    bool PoolHasRoom() const { return m_pool[m_freeHead].GetNext() != 0; }
    u32 TakeFreeCell();
    void PushFreeCell(u32 index);
    void RecoverPool();
    void RemoveHidden();
    // The cells at z - 1 and z + 1 of a column when a walk along it has found them (0 for
    // none), or kLookUp.
    struct sColumnNeighbours {
        u32 below;
        u32 above;
    };
    static constexpr u32 kLookUp = 0xFFFFFFFFu;
    // The cell at z when it is the one given, else 0.
    u32 IfAt(u32 index, i64 z) const;
    bool Unlink(const sBlockPos& pos, u32* index, sColumnNeighbours* around);
    void UnlinkAfter(const sBlockPos& pos, u32 before, u32 at);
    void AddFaces(const sBlockPos& pos, sBlockCell& cell, sColumnNeighbours around);
    void ShowFaces(const sBlockPos& pos, const sBlockCell& cell, sColumnNeighbours around);
    // ShowFaces against a whole cube: the neighbours' faces on the shared sides become
    // visible again, except those resting on the position from above.
    void ShowFacesAround(const sBlockPos& pos, sColumnNeighbours around);
    void PaintFace(sBlockCell& cell, u8 face, cTextureEntry* texture, bool decal, bool param,
                   u8 value);
    bool HasRoomFor(u32 operations) const;
    void Record(i8 undoKind, i8 redoKind, const sBlockPos& pos, const sBlockCell* saved);
    void PostModelMessage(u32 id);

    u8 m_lotSize = 0;
    cQNString m_nameText;
    cQNString m_secondText;
    cQNString m_extraText;
    u32 m_extraNumber = 0;
    cQNBuffer* m_thumbnail = nullptr;
    u32 m_N = 0;
    u32 m_H = 0;
    u32 m_cellCount = 0;
    sBlockBox m_bounds;
    u8 m_rotation = 0;
    u32 m_freeHead = 0;
    std::unique_ptr<sBlockCell[]> m_pool;
    cCellRows<u32> m_heads;
    cCellRows<u32> m_baseCells;
    cCellRows<u32> m_planeCells;
    cCellRows<u32> m_xSlice;
    cCellRows<u32> m_ySlice;
    cCellRows<u32> m_layerGrid;
    cCellRows<u8> m_dirty;
    sBlockBox m_layerBox;
    u32 m_layerCount = 0;
    tShapeMasks m_maskTop = {};
    tShapeMasks m_maskY = {};
    tShapeMasks m_maskX = {};
    sTextureSlot m_slots[kTextureSlotCount];
    u8 m_replaying = 0;
    sUndoOp m_ops[kUndoOpCapacity];
    i32 m_opCount = 0;
    sBlockCell m_savedCells[kUndoOpCapacity];
    i32 m_redoLimit = -1;
    u32 m_savedCount = 0;
    u8 m_modified = 0;
    bool m_usable = false;
    u32 m_refCount = 0;
};

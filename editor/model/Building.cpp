/*
 * Holds a block building as a square grid of columns, each a linked list of pool cells sorted by
 * rising height, and edits it. A head or link of 0 means no cell, so pool cell 0 is kept spare.
 * Lines, boxes, pastes and replayed cell operations go through SetCell and RemoveCell, which keep
 * the lists, the visible-face masks, the dirty flags and the undo log in step. Cell indices are
 * short-lived: when the pool is full, SetCell drops hidden cells and renumbers the rest.
 * UpdateSlices must run again after edits before its grids are read, and CopyLayer depends on one
 * of them.
 */
#include "Building.h"

#include "BlockShape.h"
#include "ModelServices.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/resources/QNLocalizedString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// One flag for the whole process, not per building: the next Allocate that runs consumes it and
// reports failure.
bool g_failNextAllocation = false;

// The six directions: below, above, +y, -y, -x, +x.
constexpr i32 kDelta[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}};
// The corners of each side as bits, in the order of kDelta: 0x33 is corners 0, 1, 4 and 5, the +y
// side. A face lies on a side when its mask has no bit outside the side's mask.
constexpr u8 kSideMask[6] = {0x0F, 0xF0, 0x33, 0xCC, 0x66, 0x99};
// Index of the upward direction in kDelta and in the tables that share its order.
constexpr u32 kAbove = 1;
// A neighbour's corner as seen from this cell, per direction; -1 off the shared side.
constexpr i8 kMirror[6][8] = {
    {-1, -1, -1, -1, 0, 1, 2, 3}, {4, 5, 6, 7, -1, -1, -1, -1}, {-1, -1, 1, 0, -1, -1, 5, 4},
    {3, 2, -1, -1, 7, 6, -1, -1}, {1, -1, -1, 2, 5, -1, -1, 6}, {-1, 0, 3, -1, -1, 4, 7, -1},
};
// Where each corner shows in the outlines from above, along y and along x.
constexpr u8 kMapTop[8] = {4, 5, 6, 7, 4, 5, 6, 7};
// Corners that differ only in y share an entry, so 1 and 2 both count as 1.
constexpr u8 kMapY[8] = {0, 1, 1, 0, 4, 5, 5, 4};
constexpr u8 kMapX[8] = {0, 0, 3, 3, 4, 4, 7, 7};

// The corner masks of every face of every shape at every rotation, and the same masks
// passed through each direction's mirror map (0 for a face off the shared side).
struct sFaceTables {
    // Indexed by shape, then rotation, then face; the last index of mirrored is the direction from
    // the viewing cell to the neighbour that owns the face.
    u8 count[16];
    u8 mask[16][4][8];
    u8 mirrored[16][4][8][6];

    // Turns each face's corners by the rotation and collects them as bits. A face with corners 4
    // to 7 gets the mask 0xF0 at every rotation; seen from the cell above it, direction 0, its
    // mirrored mask is 0x0F, which compares directly with that cell's own base face.
    sFaceTables() : count{}, mask{}, mirrored{} {
        for (u32 shape = 0; shape < 16; ++shape) {
            count[shape] = static_cast<u8>(BlockShapeFaceCount(shape));
            for (u32 rotation = 0; rotation < 4; ++rotation) {
                for (u32 face = 0; face < count[shape]; ++face) {
                    const sShapeFace& record = g_blockShapes[shape].faces[face];
                    u8 own = 0;
                    u8 seen[6] = {};
                    // One corner off the shared side rules the whole face out for that direction,
                    // so a slope that merely touches the side with an edge never counts as
                    // covering it.
                    bool onSide[6] = {true, true, true, true, true, true};
                    for (u8 corner : record.corners) {
                        if (corner == kShapeListEnd) {
                            break;
                        }
                        const u32 k = BlockRotateCorner(rotation, corner);
                        own |= static_cast<u8>(1u << k);
                        for (u32 d = 0; d < 6; ++d) {
                            if (kMirror[d][k] < 0) {
                                onSide[d] = false;
                            } else {
                                seen[d] |= static_cast<u8>(1u << kMirror[d][k]);
                            }
                        }
                    }
                    mask[shape][rotation][face] = own;
                    for (u32 d = 0; d < 6; ++d) {
                        mirrored[shape][rotation][face][d] = onSide[d] ? seen[d] : 0;
                    }
                }
            }
        }
    }
};

// Built once, on the first call, and shared by all buildings.
const sFaceTables& FaceTables() {
    static const sFaceTables tables;
    return tables;
}

// The result may lie outside the grid; FindCell answers 0 for such a position, so callers need no
// bounds test of their own.
sBlockPos Step(const sBlockPos& pos, u32 direction) {
    return {pos.x + kDelta[direction][0], pos.y + kDelta[direction][1],
            pos.z + kDelta[direction][2]};
}

// A cube of rotation 0, as a removed cell stands for its neighbours.
sBlockCell WholeCube() {
    // ShowFaces reads only the shape and the rotation, so nothing else is filled in.
    sBlockCell cube;
    cube.SetShape(0);
    cube.SetRotation(0);
    return cube;
}

} // namespace

// ---- Rows -------------------------------------------------------------------------------

template <typename T> bool cCellRows<T>::Allocate(u32 rows, u32 columns) {
    // Widened before the multiplication, so the product cannot wrap at 32 bits.
    m_size = static_cast<u64>(rows) * columns;
    m_cells.reset(new (std::nothrow) T[m_size]());
    m_rows.reset(new (std::nothrow) T*[rows]);
    // Both arrays or neither: after a failure the size is 0 as well, so Fill writes nothing.
    if (!m_cells || !m_rows) {
        m_cells.reset();
        m_rows.reset();
        m_size = 0;
        return false;
    }
    for (u32 row = 0; row < rows; ++row) {
        // The cells are one contiguous block and the row pointers only point into it, which lets
        // Fill treat the grid as a flat array.
        m_rows[row] = m_cells.get() + static_cast<u64>(row) * columns;
    }
    return true;
}

template <typename T> void cCellRows<T>::Fill(T value) {
    std::fill(m_cells.get(), m_cells.get() + m_size, value);
}

// The member definitions live in this source file, so each element type used elsewhere has to be
// instantiated here.
template class cCellRows<u32>;
template class cCellRows<u8>;

// ---- Construction and lifetime ----------------------------------------------------------

cBuilding::cBuilding(u32 N, u32 H) : m_N(N), m_H(H) {
    m_nameText = cQNLocalizedString(kBuildingNameString, kBuildingTextGroup).GetText();
    m_secondText = cQNLocalizedString(kBuildingSecondString, kBuildingTextGroup).GetText();
    m_lotSize = static_cast<u8>(N / 8);
    for (sUndoOp& op : m_ops) {
        op = sUndoOp{};
    }
    std::memset(static_cast<void*>(m_savedCells), 0, sizeof(m_savedCells));
    // Slot 0 stands for no texture. Clearing an unpainted face still counts this slot down, so it
    // starts at the highest count instead of 0.
    m_slots[0] = {nullptr, 0xFFFFFFFFu};
    const bool sizes = (N == 8 || N == 16 || N == 24 || N == 32) && H >= 1;
    // CheckStoredGrid applies the same limit, so a stored cell that passes it also fits the slices
    // allocated for this height.
    const u32 height = std::min<u32>(H, kBlockFreeZ);
    if (!sizes || !Allocate(height)) {
        // Nothing lies inside empty bounds: whatever a creator still calls does nothing.
        m_bounds = sBlockBox{};
        return;
    }
    m_usable = true;
    // Must be set before Reset, which rebuilds the bounds but takes the height from the old ones.
    m_bounds = {0, 0, 0, static_cast<i32>(N), static_cast<i32>(N), static_cast<i32>(height)};
    Reset();
    MakeThumbnail();
}

// Gives back the reference that MakeThumbnail kept.
cBuilding::~cBuilding() {
    if (m_thumbnail) {
        m_thumbnail->Release();
        m_thumbnail = nullptr;
    }
}

bool cBuilding::Allocate(u32 height) {
    if (g_failNextAllocation) {
        g_failNextAllocation = false;
        return false;
    }
    m_pool.reset(new (std::nothrow) sBlockCell[kBlockPoolSize]);
    if (!m_pool) {
        return false;
    }
    // Reset writes every other cell; the spare first cell starts as zeros.
    std::memset(static_cast<void*>(m_pool.get()), 0, sizeof(sBlockCell));
    // The first grid that fails stops the chain. The pool is then freed too, and the constructor
    // leaves the building unusable.
    const bool rows = m_heads.Allocate(m_N, m_N) && m_baseCells.Allocate(m_N, m_N) &&
                      m_planeCells.Allocate(m_N, m_N) && m_layerGrid.Allocate(m_N, m_N) &&
                      m_dirty.Allocate(m_N, m_N) && m_xSlice.Allocate(m_N, height) &&
                      m_ySlice.Allocate(m_N, height);
    if (!rows) {
        m_pool.reset();
        return false;
    }
    return true;
}

// Empties the grid by relinking the whole pool as one free list, 1, 2, 3 and so on, with 0 after
// the last cell. Every column is marked dirty because the slice grids no longer match.
void cBuilding::Reset() {
    m_bounds = {0, 0, 0, static_cast<i32>(m_N), static_cast<i32>(m_N), m_bounds.d};
    m_freeHead = 1;
    m_pool[0].link = 0;
    for (u32 i = 1; i < kBlockPoolSize; ++i) {
        m_pool[i].Clear();
        m_pool[i].SetNext(i + 1 < kBlockPoolSize ? i + 1 : 0);
    }
    m_heads.Fill(0);
    m_planeCells.Fill(0);
    m_layerGrid.Fill(0);
    m_dirty.Fill(1);
    // The spare cell 0 is counted, so an empty building has a count of 1 and the count is also the
    // first index past a compacted pool.
    m_cellCount = 1;
    m_layerCount = 0;
    ClearUndo();
}

// A thumbnail is optional: without a display, or when the buffer cannot be made, m_thumbnail is
// simply not set and the building stays usable.
void cBuilding::MakeThumbnail() {
    cIQNDisplay* display = ModelDisplay();
    cQNBuffer* buffer = nullptr;
    if (!display || !display->CreateBuffer(&buffer) || !buffer) {
        return;
    }
    sQNPixelFormat format;
    display->GetPixelFormat(&format);
    if (!buffer->Init(kBuildingThumbnailSize, kBuildingThumbnailSize, format, nullptr, sQNZFormat{},
                      0, false)) {
        // The buffer is not stored yet, so its reference has to be dropped here.
        buffer->Release();
        return;
    }
    const sQNRect whole{0, 0, kBuildingThumbnailSize, kBuildingThumbnailSize};
    // A refused lock is no reason to give up the buffer; it is kept without being filled.
    if (buffer->Lock(1)) {
        buffer->FillRect(0, &whole, nullptr);
        buffer->Unlock(1);
    }
    m_thumbnail = buffer;
}

u32 cBuilding::AddRef() {
    return ++m_refCount;
}

// The last release deletes the object, so the caller must not touch the pointer after a return of
// 0.
u32 cBuilding::Release() {
    if (m_refCount <= 1) {
        m_refCount = 0;
        delete this;
        return 0;
    }
    return --m_refCount;
}

void cBuilding::FailNextAllocationForTesting() {
    g_failNextAllocation = true;
}

// ---- Stored grids -------------------------------------------------------------------------

bool cBuilding::CheckStoredGrid(u32 N, u32 H, const sStoredGrid& grid, std::vector<u8>* reached,
                                u32* chained) {
    // The count includes the spare cell 0, so 1 describes an empty grid and valid indices run from
    // 1 to count - 1. It must stay below the pool size so that LoadStoredGrid can use it as the
    // index of a free cell.
    const u32 count = grid.cellCount;
    if (!grid.heads || !grid.cells || count == 0 || count >= kBlockPoolSize || grid.rotation > 3) {
        return false;
    }
    reached->assign(count, 0);
    const u32 depth = std::min<u32>(H, kBlockFreeZ);
    *chained = 0;
    for (u32 column = 0; column < N * N; ++column) {
        // Starts below the lowest height, so a first cell at z 0 passes.
        i64 below = -1;
        for (u32 index = grid.heads[column]; index != 0;) {
            // Refusing a cell met before ends the walk on a looped list and also catches two
            // columns that share cells, which a later edit of one would corrupt.
            if (index >= count || (*reached)[index]) {
                return false;
            }
            const sBlockCell& cell = grid.cells[index];
            const u32 z = cell.GetZ();
            // Heights must rise strictly: 0, 2, 5 passes, 0, 2, 2 does not. FindCell stops at the
            // first height that is not lower, so it would miss cells in an unsorted column.
            if (z >= depth || i64{z} <= below) {
                return false;
            }
            (*reached)[index] = 1;
            ++*chained;
            below = z;
            index = cell.GetNext();
        }
    }
    return true;
}

// Copies a stored grid into a building that holds no cells and no layer, and returns false
// otherwise. Indices in the stored heads and links are kept as they are, since the cells land at
// the same places in the pool.
bool cBuilding::LoadStoredGrid(const sStoredGrid& grid) {
    const u32 count = grid.cellCount;
    // Every check runs before anything changes: a refused grid leaves the building whole.
    std::vector<u8> reached;
    u32 chained = 0;
    if (!m_usable || m_cellCount != 1 || m_layerCount != 0 ||
        !CheckStoredGrid(m_N, m_H, grid, &reached, &chained)) {
        return false;
    }
    std::memcpy(static_cast<void*>(m_pool.get()), grid.cells, sizeof(sBlockCell) * count);
    for (u32 x = 0; x < m_N; ++x) {
        // The stored heads are one flat array with x as the outer index, the same order
        // CheckStoredGrid walks.
        std::memcpy(m_heads[x], grid.heads + x * m_N, sizeof(u32) * m_N);
    }
    // The pool from construction runs on from C.
    m_freeHead = count;
    // Stored cells that no column reaches become free. With a count of 10 and 7 chained cells, two
    // of the indices 1 to 9 go onto the free list and m_cellCount becomes 8. Running downwards
    // leaves the lowest of them at the head.
    for (u32 index = count - 1; index >= 1; --index) {
        if (!reached[index]) {
            PushFreeCell(index);
        }
    }
    m_cellCount = chained + 1;
    m_rotation = grid.rotation;
    m_lotSize = grid.lotSize;
    m_dirty.Fill(1);
    ClearUndo();
    m_modified = 0;
    return true;
}

// ---- Pool ---------------------------------------------------------------------------------

u32 cBuilding::TakeFreeCell() {
    const u32 index = m_freeHead;
    m_freeHead = m_pool[index].GetNext();
    return index;
}

// The freed cell becomes the head, so it is the next one handed out; its contents are cleared, and
// anything still needed from it must be copied before.
void cBuilding::PushFreeCell(u32 index) {
    m_pool[index].Clear();
    m_pool[index].SetNext(m_freeHead);
    m_freeHead = index;
}

// Makes room by dropping hidden cells and then packing the pool. Every cell index held by a caller
// is stale afterwards, and a floating layer is gone.
void cBuilding::RecoverPool() {
    // The recovery only takes out what cannot be seen: unsaved edits stay unsaved.
    const u8 modified = m_modified;
    RemoveHidden();
    CompactPool();
    m_modified = modified;
}

// Flattens both boxes to one level, so only x and y decide; callers visit nothing when it returns
// false.
bool cBuilding::GridColumns(const sBlockBox& box, sBlockBox* out) const {
    const sBlockBox columns{box.x, box.y, 0, box.w, box.h, 1};
    const sBlockBox grid{0, 0, 0, m_bounds.w, m_bounds.h, 1};
    return IntersectBlockBoxes(columns, grid, out);
}

template <typename Visit> void cBuilding::ForEachColumn(const sBlockBox& box, Visit visit) const {
    sBlockBox part;
    if (!GridColumns(box, &part)) {
        return;
    }
    for (i32 x = part.x; x < part.x + part.w; ++x) {
        for (i32 y = part.y; y < part.y + part.h; ++y) {
            visit(x, y);
        }
    }
}

// ---- Cells --------------------------------------------------------------------------------

u32 cBuilding::FindCell(const sBlockPos& pos) const {
    if (!InGrid(pos)) {
        return 0;
    }
    u32 index = m_heads[pos.x][pos.y];
    while (index && static_cast<i32>(m_pool[index].GetZ()) < pos.z) {
        index = m_pool[index].GetNext();
    }
    return index && static_cast<i32>(m_pool[index].GetZ()) == pos.z ? index : 0;
}

bool cBuilding::SetCell(const sBlockPos& pos, sBlockCell& cell) {
    if (!InGrid(pos)) {
        return false;
    }
    // A cell of shape 0 takes the building's current rotation. This is written into the caller's
    // cell, and comes before the comparison so that an identical cube is recognised.
    if (cell.GetShape() == 0) {
        cell.SetRotation(m_rotation);
    }
    // Points into the grid of heads, which compaction rewrites but never moves, so it stays valid
    // where before and at do not.
    u32* head = &m_heads[pos.x][pos.y];
    u32 before = 0;
    u32 at = *head;
    const auto walk = [&] {
        before = 0;
        at = *head;
        while (at && static_cast<i32>(m_pool[at].GetZ()) < pos.z) {
            before = at;
            at = m_pool[at].GetNext();
        }
    };
    walk();

    // The cell that will follow the new one; kept apart because assigning the cell below
    // overwrites its link.
    u32 index = 0;
    u32 successor = 0;
    bool record = true;
    if (at && static_cast<i32>(m_pool[at].GetZ()) == pos.z) {
        if (m_pool[at] == cell) {
            return false;
        }
        // Both halves of a replacement go into the log, or neither: redo of half of one
        // would delete the cell.
        record = HasRoomFor(2);
        if (record) {
            Record(kUndoPutCell, kUndoRemoveCell, pos, &m_pool[at]);
        }
        // A replacement reuses the pool cell, so the link that leads to it stays right and the
        // count does not change.
        index = at;
        successor = m_pool[at].GetNext();
        // The old cell may have covered faces that the new one leaves open.
        ShowFacesAround(pos, {IfAt(before, pos.z - 1), IfAt(successor, pos.z + 1)});
    } else {
        if (!PoolHasRoom()) {
            RecoverPool();
            if (!PoolHasRoom()) {
                return false;
            }
            walk(); // the compaction renumbered the column
        }
        // Takes a cell and hooks it in between before and at; with no cell before it, it becomes
        // the column's head.
        index = TakeFreeCell();
        if (before) {
            m_pool[before].SetNext(index);
        } else {
            *head = index;
        }
        successor = at;
        ++m_cellCount;
    }
    m_pool[index] = cell;
    m_pool[index].SetNext(successor);
    // Runs once the cell is in place. The neighbours below and above are passed only if they are
    // directly adjacent, which spares AddFaces two column searches.
    AddFaces(pos, m_pool[index], {IfAt(before, pos.z - 1), IfAt(successor, pos.z + 1)});
    // An addition is undone by a removal. For a replacement this is the second of two records:
    // undo runs backwards, so it removes the new cell first and then puts the old one back.
    if (record) {
        Record(kUndoRemoveCell, kUndoPutCell, pos, &cell);
    }
    m_dirty[pos.x][pos.y] = 1;
    m_modified = 1;
    return true;
}

// The height is 64-bit and signed, so the level below z 0 is -1 and matches no cell.
u32 cBuilding::IfAt(u32 index, i64 z) const {
    return index && m_pool[index].GetZ() == z ? index : 0;
}

// Takes the cell at a position out of its column and reports its direct neighbours. Nothing is
// changed and the outputs are left alone when there is no such cell; otherwise the index returned
// already belongs to the free list.
bool cBuilding::Unlink(const sBlockPos& pos, u32* index, sColumnNeighbours* around) {
    if (!InGrid(pos)) {
        return false;
    }
    u32 before = 0;
    u32 at = m_heads[pos.x][pos.y];
    while (at && static_cast<i32>(m_pool[at].GetZ()) < pos.z) {
        before = at;
        at = m_pool[at].GetNext();
    }
    if (!at || static_cast<i32>(m_pool[at].GetZ()) != pos.z) {
        return false;
    }
    *around = {IfAt(before, pos.z - 1), IfAt(m_pool[at].GetNext(), pos.z + 1)};
    UnlinkAfter(pos, before, at);
    *index = at;
    return true;
}

// The caller supplies the predecessor, or 0 if the cell is the head. The order matters: the column
// is closed first, then the cell is saved for undo with its link zeroed, and only then freed,
// because freeing clears it.
void cBuilding::UnlinkAfter(const sBlockPos& pos, u32 before, u32 at) {
    if (before) {
        m_pool[before].SetNext(m_pool[at].GetNext());
    } else {
        m_heads[pos.x][pos.y] = m_pool[at].GetNext();
    }
    m_pool[at].SetNext(0);
    Record(kUndoPutCell, kUndoRemoveCell, pos, &m_pool[at]);
    PushFreeCell(at);
    --m_cellCount;
    m_modified = 1;
}

bool cBuilding::RemoveCell(const sBlockPos& pos) {
    u32 index = 0;
    sColumnNeighbours around{};
    if (!Unlink(pos, &index, &around)) {
        return false;
    }
    ShowFaces(pos, m_pool[index], around);
    m_dirty[pos.x][pos.y] = 1;
    return true;
}

// Leaves the neighbours' visible faces and the dirty flag as they were, so a caller has to bring
// those up to date by other means.
bool cBuilding::RemoveCellQuiet(const sBlockPos& pos) {
    u32 index = 0;
    sColumnNeighbours around{};
    return Unlink(pos, &index, &around);
}

void cBuilding::FillGroundLayer() {
    for (i32 x = 0; x < m_bounds.w; ++x) {
        for (i32 y = 0; y < m_bounds.h; ++y) {
            // The column is sorted, so looking at its head is enough to tell whether height 0 is
            // taken.
            const u32 head = m_heads[x][y];
            if (head && m_pool[head].GetZ() == 0) {
                continue;
            }
            sBlockCell ground;
            ground.SetShape(kBlockGroundShape);
            ground.SetZ(0);
            // The result is ignored: a column for which the pool has no room is left without
            // ground.
            SetCell({x, y, 0}, ground);
        }
    }
}

// Packs the cells into indices 1 to count - 1, ordered by x, then y, then height, and rebuilds the
// free list behind them. It sorts in place, with no second array, so it needs no memory when the
// pool is full. All indices held elsewhere become stale.
void cBuilding::CompactPool() {
    if (!m_usable) {
        return;
    }
    // Layer cells sit in the pool but in no column and are not in the count, so the packing would
    // overwrite them.
    DropLayer();
    const u32 count = m_cellCount;

    // Cells numbered at or above the count move into the free cells below it.
    u32 cursor = 0;
    for (i32 x = 0; x < m_bounds.w; ++x) {
        for (i32 y = 0; y < m_bounds.h; ++y) {
            u32 before = 0;
            u32 at = m_heads[x][y];
            while (at) {
                // Read before the move, because at is about to name the cell's new place. With a
                // count of 4 and cells at 1, 3 and 9, cell 9 moves to 2.
                const u32 next = m_pool[at].GetNext();
                if (at >= count) {
                    while (cursor < count && !m_pool[cursor].IsFree()) {
                        ++cursor;
                    }
                    if (cursor >= count) {
                        return; // cannot happen while the count is right
                    }
                    m_pool[cursor] = m_pool[at];
                    if (before) {
                        m_pool[before].SetNext(cursor);
                    } else {
                        m_heads[x][y] = cursor;
                    }
                    at = cursor;
                }
                before = at;
                at = next;
            }
        }
    }

    // Every cell from the count upwards is free now, including those just copied down, so the list
    // is rebuilt rather than extended.
    for (u32 i = count; i < kBlockPoolSize; ++i) {
        m_pool[i].Clear();
        m_pool[i].SetNext(i + 1 < kBlockPoolSize ? i + 1 : 0);
    }
    m_freeHead = count;

    // Number the cells in column order; each next word names the cell's place + 1.
    u32 number = 1;
    for (i32 x = 0; x < m_bounds.w; ++x) {
        for (i32 y = 0; y < m_bounds.h; ++y) {
            u32 at = m_heads[x][y];
            if (at) {
                m_heads[x][y] = number;
            }
            while (at) {
                const u32 next = m_pool[at].GetNext();
                m_pool[at].SetNext(number + 1);
                ++number;
                at = next;
            }
        }
    }
    // A cell whose link says q + 1 belongs at q. If place 1 holds a cell with link 4, it is
    // swapped to place 3 and whatever came back is tested again. Each swap brings one cell home,
    // so the loop ends.
    for (u32 p = 1; p < count; ++p) {
        while (m_pool[p].GetNext() != p + 1) {
            std::swap(m_pool[p], m_pool[m_pool[p].GetNext() - 1]);
        }
    }
    // After sorting each link simply names the following place, which would run one column into
    // the next. The cell just before a column's head ends the previous column, so its link becomes
    // 0; head 1 has nothing before it.
    for (i32 x = 0; x < m_bounds.w; ++x) {
        for (i32 y = 0; y < m_bounds.h; ++y) {
            if (m_heads[x][y] > 1) {
                m_pool[m_heads[x][y] - 1].SetNext(0);
            }
        }
    }
    m_pool[count - 1].SetNext(0);
}

// Counts the result as unmodified whatever the state was before, where RecoverPool restores the
// earlier flag.
void cBuilding::RemoveHiddenCells() {
    RemoveHidden();
    m_modified = 0;
}

// Works in three passes: recompute every cell's visible faces, mark the cells that show none, then
// remove the marked ones. The removals go into the undo log like any others, as long as it has
// room and no replay is running.
void cBuilding::RemoveHidden() {
    if (!m_usable) {
        return;
    }
    UpdateSlices(m_bounds, {0, 0, 1});
    for (i32 x = 0; x < m_bounds.w; ++x) {
        for (i32 y = 0; y < m_bounds.h; ++y) {
            u32 before = 0;
            for (u32 at = m_heads[x][y]; at; before = at, at = m_pool[at].GetNext()) {
                const i32 z = static_cast<i32>(m_pool[at].GetZ());
                AddFaces({x, y, z}, m_pool[at],
                         {IfAt(before, z - 1), IfAt(m_pool[at].GetNext(), z + 1)});
            }
        }
    }
    for (i32 x = 0; x < m_bounds.w; ++x) {
        for (i32 y = 0; y < m_bounds.h; ++y) {
            for (u32 at = m_heads[x][y]; at; at = m_pool[at].GetNext()) {
                if (m_pool[at].visible == 0) {
                    // A bit above the at most eight face bits. Marking first fixes the choice:
                    // removing a cell shows faces of its neighbours, so hidden cells next to it
                    // would otherwise survive. In a solid 4 by 4 by 4 block of cubes all eight
                    // inner cells go.
                    m_pool[at].visible = 0x100;
                }
            }
        }
    }
    for (i32 x = 0; x < m_bounds.w; ++x) {
        for (i32 y = 0; y < m_bounds.h; ++y) {
            u32 kept = 0; // the last cell of the column that stays
            u32 at = m_heads[x][y];
            while (at) {
                // Read first, since removing the cell clears its link.
                const u32 next = m_pool[at].GetNext();
                if (m_pool[at].visible & 0x100) {
                    const sBlockPos pos{x, y, static_cast<i32>(m_pool[at].GetZ())};
                    UnlinkAfter(pos, kept, at);
                    // What lay against the removed cell can be seen now.
                    ShowFacesAround(pos, {IfAt(kept, pos.z - 1), IfAt(next, pos.z + 1)});
                } else {
                    kept = at;
                }
                at = next;
            }
        }
    }
    // The first call filled the slice grids with indices that the removals may have freed, so they
    // are built again.
    UpdateSlices(m_bounds, {0, 0, 0});
}

// For callers that do not know the column's neighbours: kLookUp makes AddFaces search for them.
void cBuilding::UpdateFacesOnAdd(const sBlockPos& pos, sBlockCell& cell) {
    AddFaces(pos, cell, {kLookUp, kLookUp});
}

void cBuilding::UpdateFacesOnRemove(const sBlockPos& pos, sBlockCell& cell) {
    ShowFaces(pos, cell, {kLookUp, kLookUp});
}

// Works out which faces of a new cell are visible and hides the neighbours' faces it covers. It
// never shows a neighbour's face again; that is what ShowFaces is for, so a replacement calls that
// first.
void cBuilding::AddFaces(const sBlockPos& pos, sBlockCell& cell, sColumnNeighbours around) {
    const sFaceTables& tables = FaceTables();
    const u32 shape = cell.GetShape();
    const u32 rotation = cell.GetRotation();
    u32 neighbour[6] = {around.below, around.above};
    bool looked[6] = {around.below != kLookUp, around.above != kLookUp};
    cell.visible = 0;
    for (u32 i = 0; i < tables.count[shape]; ++i) {
        cell.visible |= 1u << i;
        const u8 own = tables.mask[shape][rotation][i];
        for (u32 d = 0; d < 6; ++d) {
            // Only a face lying wholly on a side can touch the neighbour there; an inner or sloped
            // face passes no direction and stays visible.
            if (own & ~kSideMask[d]) {
                continue;
            }
            // Each neighbour is searched for at most once per call, and only when a face needs it.
            if (!looked[d]) {
                neighbour[d] = FindCell(Step(pos, d));
                looked[d] = true;
            }
            if (!neighbour[d]) {
                continue;
            }
            sBlockCell& other = m_pool[neighbour[d]];
            const u32 otherShape = other.GetShape();
            const u32 otherRotation = other.GetRotation();
            for (u32 j = 0; j < tables.count[otherShape]; ++j) {
                const u8 seen = tables.mirrored[otherShape][otherRotation][j][d];
                if (!seen) {
                    continue;
                }
                // A face is hidden when the other one has all of its corners. A full side 0x33
                // against a triangle seen as 0x13 hides the triangle but stays visible itself;
                // equal masks hide both.
                if ((seen & own) == own) {
                    cell.visible &= ~(1u << i);
                }
                if ((own & seen) == seen) {
                    other.visible &= ~(1u << j);
                }
            }
        }
    }
}

// Shows the neighbours' faces that lay against a cell. No overlap is tested: a face on the shared
// side can be covered only by the cell on the other side of it, and that one is going away.
void cBuilding::ShowFaces(const sBlockPos& pos, const sBlockCell& cell, sColumnNeighbours around) {
    const sFaceTables& tables = FaceTables();
    const u32 shape = cell.GetShape();
    const u32 rotation = cell.GetRotation();
    for (u32 i = 0; i < tables.count[shape]; ++i) {
        const u8 own = tables.mask[shape][rotation][i];
        for (u32 d = 0; d < 6; ++d) {
            // Faces of the cell above that rest on the removed one stay hidden.
            if ((own & ~kSideMask[d]) || d == kAbove) {
                continue;
            }
            const u32 at =
                d == 0 && around.below != kLookUp ? around.below : FindCell(Step(pos, d));
            if (!at) {
                continue;
            }
            sBlockCell& other = m_pool[at];
            const u32 otherShape = other.GetShape();
            const u32 otherRotation = other.GetRotation();
            for (u32 j = 0; j < tables.count[otherShape]; ++j) {
                if (tables.mirrored[otherShape][otherRotation][j][d]) {
                    other.visible |= 1u << j;
                }
            }
        }
    }
}

// Uses a cube in place of the real shape, so that neighbours are treated on every side where a
// cube has a face.
void cBuilding::ShowFacesAround(const sBlockPos& pos, sColumnNeighbours around) {
    ShowFaces(pos, WholeCube(), around);
}

void cBuilding::MarkDirty(const sBlockBox& box) {
    ForEachColumn(box, [&](i32 x, i32 y) { m_dirty[x][y] = 1; });
}

// ---- Lines and boxes ------------------------------------------------------------------------

namespace {

// Calls handle for each position of the line from one position to another, as the
// editor's line tool draws it: along at most two axes, one position per step of the
// longer one, then the end.
template <typename Handle>
void WalkLine(const sBlockPos& from, const sBlockPos& to, Handle handle) {
    const i32 a[3] = {from.x, from.y, from.z};
    const i32 b[3] = {to.x, to.y, to.z};
    int same = 0;
    for (int axis = 0; axis < 3; ++axis) {
        // Counts the axes that do not move. With none, a line through space, or with all three, a
        // single point, only the end position is handled.
        same += a[axis] == b[axis];
    }
    if (same == 0 || same == 3) {
        handle(to);
        return;
    }
    // The pair of axes (u, v) the line runs in; with one moving axis v stands still.
    int u = -1;
    int v = -1;
    for (int axis = 0; axis < 3; ++axis) {
        if (a[axis] == b[axis]) {
            continue;
        }
        (u < 0 ? u : v) = axis;
    }
    i32 at[3] = {from.x, from.y, from.z};
    // The differences are 64-bit because the two ends may lie further apart than 32 bits can hold.
    const i64 du = static_cast<i64>(b[u]) - a[u];
    const i64 dv = v < 0 ? 0 : static_cast<i64>(b[v]) - a[v];
    const i32 su = (du > 0) - (du < 0);
    const i32 sv = (dv > 0) - (dv < 0);
    // The longer axis moves at every step and the shorter one only when the error calls for it.
    // With a single moving axis dv is 0, so steep is false and the error never gets above 0, and
    // at[v] with v at -1 is never touched.
    const bool steep = std::abs(du) < std::abs(dv);
    const i64 major = steep ? std::abs(dv) : std::abs(du);
    const i64 minor = steep ? std::abs(du) : std::abs(dv);
    // Traced from (0, 0) to (5, 2): the error starts at -1 and the positions are (0, 0), (1, 0),
    // (2, 1), (3, 1), (4, 2) and finally (5, 2).
    i64 error = 2 * minor - major;
    for (i64 step = 0; step < major; ++step) {
        handle(sBlockPos{at[0], at[1], at[2]});
        while (error > 0) {
            if (steep) {
                at[u] += su;
            } else {
                at[v] += sv;
            }
            error -= 2 * major;
        }
        if (steep) {
            at[v] += sv;
        } else {
            at[u] += su;
        }
        error += 2 * minor;
    }
    // The loop stops one step short, so the end is handled exactly once.
    handle(to);
}

} // namespace

// The caller's cell serves as the template and ends up with the height of the last position.
// Positions that SetCell refuses are skipped, and the result is true regardless.
bool cBuilding::AddLine(const sBlockPos& from, const sBlockPos& to, sBlockCell& cell) {
    WalkLine(from, to, [&](const sBlockPos& pos) {
        cell.SetZ(static_cast<u32>(pos.z));
        SetCell(pos, cell);
    });
    return true;
}

bool cBuilding::RemoveLine(const sBlockPos& from, const sBlockPos& to) {
    WalkLine(from, to, [&](const sBlockPos& pos) { RemoveCell(pos); });
    return true;
}

namespace {

// Calls visit at every position of the box spanned by a and b, both included, x outer and
// z inner; 64-bit counters, since the corners may lie anywhere.
template <typename Visit> void ForEachInBox(const sBlockPos& a, const sBlockPos& b, Visit visit) {
    // The two corners may come in any order.
    for (i64 x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
        for (i64 y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
            for (i64 z = std::min(a.z, b.z); z <= std::max(a.z, b.z); ++z) {
                visit(sBlockPos{static_cast<i32>(x), static_cast<i32>(y), static_cast<i32>(z)});
            }
        }
    }
}

} // namespace

// Positions outside the grid are visited too and refused one by one by SetCell, so a huge box
// costs time even where it changes nothing.
bool cBuilding::FillBox(const sBlockPos& a, const sBlockPos& b, sBlockCell& cell) {
    ForEachInBox(a, b, [&](const sBlockPos& pos) {
        cell.SetZ(static_cast<u32>(pos.z));
        SetCell(pos, cell);
    });
    return true;
}

bool cBuilding::ClearBox(const sBlockPos& a, const sBlockPos& b) {
    ForEachInBox(a, b, [&](const sBlockPos& pos) { RemoveCell(pos); });
    return true;
}

// ---- Floating layer -------------------------------------------------------------------------

void cBuilding::DropLayer() {
    if (m_layerCount == 0) {
        return;
    }
    ForEachColumn(m_layerBox, [&](i32 x, i32 y) {
        if (m_layerGrid[x][y] && m_layerCount > 0) {
            PushFreeCell(m_layerGrid[x][y]);
            --m_layerCount;
        }
    });
    m_layerCount = 0;
}

// Copies one level of the box into cells of its own, replacing any earlier layer. The plane grid
// must come from an UpdateSlices call with the cursor at box.z, since a column whose plane cell is
// at another height is treated as empty.
void cBuilding::CopyLayer(const sBlockBox& box) {
    if (!m_usable) {
        return;
    }
    DropLayer();
    m_layerBox = box;
    ForEachColumn(box, [&](i32 x, i32 y) {
        const u32 plane = m_planeCells[x][y];
        u32 copy = 0;
        if (plane && static_cast<i32>(m_pool[plane].GetZ()) == box.z && PoolHasRoom()) {
            copy = TakeFreeCell();
            // The copy still carries the original's link into its column; cutting it keeps the
            // layer cell on its own.
            m_pool[copy] = m_pool[plane];
            m_pool[copy].SetNext(0);
            ++m_layerCount;
        }
        m_layerGrid[x][y] = copy;
    });
}

// The copy comes first, as it reads the cells that are then removed.
void cBuilding::CutLayer(const sBlockBox& box) {
    CopyLayer(box);
    // Only what the layer holds leaves the model: a cell that found no room stays.
    ForEachColumn(box, [&](i32 x, i32 y) {
        if (m_layerGrid[x][y]) {
            RemoveCell({x, y, box.z});
        }
    });
}

void cBuilding::PasteLayer(const sBlockBox& destination) {
    if (m_layerCount == 0) {
        return;
    }
    // Offset from the layer's origin to the destination's: with the layer at x 4 and the
    // destination at x 10, column 5 lands in column 11. The layer itself is not used up and can be
    // pasted again.
    const i64 dx = static_cast<i64>(destination.x) - m_layerBox.x;
    const i64 dy = static_cast<i64>(destination.y) - m_layerBox.y;
    ForEachColumn(m_layerBox, [&](i32 x, i32 y) {
        // A compaction inside SetCell drops the layer; its grid is stale from then on.
        const u32 at = m_layerCount ? m_layerGrid[x][y] : 0;
        const i64 tx = x + dx;
        const i64 ty = y + dy;
        if (!at || tx < 0 || ty < 0 || tx >= m_bounds.w || ty >= m_bounds.h) {
            return;
        }
        const sBlockPos target{static_cast<i32>(tx), static_cast<i32>(ty), destination.z};
        // The destination also clips: a layer wider than it is cut off at its edge.
        if (!BlockBoxContains(target, destination)) {
            return;
        }
        // A copy, because SetCell writes to the cell it is given and may free or renumber the
        // layer's own cell.
        sBlockCell cell = m_pool[at];
        cell.SetZ(static_cast<u32>(destination.z));
        SetCell(target, cell);
    });
}

// ---- Rotation -------------------------------------------------------------------------------

void cBuilding::Rotate(i32 direction) {
    const u32 step = direction >= 1 ? 1 : 3;
    m_rotation = static_cast<u8>((m_rotation + step) & 3u);
    const i32 w = m_bounds.w;
    const i32 n = w / 2;
    // Each round handles four columns that trade places, so one quarter of the grid covers it all;
    // the side is even and there is no middle column. With a side of 8, i 1 and j 2 they are (1,
    // 2), (2, 6), (6, 5) and (5, 1), and a step of 1 brings (2, 6) to (1, 2).
    for (i32 i = 0; i < n; ++i) {
        for (i32 j = 0; j < n; ++j) {
            u32& a = m_heads[i][j];
            u32& b = m_heads[j][w - 1 - i];
            u32& c = m_heads[w - 1 - i][w - 1 - j];
            u32& d = m_heads[w - 1 - j][i];
            const u32 old = a;
            if (step == 1) {
                a = b;
                b = c;
                c = d;
                d = old;
            } else {
                a = d;
                d = c;
                c = b;
                b = old;
            }
            RotateColumn(a, step);
            RotateColumn(b, step);
            RotateColumn(c, step);
            RotateColumn(d, step);
        }
    }
    // The undo kind is the opposite turn. No cell is saved, since turning back restores
    // everything.
    if (step == 1) {
        Record(kUndoRotateMinus, kUndoRotatePlus, {}, nullptr);
    } else {
        Record(kUndoRotatePlus, kUndoRotateMinus, {}, nullptr);
    }
}

void cBuilding::RotateColumn(u32 index, u32 step) {
    for (u32 at = index; at; at = m_pool[at].GetNext()) {
        // Wraps within 0 to 3: a step of 3 takes rotation 0 to 3 and rotation 1 to 0.
        m_pool[at].SetRotation((m_pool[at].GetRotation() + step) & 3u);
    }
}

// ---- Painting -------------------------------------------------------------------------------

void cBuilding::PaintFace(sBlockCell& cell, u8 face, cTextureEntry* texture, bool decal, bool param,
                          u8 value) {
    // A seventh face has no paint record: it lies outside the cell's bytes.
    if (face >= kBlockPaintedFaces) {
        return;
    }
    sFacePaint& paint = cell.paint[face];
    u8& slot = decal ? paint.decal : paint.texture;
    u8& parameter = decal ? paint.decalParam : paint.textureParam;
    // No texture means clear the face. A slot whose count drops to 0 loses its texture pointer,
    // which is how AllocTextureSlot recognises a free slot.
    if (!texture) {
        sTextureSlot& held = m_slots[slot];
        slot = 0;
        if (param) {
            parameter = 0;
        }
        if (--held.count == 0) {
            held.texture = nullptr;
        }
        return;
    }
    u8 found = 0;
    // Starts at 1, since 0 means that nothing was found and is also the slot of an unpainted face.
    for (u32 s = 1; s < kTextureSlotCount && !found; ++s) {
        if (m_slots[s].texture == texture) {
            found = static_cast<u8>(s);
        }
    }
    if (!found) {
        AllocTextureSlot(&found, texture);
        // With every slot taken the face keeps its old paint and parameter.
        if (!found) {
            return;
        }
    }
    slot = found;
    if (param) {
        parameter = value;
    }
    ++m_slots[found].count;
}

void cBuilding::SetFaceTexture(sBlockCell& cell, u8 face, cTextureEntry* texture) {
    PaintFace(cell, face, texture, false, false, 0);
}

void cBuilding::SetFaceTextureParam(sBlockCell& cell, u8 face, cTextureEntry* texture, u8 param) {
    PaintFace(cell, face, texture, false, true, param);
}

void cBuilding::SetFaceDecal(sBlockCell& cell, u8 face, cTextureEntry* texture) {
    PaintFace(cell, face, texture, true, false, 0);
}

void cBuilding::SetFaceDecalParam(sBlockCell& cell, u8 face, cTextureEntry* texture, u8 param) {
    PaintFace(cell, face, texture, true, true, param);
}

void cBuilding::GetSlotTexture(cTextureEntry** out, u8 slot) const {
    if (out) {
        *out = m_slots[slot].texture;
    }
}

// Hands out the first slot without a texture, or 0 for a null texture or a full table. It does not
// look for a slot that already has the texture; PaintFace does that before calling.
void cBuilding::AllocTextureSlot(u8* out, cTextureEntry* texture) {
    u8 taken = 0;
    for (u32 s = 1; s < kTextureSlotCount && texture; ++s) {
        if (!m_slots[s].texture) {
            m_slots[s] = {texture, 1};
            taken = static_cast<u8>(s);
            break;
        }
    }
    if (out) {
        *out = taken;
    }
}

void cBuilding::ClearAllPaint() {
    for (i32 x = 0; x < m_bounds.w; ++x) {
        for (i32 y = 0; y < m_bounds.h; ++y) {
            for (u32 at = m_heads[x][y]; at; at = m_pool[at].GetNext()) {
                for (u8 face = 0; face < kBlockPaintedFaces; ++face) {
                    // Goes through the setters rather than zeroing the records, so that the slot
                    // counts follow.
                    SetFaceTextureParam(m_pool[at], face, nullptr, 0);
                    SetFaceDecalParam(m_pool[at], face, nullptr, 0);
                }
            }
        }
    }
}

// ---- Coverage masks and slices ----------------------------------------------------------------

void cBuilding::BuildShapeMasks() {
    for (u32 shape = 0; shape < 16; ++shape) {
        const u32 faces = BlockShapeFaceCount(shape);
        for (u32 rotation = 0; rotation < 4; ++rotation) {
            u8 top = 0;
            u8 alongY = 0;
            u8 alongX = 0;
            for (u32 face = 0; face < faces; ++face) {
                for (u8 corner : g_blockShapes[shape].faces[face].corners) {
                    if (corner == kShapeListEnd) {
                        break;
                    }
                    const u32 k = BlockRotateCorner(rotation, corner);
                    top |= static_cast<u8>(1u << kMapTop[k]);
                    alongY |= static_cast<u8>(1u << kMapY[k]);
                    alongX |= static_cast<u8>(1u << kMapX[k]);
                }
            }
            m_maskTop[shape][rotation] = top;
            m_maskY[shape][rotation] = alongY;
            m_maskX[shape][rotation] = alongX;
        }
    }
}

// Rebuilds the lookup grids for the columns of a box: the first cell at or above the box's base,
// the cell at the cursor's height, and the two vertical planes through the cursor. Cell indices
// are stored, so an edit that frees or renumbers cells makes them stale.
void cBuilding::UpdateSlices(const sBlockBox& box, const sBlockPos& cursor) {
    sBlockBox part;
    if (!GridColumns(box, &part)) {
        return;
    }
    for (i32 x = part.x; x < part.x + part.w; ++x) {
        for (i32 y = part.y; y < part.y + part.h; ++y) {
            u32 at = m_heads[x][y];
            while (at && static_cast<i32>(m_pool[at].GetZ()) < box.z) {
                at = m_pool[at].GetNext();
            }
            m_baseCells[x][y] = at;
            while (at && static_cast<i32>(m_pool[at].GetZ()) < cursor.z) {
                at = m_pool[at].GetNext();
            }
            // A cursor below the box's base gives 0, because the walk has already passed that
            // height.
            m_planeCells[x][y] = at && static_cast<i32>(m_pool[at].GetZ()) == cursor.z ? at : 0;
        }
    }

    // The vertical planes through the cursor, for the box's heights inside the grid. The
    // cursor's columns are walked from their heads, so a cursor outside the box is served.
    const i64 zFrom = std::max<i64>(box.z, 0);
    const i64 zTo = std::min<i64>(static_cast<i64>(box.z) + box.d, m_bounds.d);
    const auto fill = [&](u32 head, u32* slice) {
        u32 at = head;
        // The list and the heights rise together, so one pass over the column fills the whole
        // slice; heights without a cell get 0.
        for (i64 z = zFrom; z < zTo; ++z) {
            while (at && m_pool[at].GetZ() < z) {
                at = m_pool[at].GetNext();
            }
            slice[z] = at && m_pool[at].GetZ() == z ? at : 0;
        }
    };
    const bool cursorY = cursor.y >= 0 && cursor.y < m_bounds.h;
    const bool cursorX = cursor.x >= 0 && cursor.x < m_bounds.w;
    for (i32 x = part.x; x < part.x + part.w; ++x) {
        // A cursor outside the grid passes an empty column, which overwrites old entries with 0.
        fill(cursorY ? m_heads[x][cursor.y] : 0, m_xSlice[x]);
    }
    for (i32 y = part.y; y < part.y + part.h; ++y) {
        fill(cursorX ? m_heads[cursor.x][y] : 0, m_ySlice[y]);
    }

    for (i32 x = part.x; x < part.x + part.w; ++x) {
        for (i32 y = part.y; y < part.y + part.h; ++y) {
            // Only the columns just rebuilt are marked up to date; the rest keep their flags.
            m_dirty[x][y] = 0;
        }
    }
}

// ---- Undo and redo --------------------------------------------------------------------------

bool cBuilding::BeginUndoRecord() {
    if (m_replaying || m_opCount >= static_cast<i32>(kUndoOpLimit) ||
        m_savedCount >= kUndoSavedLimit) {
        return false;
    }
    m_ops[m_opCount].savedIndex = m_savedCount;
    // The new operation becomes the last one that can be redone, which discards everything undone
    // before it.
    m_redoLimit = m_opCount;
    return true;
}

bool cBuilding::HasRoomFor(u32 operations) const {
    // Asks whether the last of the operations would still pass the limits of BeginUndoRecord: with
    // one free place, one operation fits and two do not.
    return !m_replaying &&
           static_cast<i64>(m_opCount) + operations - 1 < static_cast<i64>(kUndoOpLimit) &&
           static_cast<u64>(m_savedCount) + operations - 1 < kUndoSavedLimit;
}

// When the log refuses, the edit itself still stands; it just cannot be undone.
void cBuilding::Record(i8 undoKind, i8 redoKind, const sBlockPos& pos, const sBlockCell* saved) {
    if (!BeginUndoRecord()) {
        return;
    }
    sUndoOp& op = m_ops[m_opCount];
    op.undoKind = undoKind;
    op.redoKind = redoKind;
    op.x = pos.x;
    op.y = pos.y;
    op.z = pos.z;
    if (saved) {
        m_savedCells[m_savedCount++] = *saved;
    }
    ++m_opCount;
}

// Carries out the operation at m_opCount. Undo lowers the count before the call and Redo raises it
// after, so both address the same entry. The sign of the kind only marks the end of a group, hence
// the absolute value.
void cBuilding::ApplyUndoOp(i32 kind) {
    m_replaying = 1;
    const sUndoOp op = m_ops[m_opCount];
    const sBlockPos pos{op.x, op.y, op.z};
    switch (std::abs(kind)) {
    case kUndoPutCell: {
        // A copy, since SetCell may change the rotation of the cell it is given and the saved one
        // is needed for a later redo.
        sBlockCell cell = m_savedCells[op.savedIndex];
        SetCell(pos, cell);
        break;
    }
    case kUndoRemoveCell:
        RemoveCell(pos);
        break;
    case kUndoRotateMinus:
        Rotate(-1);
        PostModelMessage(kMsgModelRotatedMinus);
        break;
    case kUndoRotatePlus:
        Rotate(1);
        PostModelMessage(kMsgModelRotatedPlus);
        break;
    default:
        break;
    }
    // Later records reuse the space from here on. The saved cell itself is not erased, so a redo
    // can still read it.
    m_savedCount = op.savedIndex;
    m_replaying = 0;
}

// Takes back one group. With operations A, B, C and D, where B and D end their groups, it undoes D
// and C and stops on seeing B's negative kind.
bool cBuilding::Undo() {
    if (m_opCount <= 0) {
        return false;
    }
    do {
        --m_opCount;
        ApplyUndoOp(m_ops[m_opCount].undoKind);
    } while (m_opCount > 0 && m_ops[m_opCount - 1].undoKind >= 0);
    return true;
}

// Repeats one group forwards, through the operation whose undo kind is negative or up to the last
// one recorded.
bool cBuilding::Redo() {
    if (m_opCount > m_redoLimit) {
        return false;
    }
    do {
        ApplyUndoOp(m_ops[m_opCount].redoKind);
        ++m_opCount;
    } while (m_opCount <= m_redoLimit && m_ops[m_opCount - 1].undoKind >= 0);
    const sUndoOp& last = m_ops[m_opCount - 1];
    const i32 kind = std::abs(static_cast<i32>(last.redoKind));
    // The replay left the count at the operation's own saved cell. Putting and removing each saved
    // one, so the count moves past it; otherwise the next record would overwrite it.
    m_savedCount = last.savedIndex + (kind == kUndoPutCell || kind == kUndoRemoveCell ? 1 : 0);
    return true;
}

// Marks the latest operation as the end of its group by making its undo kind negative. A second
// call without new operations changes nothing; without any call, later edits join the same undo
// step.
void cBuilding::CloseUndoGroup() {
    if (m_opCount > 0 && m_ops[m_opCount - 1].undoKind > 0) {
        m_ops[m_opCount - 1].undoKind = static_cast<i8>(-m_ops[m_opCount - 1].undoKind);
    }
}

void cBuilding::ClearUndo() {
    m_opCount = 0;
    m_savedCount = 0;
    // With -1 even an operation count of 0 lies past the limit, so Redo has nothing to do.
    m_redoLimit = -1;
}

void cBuilding::PostModelMessage(u32 id) {
    // The running framework's server: the cached accessor would keep a framework that a
    // test has stopped.
    cIQNFramework* framework = QNFramework();
    // Without a running framework the message is dropped and the model change stands.
    if (!framework) {
        return;
    }
    if (cQNMessageServer* server = framework->GetMessageServer()) {
        const sQNMessage message{id, 0, 0, 0};
        server->Post(&message, false);
    }
}

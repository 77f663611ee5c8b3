// The tools: which one is in effect, what each does in each phase, and the plane marks,
// texture runs, bucket fill and decals they rest on.
#include "ConstructionView.h"
#include "EditorColorSettings.h"

#include "editor/model/BlockShape.h"
#include "editor/model/Building.h"
#include "editor/model/TextureEntry.h"
#include "editor/model/TextureLibrary.h"
#include "framework/windows/QNCursor.h"
#include "framework/windows/QNCursorManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr u32 kRedRule = 0xFFF7574D;
constexpr u32 kEraserCursor = 0x237A84E9;
constexpr u32 kEyedropperCursor = 0xA37A855B;
// Entries the bucket takes from its queue before it gives up on a neighbour search, and
// in all.
constexpr u32 kFillSearchLimit = 100000;
constexpr u32 kFillTakeLimit = 1000000;

// Where the press of the current drag picked; lines and boxes run from it.
sBlockPos g_dragStart{};

bool IsPlane(u16 hit) {
    return hit == kHitLeftPlane || hit == kHitRightPlane || hit == kHitBottomPlane;
}

// The upper five bits of a face code hold its kind and the lower three its direction. Kinds 16 and
// 56 are treated as horizontal, so their direction bits do not affect the normal.
bool IsFlatKind(u8 code) {
    const u8 kind = code & 0xF8;
    return kind == 16 || kind == 56;
}

i32 Sign(i32 v) {
    return (v > 0) - (v < 0);
}

// The texture's width and height, 0 for an entry without a picture.
void TextureSize(const cTextureEntry* entry, i32& w, i32& h) {
    const sQNRect& r = entry->GetSourceRect();
    w = std::max(0, r.Width());
    h = std::max(0, r.Height());
}

} // namespace

// ---- Which tool -----------------------------------------------------------------------------

void cConstructionView::BeginTool(u32 flags) {
    m_activeTool = m_selectedTool;
    if (!m_rightDown) {
        SelectTool(m_selectedTool);
        return;
    }
    // Zero means no special cursor: the manager is then not asked and the current cursor stays.
    u32 cursorId = 0;
    if (flags & kQNModControl) {
        m_activeTool = 4;
        m_highlightColour = GetEditorColor(kColorConstructSelectedBlock);
        cursorId = kEyedropperCursor;
    } else if (m_selectedTool >= 5 && m_selectedTool <= 10) {
        m_highlightColour = kRedRule;
        cursorId = kEraserCursor;
    } else {
        m_highlightColour = GetEditorColor(kColorConstructSelectedBlock);
    }
    cQNCursorManager* cursors = cursorId ? GetCursorManager() : nullptr;
    if (cQNCursor* cursor = cursors ? cursors->GetCursor(cursorId) : nullptr) {
        SetCursor(cursor, false);
    }
}

// Takes its height from m_planePos, so SetPlanePosition must have run for the current pick before
// this is called.
sBlockCell cConstructionView::TemplateCell() const {
    sBlockCell cell;
    cell.SetShape(static_cast<u32>(m_blockShape));
    cell.SetRotation(static_cast<u32>(m_blockRotation));
    cell.SetZ(static_cast<u32>(m_planePos.z));
    return cell;
}

// Gives -1, 0 or 1 for each axis, depending on which side of the view box the position has left.
// With start 4 and size 8, 3 gives -1 and 13 gives 1. The axis at right angles to the pressed
// plane stays 0, since a drag on that plane cannot move along it.
void cConstructionView::SetAutoScrollStep(const sBlockPos& p) {
    const sBlockBox& v = m_viewBox;
    const u16 plane = m_pressPick.hit;
    const auto step = [](i32 value, i32 start, i32 size) {
        return value < start ? -1 : (value > start + size ? 1 : 0);
    };
    m_autoScrollStep[0] = plane == kHitRightPlane ? 0 : step(p.x, v.x, v.w);
    m_autoScrollStep[1] = plane == kHitLeftPlane ? 0 : step(p.y, v.y, v.h);
    m_autoScrollStep[2] = plane == kHitBottomPlane ? 0 : step(p.z, v.z, v.d);
}

// ---- What it does ---------------------------------------------------------------------------

void cConstructionView::ApplyTool(const sViewPick& pick, i32 phase) {
    ++m_applyToolCalls;
    if (!m_model) {
        return;
    }
    if (phase == kToolPress) {
        // Taken from the stored press pick, so later phases still have the starting cell after
        // m_planePos has moved on.
        g_dragStart = m_pressPick.pos;
    }
    const bool left = m_leftDown;
    const bool right = m_rightDown;
    const bool onPlane = IsPlane(pick.hit);
    // A face index is only good with a face hit on a cell; the seventh face has no paint.
    const bool onFace = pick.hit == kHitFace && pick.cell && pick.face < kBlockPaintedFaces;
    const bool pressOrRelease = phase == kToolPress || phase == kToolRelease;
    const auto changed = [this] { Post(kViewMsgModelChanged, 0); };
    // The deduced return type drops the reference, so this yields a copy. Edits to it reach the
    // model only through SetCell.
    const auto pickedCopy = [&] { return m_model->GetCell(pick.cell); };

    switch (m_activeTool) {
    case 3: // eraser
        if (phase > kToolRelease || !pick.cell) {
            break;
        }
        // Construct mode erases on the planes, the other modes on faces: the planes'
        // position is the cell written or removed.
        if (m_mode == 0 && onPlane) {
            SetPlanePosition(pick.pos);
            InvalidateToolPanes(pick.hit);
            m_model->RemoveCell(m_planePos);
        } else if (m_mode == 1 && onFace) {
            SetPlanePosition(pick.pos);
            sBlockCell copy = pickedCopy();
            copy.SetZ(static_cast<u32>(m_planePos.z));
            m_model->SetFaceTexture(copy, pick.face, nullptr);
            m_model->SetFaceDecal(copy, pick.face, nullptr);
            m_model->SetCell(m_planePos, copy);
        } else if (m_mode == 2 && onFace) {
            // Decal id 0 makes PlaceDecal clear the face's decal.
            PlaceDecal(pick, 0);
        } else {
            break;
        }
        if (phase == kToolRelease) {
            InvalidatePane(1);
            InvalidateToolPanes(pick.hit);
            changed();
        }
        break;
    case 4: // eyedropper
        // Acting only on release means that dragging across several faces picks just the last one.
        if (phase != kToolRelease || !onFace) {
            break;
        }
        SetPlanePosition(pick.pos);
        if (m_mode == 0) {
            InvalidateToolPanes(pick.hit);
            const sBlockCell& cell = m_model->GetCell(pick.cell);
            SetBlockShape(static_cast<i32>(cell.GetShape()), static_cast<i32>(cell.GetRotation()));
            Post(kViewMsgPicked, 0, cell.GetShape(), cell.GetRotation());
        } else if (m_mode == 1 || m_mode == 2) {
            const sFacePaint& paint = m_model->GetCell(pick.cell).paint[pick.face];
            // Starts as null so that a slot without a texture leaves the current choice alone and
            // posts no message.
            cTextureEntry* entry = nullptr;
            m_model->GetSlotTexture(&entry, m_mode == 1 ? paint.texture : paint.decal);
            if (entry) {
                if (m_mode == 1) {
                    m_paintTexture = entry->GetId();
                } else {
                    m_decalTexture = entry->GetId();
                }
                Post(kViewMsgPicked, m_mode == 1 ? 1 : 2, entry->GetId(), 0);
            }
        }
        break;
    case 5: // block
        if (phase > kToolRelease || !onPlane) {
            break;
        }
        SetPlanePosition(pick.pos);
        InvalidateToolPanes(pick.hit);
        // Left wins here if both buttons are down; the line and box tools below test right first.
        if (left) {
            sBlockCell cell = TemplateCell();
            m_model->SetCell(m_planePos, cell);
        } else if (right) {
            m_model->RemoveCell(m_planePos);
        }
        // Cells change during the drag as well, but the preview pane and the change message wait
        // for the press or the release.
        if (pressOrRelease) {
            InvalidatePane(1);
            InvalidateToolPanes(pick.hit);
            m_model->MarkDirty(m_viewBox);
            changed();
        }
        break;
    case 6: // line
    case 7: // box
        // A pick off the planes leaves m_planePos where it was, so releasing there ends the line
        // or box at the last position that was on a plane.
        if (onPlane) {
            SetPlanePosition(pick.pos);
            m_model->MarkDirty(m_viewBox);
            InvalidateToolPanes(pick.hit);
        }
        if ((phase == kToolPress || phase == kToolDrag) && IsPlane(m_pressPick.hit)) {
            // The marks are redrawn from the start on each move; without clearing, the earlier,
            // longer or differently angled shapes would stay visible.
            ClearPlaneSlices();
            SetAutoScrollStep(pick.pos);
            if (m_activeTool == 6) {
                DrawPlaneLine(g_dragStart, pick.pos);
            } else {
                DrawPlaneBox(g_dragStart, pick.pos);
            }
        } else if (phase == kToolRelease) {
            ClearPlaneSlices();
            sBlockCell cell = TemplateCell();
            if (m_activeTool == 6) {
                if (right) {
                    m_model->RemoveLine(g_dragStart, m_planePos);
                } else if (left) {
                    m_model->AddLine(g_dragStart, m_planePos, cell);
                }
            } else if (right) {
                m_model->ClearBox(g_dragStart, m_planePos);
            } else if (left) {
                m_model->FillBox(g_dragStart, m_planePos, cell);
            }
            // The end points are not limited to the view box here, so the whole model is marked
            // instead of just the visible part.
            m_model->MarkDirty(m_model->GetBounds());
            InvalidatePane(1);
            InvalidateToolPanes(pick.hit);
            changed();
        }
        break;
    case 8: // brush
        if (phase > kToolRelease || !onFace) {
            break;
        }
        SetPlanePosition(pick.pos);
        m_model->MarkDirty(m_viewBox);
        {
            // The face is edited on a copy and written back whole, so the cell's other faces keep
            // their paint. Without a library the left button passes null, the same call that
            // erases a texture.
            sBlockCell copy = pickedCopy();
            if (left) {
                m_model->SetFaceTexture(copy, pick.face,
                                        m_library ? m_library->FindById(m_paintTexture) : nullptr);
            } else if (right) {
                m_model->SetFaceTexture(copy, pick.face, nullptr);
                m_model->SetFaceDecal(copy, pick.face, nullptr);
            }
            m_model->SetCell(m_planePos, copy);
        }
        if (pressOrRelease) {
            InvalidatePane(1);
            changed();
        }
        break;
    case 9: // bucket
        // Limited to the press, so one drag gives one fill however far the mouse moves.
        if (phase != kToolPress || !onFace) {
            break;
        }
        SetPlanePosition(pick.pos);
        BucketFill(pick, m_paintTexture);
        InvalidatePane(1);
        changed();
        break;
    case 10: // decal
        if (phase > kToolRelease || !onFace) {
            break;
        }
        SetPlanePosition(pick.pos);
        if (left) {
            PlaceDecal(pick, m_decalTexture);
        } else if (right) {
            PlaceDecal(pick, 0);
        }
        if (pressOrRelease) {
            InvalidatePane(1);
            changed();
        }
        break;
    default:
        break;
    }
    // Runs after the switch, whichever tool was active, if the drag began on a handle. The message
    // carries a pointer to the member itself, so the receiver reads the box as it is at that
    // moment.
    if (phase == kToolRelease && (m_pressPick.hit & kHitHandles)) {
        Post(kViewMsgViewBoxChanged, reinterpret_cast<QNWord>(&m_viewBox));
    }
}

// ---- Plane marks ----------------------------------------------------------------------------

void cConstructionView::ClearPlaneSlices() {
    if (!m_leftSlice.empty() && !m_rightSlice.empty()) {
        std::fill(m_leftSlice.begin(), m_leftSlice.end(), 0);
        std::fill(m_rightSlice.begin(), m_rightSlice.end(), 0);
    }
    std::fill(m_bottomSlice.begin(), m_bottomSlice.end(), 0);
}

// Marks a line on the pressed plane together with its projections on the other two. Both ends are
// clamped to the model's bounds first, as the marks index the rows directly.
void cConstructionView::DrawPlaneLine(const sBlockPos& startIn, const sBlockPos& endIn) {
    if (!m_model || m_leftSlice.empty()) {
        return;
    }
    const sBlockBox& b = m_model->GetBounds();
    sBlockPos start = startIn;
    sBlockPos end = endIn;
    ClampToBlockBox(start, b);
    ClampToBlockBox(end, b);
    const u16 plane = m_pressPick.hit;
    // u and v are the two axes that vary on the pressed plane: y and z on the right, x and z on
    // the left, x and y on the bottom.
    i32 us, vs, ue, ve;
    if (plane == kHitRightPlane) {
        us = start.y, vs = start.z, ue = end.y, ve = end.z;
    } else if (plane == kHitLeftPlane) {
        us = start.x, vs = start.z, ue = end.x, ve = end.z;
    } else if (plane == kHitBottomPlane) {
        us = start.x, vs = start.y, ue = end.x, ve = end.y;
    } else {
        return;
    }
    // The pressed plane gets the point itself; the other two get it with the fixed coordinate of
    // the start, so there the line shows as a straight run.
    const auto mark = [&](i32 u, i32 v) {
        if (plane == kHitRightPlane) {
            m_leftRows[start.x][v] = m_rightRows[u][v] = m_bottomRows[start.x][u] = 1;
        } else if (plane == kHitLeftPlane) {
            m_leftRows[u][v] = m_rightRows[start.y][v] = m_bottomRows[u][start.y] = 1;
        } else {
            m_leftRows[u][start.z] = m_rightRows[v][start.z] = m_bottomRows[u][v] = 1;
        }
    };
    const i32 du = ue - us, dv = ve - vs;
    const i32 su = Sign(du), sv = Sign(dv);
    const bool alongU = std::abs(du) >= std::abs(dv);
    const i32 M = alongU ? std::abs(du) : std::abs(dv);
    const i32 m = alongU ? std::abs(dv) : std::abs(du);
    // An integer line walk: M counts steps on the longer axis, and e decides when the shorter one
    // moves. From (0,0) to (4,2), M is 4 and m is 2, and the marks are (0,0), (1,0), (2,1), (3,1)
    // and (4,2). If start and end are equal, M, m and e are all 0, so the inner loop is not
    // entered and one point is marked.
    i32 e = 2 * m - M;
    i32 u = us, v = vs;
    for (i32 k = 0; k <= M; ++k) {
        mark(u, v);
        while (e > 0) {
            (alongU ? v : u) += alongU ? sv : su;
            e -= 2 * M;
        }
        (alongU ? u : v) += alongU ? su : sv;
        e += 2 * m;
    }
}

// Marks the box's outline area on each plane: x and z on the left, x and y on the bottom, y and z
// on the right. Sorting the corners first makes the direction of the drag irrelevant.
void cConstructionView::DrawPlaneBox(const sBlockPos& start, const sBlockPos& end) {
    if (!m_model || m_leftSlice.empty()) {
        return;
    }
    sBlockPos lo{std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z)};
    sBlockPos hi{std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z)};
    const sBlockBox& b = m_model->GetBounds();
    ClampToBlockBox(lo, b);
    ClampToBlockBox(hi, b);
    for (i32 x = lo.x; x <= hi.x; ++x) {
        for (i32 z = lo.z; z <= hi.z; ++z) {
            m_leftRows[x][z] = 1;
        }
        for (i32 y = lo.y; y <= hi.y; ++y) {
            m_bottomRows[x][y] = 1;
        }
    }
    for (i32 y = lo.y; y <= hi.y; ++y) {
        for (i32 z = lo.z; z <= hi.z; ++z) {
            m_rightRows[y][z] = 1;
        }
    }
}

// ---- Faces ----------------------------------------------------------------------------------

u8 cConstructionView::WorldFaceCode(const sBlockCell& cell, u32 face) {
    const u8 code = g_blockShapes[cell.GetShape()].faces[face & 7].kind;
    return static_cast<u8>(((code + 2 * cell.GetRotation()) & 7) | (code & 0xF8));
}

// Gives a unit vector for a world face code. Odd directions lie on an axis (7 is +x, 1 is +y) and
// even ones are diagonals.
void cConstructionView::FaceNormal(u8 code, float out[3]) {
    if (IsFlatKind(code)) {
        out[0] = out[1] = 0.0f;
        out[2] = 1.0f;
        return;
    }
    constexpr float c = 0.70710677f;
    static const float kDirections[8][2] = {{c, c},   {0, 1},  {-c, c}, {-1, 0},
                                            {-c, -c}, {0, -1}, {c, -c}, {1, 0}};
    out[0] = kDirections[code & 7][0];
    out[1] = kDirections[code & 7][1];
    out[2] = 0.0f;
    // Kind 8 leans halfway upward. Scaling the horizontal part by the same factor as z keeps the
    // length at 1: code 15 gives about (0.71, 0, 0.71).
    if ((code & 0xF8) == 8) {
        out[0] *= c;
        out[1] *= c;
        out[2] = c;
    }
}

// Works out which 16-pixel tile of the texture belongs on a cell, measured from the anchor
// m_planePos. The anchor and m_texW and m_texH must be set beforehand; BucketFill and PlaceDecal
// do so.
u8 cConstructionView::FaceTexCoord(u8 code, const sBlockPos& p) const {
    const i64 W = m_texW;
    const i64 H = m_texH;
    if (W < 1 || H < 1) {
        return 0;
    }
    const sBlockPos& P = m_planePos;
    i64 column = 0;
    i64 row = 0;
    if (!IsFlatKind(code)) {
        if (code != 7 && code != 1) {
            return 0;
        }
        const i64 dx = static_cast<i16>(p.x - P.x);
        const i64 dy = static_cast<i16>(p.y - P.y);
        // On these two walls the fill and the decal stay within the face's plane, so one
        // difference is 0 and t takes the other.
        const i64 t = std::abs(dx) > std::abs(dy) ? dx : dy;
        column = code == 7 ? (16 * t + W) % W : (-16 * t) % W;
        // Rows count downward in the picture while z counts upward, so a higher cell gets a
        // smaller row. With H 64 the anchor has (128 - 8) % 64 = 56, the bottom tile, and the cell
        // above it has 40.
        row = (2 * H + 16 * (i64{P.z} - p.z) - static_cast<i64>(static_cast<u64>(2 * H) / 16)) % H;
    } else {
        const i64 dx = static_cast<i16>(p.x - P.x); // p.x - P.x
        const i64 dy = static_cast<i16>(p.y - P.y); // p.y - P.y
        // Ties the picture to the model's rotation. Odd rotations exchange the roles of dx and dy,
        // and PlaceDecal swaps its width and height for the same rotations; change the two
        // together.
        switch (m_model ? m_model->GetRotation() & 3 : 0) {
        case 0:
            column = (16 * (-dy - 1) + W) % W;
            row = (H - 16 * dx) % H;
            break;
        case 1:
            column = (W - 16 * (-dx + 1)) % W;
            row = (H - 16 * (dy + 1)) % H;
            break;
        case 2:
            column = (W - 16 * (-dy)) % W;
            row = (H - 16 * (-dx + 1)) % H;
            break;
        default:
            column = (W - 16 * dx) % W;
            row = (H - 16 * (-dy)) % H;
            break;
        }
    }
    // Packs the tile's column into the high four bits and its row into the low four. Column 48 and
    // row 56 give 0x33.
    return static_cast<u8>((static_cast<u8>(column) & 0xF0) | (static_cast<u8>(row) >> 4));
}

// ---- The bucket -----------------------------------------------------------------------------

void cConstructionView::BucketFill(const sViewPick& pick, u32 textureId) {
    m_filledFaces = 0;
    if (!textureId || !m_model || !m_library || !pick.cell || pick.face >= kBlockPaintedFaces) {
        return;
    }
    SetPlanePosition(pick.pos);
    cTextureEntry* texture = m_library->FindById(textureId);
    if (!texture) {
        return;
    }
    TextureSize(texture, m_texW, m_texH);
    // A texture without size gives no parameters; a custom texture's file may say so.
    if (m_texW < 1 || m_texH < 1) {
        return;
    }
    const sBlockCell picked = m_model->GetCell(pick.cell);
    const u8 oldSlot = picked.paint[pick.face].texture;
    cTextureEntry* old = nullptr;
    m_model->GetSlotTexture(&old, oldSlot);
    // A changed slot is what marks a face as done. Filling with the texture already there would
    // leave painted faces still matching.
    if (old == texture) {
        return;
    }
    const u8 code = WorldFaceCode(picked, pick.face);
    float n[3];
    FaceNormal(code, n);
    m_fillHead = m_fillTail = 0;
    FillNeighbours(pick.pos, code, oldSlot, n, texture);
    // Read again from the model and painted before the queue runs, so that searches from its
    // neighbours find the new slot and pass it by.
    sBlockCell copy = m_model->GetCell(m_model->FindCell(pick.pos));
    if (copy.paint[pick.face].texture == oldSlot) {
        m_model->SetFaceTextureParam(copy, pick.face, texture, FaceTexCoord(code, pick.pos));
        m_model->SetCell(pick.pos, copy);
        ++m_filledFaces;
    }
    RunFillQueue(n, code, oldSlot, texture);
}

void cConstructionView::RunFillQueue(const float n[3], u8 code, u8 oldSlot,
                                     cTextureEntry* texture) {
    // Head and tail are running counts that are not wrapped; only the index is taken modulo 128.
    // Entries leave in the order they came, so the fill grows outward in rings.
    while (m_fillHead < m_fillTail && m_fillHead < kFillTakeLimit) {
        const sFillEntry entry = m_fillQueue[m_fillHead % 128];
        ++m_fillHead;
        FillNeighbours(entry.pos, code, oldSlot, n, texture);
    }
}

// Visits the surrounding cells that lie in the face's plane, corners included. For a normal of (1,
// 0, 0) only offsets with x 0 pass, which leaves eight cells; for a slope the plane includes steps
// such as one across and one down.
void cConstructionView::FillNeighbours(const sBlockPos& p, u8 code, u8 oldSlot, const float n[3],
                                       cTextureEntry* texture) {
    for (i32 dx = -1; dx <= 1; ++dx) {
        for (i32 dy = -1; dy <= 1; ++dy) {
            for (i32 dz = -1; dz <= 1; ++dz) {
                if (m_fillHead > kFillSearchLimit) {
                    return;
                }
                // At coordinate 0 a step of -1 becomes 0, which keeps positions from going
                // negative. The same cell may then be visited twice, but the slot test in
                // FillFaceAt turns the second visit away.
                const i32 ox = p.x == 0 && dx < 0 ? 0 : dx;
                const i32 oy = p.y == 0 && dy < 0 ? 0 : dy;
                const i32 oz = p.z == 0 && dz < 0 ? 0 : dz;
                if (ox == 0 && oy == 0 && oz == 0) {
                    continue;
                }
                const float along = static_cast<float>(ox) * n[0] + static_cast<float>(oy) * n[1] +
                                    static_cast<float>(oz) * n[2];
                // The dot product is 0 for an offset within the plane; the tolerance absorbs float
                // rounding on sloped and diagonal normals.
                if (std::fabs(along) < 0.01f) {
                    FillFaceAt(code, {p.x + ox, p.y + oy, p.z + oz}, oldSlot, texture);
                }
            }
        }
    }
}

void cConstructionView::FillFaceAt(u8 code, const sBlockPos& p, u8 oldSlot,
                                   cTextureEntry* texture) {
    const u32 index = m_model->FindCell(p);
    if (!index) {
        return;
    }
    const sBlockCell& cell = m_model->GetCell(index);
    const u32 count = BlockShapeFaceCount(cell.GetShape());
    u32 face = 0;
    while (face < count && WorldFaceCode(cell, face) != code) {
        ++face;
    }
    // The face bound is tested before paint is indexed, and the order must stay so. Hidden faces
    // are left out and also stop the fill from spreading through them.
    if (face >= count || face >= kBlockPaintedFaces || !(cell.visible >> face & 1) ||
        cell.paint[face].texture != oldSlot) {
        return;
    }
    sBlockCell copy = cell;
    m_model->SetFaceTextureParam(copy, static_cast<u8>(face), texture, FaceTexCoord(code, p));
    m_model->SetCell(p, copy);
    ++m_filledFaces;
    // Keeps at most 127 entries waiting, so a new one cannot overwrite one not yet taken. With the
    // queue full the face is still painted, but it is not queued for a search of its own.
    if (m_fillTail - m_fillHead < 127) {
        m_fillQueue[m_fillTail % 128] = {index, p};
        ++m_fillTail;
    }
}

// ---- Decals ---------------------------------------------------------------------------------

void cConstructionView::PlaceDecal(const sViewPick& pick, u32 decalId) {
    if (!m_model || !pick.cell || pick.face >= kBlockPaintedFaces) {
        return;
    }
    SetPlanePosition(pick.pos);
    if (decalId == 0) {
        sBlockCell copy = m_model->GetCell(pick.cell);
        m_model->SetFaceDecal(copy, pick.face, nullptr);
        m_model->SetCell(m_planePos, copy);
        return;
    }
    cTextureEntry* decal = m_library ? m_library->FindById(decalId) : nullptr;
    if (!decal) {
        return;
    }
    TextureSize(decal, m_texW, m_texH);
    if (m_texW < 1 || m_texH < 1) {
        return;
    }
    if (m_texW == 16 && m_texH == 16) {
        sBlockCell copy = m_model->GetCell(pick.cell);
        m_model->SetFaceDecal(copy, pick.face, decal);
        m_model->SetCell(m_planePos, copy);
        return;
    }
    // One cell takes 16 pixels, so 64 by 32 covers 4 by 2 cells. A remainder is dropped, and a
    // side under 16 gives 0 cells and an empty range.
    const i64 cw = m_texW >> 4;
    const i64 ch = m_texH >> 4;
    const sBlockCell& picked = m_model->GetCell(pick.cell);
    const u8 code = WorldFaceCode(picked, pick.face);
    float n[3];
    FaceNormal(code, n);
    const i64 x = pick.pos.x, y = pick.pos.y, z = pick.pos.z;
    const sBlockBox& v = m_viewBox;
    // Only the cells of the area inside the view box are walked: a texture of any size
    // costs no more than the box.
    const auto range = [](i64 base, i64 sign, i64 count, i64 lo, i64 size, i64& first, i64& last) {
        // Indices k in [0, count) with base + sign * k in [lo, lo + size).
        const i64 a = sign > 0 ? lo - base : base - (lo + size - 1);
        const i64 b = sign > 0 ? lo + size - 1 - base : base - lo;
        first = std::max<i64>(0, a);
        last = std::min<i64>(count - 1, b);
    };
    const auto paint = [&](i64 px, i64 py, i64 pz) {
        PaintDecalAt({static_cast<i32>(px), static_cast<i32>(py), static_cast<i32>(pz)}, pick.face,
                     code, decal);
    };
    i64 i0, i1, k0, k1;
    if (n[2] <= 0.01f) {
        // A face towards +x spreads its decal along rising y, and one towards +y along falling x.
        // A wall whose normal has neither a positive x nor a positive y part gets nothing.
        const bool alongY = n[0] > 0.01f;
        if (!alongY && !(n[1] > 0.01f)) {
            return;
        }
        if (alongY) {
            range(y, 1, cw, v.y, v.h, i0, i1);
        } else {
            range(x, -1, cw, v.x, v.w, i0, i1);
        }
        // k counts rows from the top, so the picked cell is in the bottom row: z 5 with three rows
        // visits 7, 6 and 5.
        range(z + ch - 1, -1, ch, v.z, v.d, k0, k1);
        for (i64 i = i0; i <= i1; ++i) {
            for (i64 k = k0; k <= k1; ++k) {
                if (alongY) {
                    paint(x, y + i, z + ch - 1 - k);
                } else {
                    paint(x - i, y, z + ch - 1 - k);
                }
            }
        }
        return;
    }
    // This decal stays at one height, so a single test of z against the view box replaces a range.
    if (z < v.z || z >= i64{v.z} + v.d) {
        return;
    }
    // The picture's width runs along y normally and along x when the model has an odd rotation,
    // matching the cases in FaceTexCoord.
    const bool turned = (m_model->GetRotation() & 1) != 0;
    range(x, -1, turned ? cw : ch, v.x, v.w, i0, i1);
    range(y, 1, turned ? ch : cw, v.y, v.h, k0, k1);
    for (i64 i = i0; i <= i1; ++i) {
        for (i64 j = k0; j <= k1; ++j) {
            paint(x - i, y + j, z);
        }
    }
}

// Positions without a cell are skipped, so a decal laid over a gap simply lacks those tiles. The
// anchor and texture size set by PlaceDecal must still hold here.
void cConstructionView::PaintDecalAt(const sBlockPos& p, u8 face, u8 code, cTextureEntry* decal) {
    const u32 index = m_model->FindCell(p);
    if (!index) {
        return;
    }
    sBlockCell copy = m_model->GetCell(index);
    m_model->SetFaceDecalParam(copy, face, decal, FaceTexCoord(code, p));
    m_model->SetCell(p, copy);
}

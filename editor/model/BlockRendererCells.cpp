// The block renderer's faces: cells, the preview, construction planes, screen primitives,
// texture coordinates and the hit test, all drawn from the shape table.
#include "BlockRenderer.h"

#include "BlockShape.h"
#include "Building.h"
#include "TextureEntry.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// A triangle stores kShapeListEnd in its fourth corner. Callers pick 3 or 4 corners from this
// before they index, because their "& 7" would turn the end mark into an ordinary corner number.
bool IsTriangle(const sShapeFace& face) {
    return face.corners[3] == kShapeListEnd;
}

// Half a pixel away from zero: faces drawn from whole corners then cover the columns
// between them once.
float AwayFromZero(float x) {
    // Zero counts as negative here: 0 becomes -0.5, 10 becomes 10.5 and -10 becomes -10.5.
    return x <= 0 ? x - 0.5f : x + 0.5f;
}

// With y growing downwards, a result of 0 or more means w lies on or clockwise from u: u = (1, 0)
// and w = (0, 1) give 1. The hit tests rely on this sign.
float Cross(const sFloatPoint& u, const sFloatPoint& w) {
    return u.x * w.y - u.y * w.x;
}

sFloatPoint Minus(const sFloatPoint& a, const sFloatPoint& b) {
    return {a.x - b.x, a.y - b.y};
}

u32 Channel(u32 colour, u32 shift) {
    return (colour >> shift) & 0xFF;
}

bool IsOpaque(u32 colour) {
    return (colour >> 24) == 0xFF;
}

// The flag when the colour lets the background through.
u32 Translucent(u32 colour, u32 flag) {
    return IsOpaque(colour) ? 0u : flag;
}

// The texture corners of an entry and a parameter: the 16 x 16 cell (column p >> 4, row
// p & 15), or the whole texture along a side of 16 pixels.
void TextureCorners(const cTextureEntry* entry, u8 p, float u[4], float v[4]) {
    float uA = 0, uB = 1, vA = 0, vB = 1;
    const float w = entry ? entry->GetWidth() : 16.0f;
    const float h = entry ? entry->GetHeight() : 16.0f;
    // A side of 16 pixels holds a single cell, so 0 to 1 stands and p is ignored for it; a null
    // entry is treated the same way. Testing for more than 0 keeps an empty side out of the
    // division. For p = 0x23 on a 256 x 256 texture, u runs from 32/256 to 48/256 and v from
    // 48/256 to 64/256.
    if (w != 16.0f && w > 0) {
        // p & 0xF0 is already the column times 16, the cell's left edge in pixels; the row sits in
        // the low bits and has to be multiplied.
        uA = static_cast<float>(p & 0xF0) / w;
        uB = static_cast<float>((p & 0xF0) + 16) / w;
    }
    if (h != 16.0f && h > 0) {
        vA = static_cast<float>((p & 0x0F) * 16) / h;
        vB = static_cast<float>((p & 0x0F) * 16 + 16) / h;
    }
    // The corners go round the cell's edge, starting at the low u, low v one. The shape table's
    // texture-corner numbers index this order, so changing it would turn or mirror the painted
    // faces.
    u[0] = uA, v[0] = vA;
    u[1] = uB, v[1] = vA;
    u[2] = uB, v[2] = vB;
    u[3] = uA, v[3] = vB;
}

u32 VertexCount(u32 flags) {
    return (flags & kPrimKindMask) + 1;
}

} // namespace

// Colour helpers -----------------------------------------------------------------------------

void ShadeColorDown(u32& colour, u32 k) {
    u32 out = colour & 0xFF000000u;
    for (u32 shift = 0; shift < 24; shift += 8) {
        const u32 c = Channel(colour, shift);
        // The comparison comes before the subtraction because an unsigned difference would wrap:
        // with k = 0x20, 0xA0 gives 0x80 and 0x10 gives 0.
        out |= (c > k ? c - k : 0) << shift;
    }
    colour = out;
}

// On entry colour holds the light, and it is overwritten with the lit result. A light channel of
// 127 leaves the base unchanged; base 160 under light 100 gives 133. The light's own alpha is
// dropped, so the base decides whether the face is translucent.
void ShadeColorByLight(u32& colour, u32 base) {
    u32 out = base & 0xFF000000u;
    for (u32 shift = 0; shift < 24; shift += 8) {
        i32 c = static_cast<i32>(Channel(base, shift) + Channel(colour, shift)) - 127;
        c = c < 0 ? 0 : (c > 255 ? 255 : c);
        out |= static_cast<u32>(c) << shift;
    }
    colour = out;
}

void ScaleColor(u32& colour, float factor) {
    u32 out = colour & 0xFF000000u;
    for (u32 shift = 0; shift < 24; shift += 8) {
        // nearbyint follows the current rounding mode, which is ties to even by default. Alpha is
        // not scaled, so darkening a colour does not change how it blends.
        float c = std::nearbyint(static_cast<float>(Channel(colour, shift)) * factor);
        c = c < 0 ? 0 : (c > 255 ? 255 : c);
        out |= static_cast<u32>(c) << shift;
    }
    colour = out;
}

// Cells -------------------------------------------------------------------------------------

void cBlockRenderer::SetCellCorners(const sQNPoint& pos, u32 rotation) {
    // The cell's rotation is applied here, once, so the face operations can index m_screen with
    // the shape table's corner numbers directly. The rotation they also receive serves the
    // lighting. The corners stay in place until the next call, and drawing a face before this one
    // uses the previous cell's position.
    for (u32 i = 0; i < 8; ++i) {
        const sQNPoint& c = m_whole[BlockRotateCorner(rotation & 3, i)];
        m_screen[i] = {c.x + pos.x, c.y + pos.y};
    }
}

// Gathers what a face is painted with. Null texture and decal mean an unpainted face, which the
// callers draw flat. The corners pointer refers to the shared shape table and is not owned by the
// request.
sPrimitiveTexture cBlockRenderer::FaceTexture(const sBlockCell& cell, u32 face) const {
    sPrimitiveTexture request;
    request.corners = g_blockShapes[cell.GetShape()].faces[face].textureCorners;
    // The seventh face of shapes 3 and 6 has no paint record.
    if (!m_slots || face >= kBlockPaintedFaces) {
        return request;
    }
    // The paint record holds slot numbers that index m_slots without a range check, so the owner's
    // table must cover each number a cell can hold.
    const sFacePaint& paint = cell.paint[face];
    request.texture = m_slots[paint.texture].texture;
    request.decal = m_slots[paint.decal].texture;
    request.textureParam = paint.textureParam;
    request.decalParam = paint.decalParam;
    return request;
}

void cBlockRenderer::DrawCellFaces(const sQNPoint& pos, const sBlockCell& cell, bool maskTest,
                                   bool painted, u32 colour, bool colourGiven) {
    // The low eight bits of visible are one per face, so a cell with none set is skipped before
    // its corners are computed.
    if (maskTest && (cell.visible & 0xFF) == 0) {
        return;
    }
    const u32 shape = cell.GetShape();
    const u32 rotation = cell.GetRotation();
    SetCellCorners(pos, rotation);
    u32 base = shape == kBlockGroundShape ? kBlockGroundColour : kBlockGrey;
    if (colourGiven) {
        // A given colour is made opaque, so cells drawn through DrawCellColored do not blend,
        // whatever alpha the caller passes.
        base = colour | 0xFF000000u;
    }
    // The outline is a darker copy of the unlit base, so its colour is the same on every face of
    // the cell: grey 0xA0 becomes 0x80.
    u32 outline = base;
    ShadeColorDown(outline, kBlockOutlineDarker);
    // Each rotation has its own list of face numbers in drawing order, at most six and ended early
    // by kShapeListEnd. PickFace walks the same list.
    const u8* list = g_blockShapes[shape].rotationFaces[rotation];
    for (u32 i = 0; i < 6 && list[i] != kShapeListEnd; ++i) {
        const u32 face = list[i];
        if (maskTest && (cell.visible & (1u << face)) == 0) {
            continue;
        }
        const sShapeFace& f = g_blockShapes[shape].faces[face];
        // An unpainted pass gets an empty request, which sends each face down the flat branch
        // below even when the cell has paint.
        const sPrimitiveTexture request = painted ? FaceTexture(cell, face) : sPrimitiveTexture{};
        if (!request.texture && !request.decal) {
            DrawFaceFlat(f, base, rotation);
            if (m_drawOutlines) {
                DrawFaceOutline(f, outline);
            }
        } else {
            DrawFaceTextured(f, request, rotation, static_cast<i16>(cell.GetZ()));
        }
    }
}

void cBlockRenderer::DrawCell(const sQNPoint& pos, const sBlockCell& cell) {
    DrawCellFaces(pos, cell, true, true, 0, false);
}

void cBlockRenderer::DrawCellFlat(const sQNPoint& pos, const sBlockCell& cell) {
    DrawCellFaces(pos, cell, true, false, 0, false);
}

void cBlockRenderer::DrawCellSolid(const sQNPoint& pos, const sBlockCell& cell) {
    DrawCellFaces(pos, cell, false, false, 0, false);
}

// Like DrawCellSolid, this ignores the cell's visible mask and draws each face listed for the
// rotation.
void cBlockRenderer::DrawCellColored(const sQNPoint& pos, const sBlockCell& cell, u32 colour) {
    DrawCellFaces(pos, cell, false, false, colour, true);
}

// Draws from the corners left by SetCellCorners; the rotation only selects the light for the
// face's kind. The light is combined with the colour here, before drawing, and the colour's alpha
// survives into the vertices.
void cBlockRenderer::DrawFaceFlat(const sShapeFace& face, u32 colour, u32 rotation) {
    u32 lit = LitColour(face.kind, rotation);
    ShadeColorByLight(lit, colour);
    sFlatPrimitive prim{};
    const bool triangle = IsTriangle(face);
    prim.flags =
        (triangle ? u32(kPrimTriangle) : u32(kPrimFan)) | Translucent(colour, kPrimSourceAlpha);
    for (u32 i = 0; i < (triangle ? 3u : 4u); ++i) {
        const sQNPoint& c = m_screen[face.corners[i] & 7];
        // Only x is pushed outwards by half a pixel; y stays on the whole corner.
        prim.v[i] = {AwayFromZero(static_cast<float>(c.x)), static_cast<float>(c.y), 0, m_width,
                     lit};
    }
    if (triangle) {
        DrawTriangle3D(&prim);
    } else {
        DrawQuad3D(&prim);
    }
}

void cBlockRenderer::DrawFaceTextured(const sShapeFace& face, const sPrimitiveTexture& request,
                                      u32 rotation, i16 z) {
    u32 lit = LitColour(face.kind, rotation);
    // Cells below level 8 get darker by 2.5 percent a level: the factor is 0.975 at z = 7 and 0.8
    // at z = 0, so a light channel of 200 falls to 160. Only the light is scaled; the texture is
    // combined with it later by the device.
    if (z < 8) {
        ScaleColor(lit, 1.0f - static_cast<float>(8 - z) * 0.025f);
    }
    sFloatPoint points[4];
    for (u32 i = 0; i < (IsTriangle(face) ? 3u : 4u); ++i) {
        const sQNPoint& c = m_screen[face.corners[i] & 7];
        points[i] = {AwayFromZero(static_cast<float>(c.x)), static_cast<float>(c.y)};
    }
    DrawTexturedFace(face, points, request, lit);
}

template <class Primitive>
void cBlockRenderer::PlaceVertices(Primitive* primitive, const sFloatPoint* points, u32 lit) const {
    // The count comes from the kind bits, so flags must be set first. The limit of 4 protects the
    // record's array from larger kind values. Texture coordinates are left alone, so they may be
    // filled before or after this.
    for (u32 i = 0; i < VertexCount(primitive->flags) && i < 4; ++i) {
        primitive->v[i].x = points[i].x;
        primitive->v[i].y = points[i].y;
        primitive->v[i].z = 0;
        primitive->v[i].rhw = m_width;
        primitive->v[i].diffuse = lit;
    }
}

void cBlockRenderer::DrawTexturedFace(const sShapeFace& face, const sFloatPoint* points,
                                      const sPrimitiveTexture& request, u32 lit) {
    // Bit 0 stands for a texture and bit 1 for a decal, so 3 needs the two-stage record, while 1
    // and 2 fit the single-texture one. Nothing is drawn for 0.
    const u32 mode = (request.texture ? 1u : 0u) + (request.decal ? 2u : 0u);
    if (mode == 0) {
        return;
    }
    // The add-signed mode makes the device compute texture + light - 1/2, the counterpart of
    // ShadeColorByLight on flat faces: a middle-grey light leaves the texture as it is.
    const u32 flags = (IsTriangle(face) ? u32(kPrimTriangle) : u32(kPrimFan)) |
                      Translucent(lit, kPrimPremultiplied) | kPrimAddSigned;
    sPrimitiveTexture withCorners = request;
    // A caller may leave the corners out; the face's own numbers are then used. The caller's
    // request is const, so the change goes into a copy.
    if (!withCorners.corners) {
        withCorners.corners = face.textureCorners;
    }
    if (mode == 3) {
        sDualTexturedPrimitive prim{};
        // Flags go in before the coordinate call, which reads the vertex count from them and then
        // adds its own bits.
        prim.flags = flags;
        SetFaceDualCoords(&prim, withCorners);
        PlaceVertices(&prim, points, lit);
        DrawDualTexturedPolygon(&prim);
        return;
    }
    sTexturedPrimitive prim{};
    prim.flags = flags;
    if (mode == 1) {
        SetFaceTexCoords(&prim, withCorners);
    } else {
        SetFaceDecalCoords(&prim, withCorners);
    }
    PlaceVertices(&prim, points, lit);
    DrawTexturedPolygon(&prim);
}

// Draws the edges as a separate line list from the corners of the last SetCellCorners. Blending is
// switched off first, so the colour's alpha has no effect. The lines use the plain whole corners,
// without the half-pixel push given to the filled faces.
void cBlockRenderer::DrawFaceOutline(const sShapeFace& face, u32 colour) {
    SetBlending(0);
    // The lines share the textured vertex layout but must show plain diffuse colour, so both
    // texture stages have to be off. Testing the flags first avoids needless state changes when
    // several outlines follow each other.
    if (m_stage0On || m_stage1On) {
        if (m_stage1On) {
            DisableStage(1);
        }
        DisableStage(0);
    }
    const u32 corners = IsTriangle(face) ? 3 : 4;
    // Room for four edges of two vertices each; a triangle fills six.
    sTexturedVertex v[8] = {};
    for (u32 i = 0; i < corners; ++i) {
        const sQNPoint& a = m_screen[face.corners[i] & 7];
        // The remainder closes the loop: a triangle's last edge runs from corner 2 back to corner
        // 0.
        const sQNPoint& b = m_screen[face.corners[(i + 1) % corners] & 7];
        v[2 * i] = {static_cast<float>(a.x), static_cast<float>(a.y), 0, m_width, colour, 0, 0};
        v[2 * i + 1] = {static_cast<float>(b.x), static_cast<float>(b.y), 0, m_width, colour, 0, 0};
    }
    DrawLines(v, corners * 2);
}

// Texture coordinates --------------------------------------------------------------------------

namespace {

// The coordinates of one entry at the face's vertices, in a record's (u, v) fields.
template <class Vertex>
void PlaceCoords(Vertex* v, u32 count, const cTextureEntry* entry, u8 param, const u8* corners,
                 float Vertex::*uField, float Vertex::*vField) {
    float u[4], t[4];
    TextureCorners(entry, param, u, t);
    for (u32 i = 0; i < count && i < 4; ++i) {
        // Without corner numbers, vertex i takes texture corner i. The mask keeps a table value
        // inside the four computed corners.
        const u32 k = corners ? corners[i] & 3 : i;
        v[i].*uField = u[k];
        v[i].*vField = t[k];
    }
}

} // namespace

// The record's kind bits must be set beforehand. Besides the coordinates, this attaches the
// texture and marks the record as carrying one.
void cBlockRenderer::SetFaceTexCoords(sTexturedPrimitive* primitive,
                                      const sPrimitiveTexture& request) {
    PlaceCoords(primitive->v, VertexCount(primitive->flags), request.texture, request.textureParam,
                request.corners, &sTexturedVertex::u, &sTexturedVertex::v);
    primitive->texture = request.texture;
    primitive->flags |= kPrimTexture;
}

void cBlockRenderer::SetFaceDecalCoords(sTexturedPrimitive* primitive,
                                        const sPrimitiveTexture& request) {
    PlaceCoords(primitive->v, VertexCount(primitive->flags), request.decal, request.decalParam,
                request.corners, &sTexturedVertex::u, &sTexturedVertex::v);
    // A decal without a texture travels in the record's single texture field, for stage 0. The
    // flag below is what still tells it apart from a plain texture.
    primitive->texture = request.decal;
    primitive->flags |= kPrimDecal;
}

// Each entry has its own size and cell parameter, so the two coordinate sets are computed
// separately, though both use the same corner numbers.
void cBlockRenderer::SetFaceDualCoords(sDualTexturedPrimitive* primitive,
                                       const sPrimitiveTexture& request) {
    const u32 count = VertexCount(primitive->flags);
    PlaceCoords(primitive->v, count, request.texture, request.textureParam, request.corners,
                &sDualTexturedVertex::u0, &sDualTexturedVertex::v0);
    PlaceCoords(primitive->v, count, request.decal, request.decalParam, request.corners,
                &sDualTexturedVertex::u1, &sDualTexturedVertex::v1);
    primitive->texture = request.texture;
    primitive->decal = request.decal;
    primitive->flags |= kPrimTexture | kPrimDecal;
}

// Preview -------------------------------------------------------------------------------------

void cBlockRenderer::SetPreviewRotation(i32 angle, float scale) {
    // Corners 0 to 3 are the base and 4 to 7 lie above them in the same order. The shape table's
    // corner numbers index the results, so this order must match it. It has to run before any
    // preview face is drawn, and again when the angle or scale changes.
    static constexpr float kCube[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                          {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (u32 i = 0; i < 8; ++i) {
        SetPreviewCorner(i, kCube[i][0], kCube[i][1], kCube[i][2], angle, scale);
    }
}

void cBlockRenderer::SetPreviewCorner(u32 corner, float x, float y, float z, i32 angle,
                                      float scale) {
    if (corner >= 8) {
        return;
    }
    // 512 steps make a full turn, so an angle of 128 is a quarter turn, pi / 2.
    const float a = static_cast<float>(angle) * kPi / 256.0f;
    // The factor of root 2 makes both c and s about 1 at an eighth of a turn (angle 64). There px
    // is (x - y) * scale / 2 and py is -(x + y + 2z) * scale / 4, the 2:1 projection. With scale
    // 32, corner 1 then lands near (32, 16) before rounding.
    const float c = 1.4142135f * std::cos(a);
    const float s = 1.4142135f * std::sin(a);
    float px = (c * x - s * y) * scale * 0.5f;
    float py = (-(c * y + s * x) - 2 * z) * scale * 0.25f;
    // Half a pixel away from zero, so that the later truncation in PreviewFaceCorners rounds to
    // nearest when the offset is zero: 12.7 becomes 13.2 and then 13.
    px += px < 0 ? -0.5f : 0.5f;
    py += py < 0 ? -0.5f : 0.5f;
    m_preview[corner] = {px, py};
}

bool cBlockRenderer::PreviewFaceCorners(const sShapeFace& face, const sFloatPoint& offset,
                                        u32 rotation, sFloatPoint out[4]) const {
    const u32 count = IsTriangle(face) ? 3 : 4;
    sFloatPoint p[4];
    for (u32 i = 0; i < count; ++i) {
        // The rotation is applied at lookup, because m_preview holds the unrotated cube, unlike
        // m_screen.
        p[i] = m_preview[BlockRotateCorner(rotation & 3, face.corners[i] & 7)];
    }
    // Back-face test on the first three corners, the same cross product as in the hit tests. A
    // negative value means they run anticlockwise on the screen and the face looks away; out is
    // then left unset. For (0,0), (10,0), (10,10) it compares 100 with 0 and the face is kept. A
    // face seen exactly edge-on also passes.
    if ((p[1].x - p[0].x) * (p[2].y - p[0].y) < (p[2].x - p[0].x) * (p[1].y - p[0].y)) {
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        // Truncating after the offset is added puts corners on whole pixels, so faces that share a
        // corner meet there; x then gets the same half-pixel push as cell faces.
        out[i] = {AwayFromZero(std::trunc(p[i].x + offset.x)), std::trunc(p[i].y + offset.y)};
    }
    return true;
}

void cBlockRenderer::DrawPreviewFaceFlat(const sShapeFace& face, const sFloatPoint& offset,
                                         u32 colour, u32 rotation) {
    sFloatPoint points[4];
    if (!PreviewFaceCorners(face, offset, rotation, points)) {
        return;
    }
    u32 lit = LitColour(face.kind, rotation);
    ShadeColorByLight(lit, colour);
    DrawFlatPoints(face, points, lit);
}

void cBlockRenderer::DrawFlatPoints(const sShapeFace& face, const sFloatPoint* points, u32 lit) {
    sFlatPrimitive prim{};
    const bool triangle = IsTriangle(face);
    // Translucency is judged from the lit colour, whose alpha decides between replacing the target
    // and blending as premultiplied.
    prim.flags = (triangle ? u32(kPrimTriangle) : u32(kPrimFan)) |
                 Translucent(lit, kPrimPremultiplied) | kPrimAddSigned;
    for (u32 i = 0; i < (triangle ? 3u : 4u); ++i) {
        prim.v[i] = {points[i].x, points[i].y, 0, m_width, lit};
    }
    if (triangle) {
        DrawTriangle3D(&prim);
    } else {
        DrawQuad3D(&prim);
    }
}

void cBlockRenderer::DrawPreviewFaceTextured(const sShapeFace& face, const sFloatPoint& offset,
                                             const sPrimitiveTexture& request, u32 rotation,
                                             i16 z) {
    sFloatPoint points[4];
    if (!PreviewFaceCorners(face, offset, rotation, points)) {
        return;
    }
    u32 lit = LitColour(face.kind, rotation);
    if (z < 8) {
        ScaleColor(lit, 1.0f - static_cast<float>(8 - z) * 0.025f);
    }
    // An unpainted face is filled with the light colour itself, already darkened for depth; no
    // block grey or ground colour is mixed in on this path, unlike in DrawPreviewFaceFlat.
    if (!request.texture && !request.decal) {
        DrawFlatPoints(face, points, lit);
        return;
    }
    DrawTexturedFace(face, points, request, lit);
}

// The preview never looks from below: bottoms (kind 0x30) are wound like their tops and
// would pass the back-face test, so they are left out.
void cBlockRenderer::DrawPreviewCell(const sFloatPoint& offset, const sBlockCell& cell,
                                     bool maskTest, bool textured) {
    const u32 shape = cell.GetShape();
    const u32 rotation = cell.GetRotation();
    const u32 base = shape == kBlockGroundShape ? kBlockGroundColour : kBlockGrey;
    const sBlockShape& s = g_blockShapes[shape];
    // The face table is walked directly instead of a rotation list: the free angle means a cell
    // rotation no longer tells which faces are in view, so the back-face test decides for each.
    // Faces come out in table order, without sorting.
    for (u32 f = 0; f < 8 && s.faces[f].kind != kShapeListEnd; ++f) {
        const sShapeFace& face = s.faces[f];
        if (face.kind == kFaceKindBottom || (maskTest && (cell.visible & (1u << f)) == 0)) {
            continue;
        }
        if (textured) {
            DrawPreviewFaceTextured(face, offset, FaceTexture(cell, f), rotation,
                                    static_cast<i16>(cell.GetZ()));
        } else {
            DrawPreviewFaceFlat(face, offset, base, rotation);
        }
    }
}

void cBlockRenderer::DrawPreviewCellFaces(const sFloatPoint& offset, const sBlockCell& cell) {
    DrawPreviewCell(offset, cell, true, false);
}

void cBlockRenderer::DrawPreviewCellAllFaces(const sFloatPoint& offset, const sBlockCell& cell) {
    DrawPreviewCell(offset, cell, false, false);
}

void cBlockRenderer::DrawPreviewCellTextured(const sFloatPoint& offset, const sBlockCell& cell) {
    DrawPreviewCell(offset, cell, true, true);
}

void cBlockRenderer::DrawPreviewCellAllTextured(const sFloatPoint& offset, const sBlockCell& cell) {
    DrawPreviewCell(offset, cell, false, true);
}

// Construction planes and corner primitives ----------------------------------------------------

void cBlockRenderer::DrawCornerTriangle(const sQNPoint& pos, u32 c0, u32 c1, u32 c2, u32 colour) {
    // Uses the float corners as they are, with no lighting and no half-pixel push. A translucent
    // colour is blended as one / inverse source alpha, so its channels are added in full: the
    // caller must already have multiplied them by alpha.
    sFlatPrimitive prim{};
    prim.flags = kPrimTriangle | Translucent(colour, kPrimPremultiplied);
    const u32 corners[3] = {c0, c1, c2};
    for (u32 i = 0; i < 3; ++i) {
        const sFloatPoint& c = m_iso[corners[i] & 7];
        prim.v[i] = {c.x + static_cast<float>(pos.x), c.y + static_cast<float>(pos.y), 0, m_width,
                     colour};
    }
    DrawTriangle3D(&prim);
}

void cBlockRenderer::DrawCornerQuad(const sQNPoint& pos, u32 c0, u32 c1, u32 c2, u32 c3,
                                    u32 colour) {
    sFlatPrimitive prim{};
    prim.flags = kPrimFan | Translucent(colour, kPrimPremultiplied);
    const u32 corners[4] = {c0, c1, c2, c3};
    // The corners must go round the outline, because the four vertices are drawn as a fan from the
    // first.
    for (u32 i = 0; i < 4; ++i) {
        const sFloatPoint& c = m_iso[corners[i] & 7];
        prim.v[i] = {c.x + static_cast<float>(pos.x), c.y + static_cast<float>(pos.y), 0, m_width,
                     colour};
    }
    DrawQuad3D(&prim);
}

namespace {

// One operation's plane cell: the whole face, then the triangles of each mask bit in the
// order they are drawn.
struct sPlaneCell {
    u8 quad[4];
    struct {
        // Bit n stands for corner n of the cell. Its triangle is that corner with its two
        // neighbours on the plane, which is half of the quad: on the flat plane 0x10 is corner 4
        // with 5 and 7.
        u8 bit;
        u8 corners[3];
    } triangles[4];
};

constexpr sPlaneCell kFlatPlane = {
    {4, 7, 6, 5}, {{0x10, {5, 4, 7}}, {0x20, {4, 6, 5}}, {0x40, {5, 7, 6}}, {0x80, {4, 7, 6}}}};
constexpr sPlaneCell kLeftPlane = {
    {0, 4, 5, 1}, {{0x20, {4, 5, 1}}, {0x10, {0, 4, 5}}, {0x01, {1, 0, 4}}, {0x02, {5, 1, 0}}}};
constexpr sPlaneCell kRightPlane = {
    {0, 3, 7, 4}, {{0x80, {3, 7, 4}}, {0x10, {0, 7, 4}}, {0x01, {0, 3, 4}}, {0x08, {0, 3, 7}}}};

} // namespace

void cBlockRenderer::DrawPlaneCell(const sQNPoint& pos, u8 mask, u32 colour, u32 plane) {
    const sPlaneCell& p = plane == 0 ? kFlatPlane : (plane == 1 ? kLeftPlane : kRightPlane);
    // A full mask draws the quad once. Triangles of neighbouring corners overlap, so drawing all
    // four would blend a translucent colour twice over the same pixels. A mask with none of the
    // plane's bits draws nothing.
    if (mask == 0xFF) {
        DrawCornerQuad(pos, p.quad[0], p.quad[1], p.quad[2], p.quad[3], colour);
        return;
    }
    for (const auto& t : p.triangles) {
        if (mask & t.bit) {
            DrawCornerTriangle(pos, t.corners[0], t.corners[1], t.corners[2], colour);
        }
    }
}

void cBlockRenderer::DrawFlatPlaneCell(const sQNPoint& pos, u8 mask, u32 colour) {
    DrawPlaneCell(pos, mask, colour, 0);
}

void cBlockRenderer::DrawLeftPlaneCell(const sQNPoint& pos, u8 mask, u32 colour) {
    DrawPlaneCell(pos, mask, colour, 1);
}

void cBlockRenderer::DrawRightPlaneCell(const sQNPoint& pos, u8 mask, u32 colour) {
    DrawPlaneCell(pos, mask, colour, 2);
}

// Screen primitives ---------------------------------------------------------------------------

void cBlockRenderer::DrawScreenLine(const sQNPoint& p0, const sQNPoint& p1, u32 colour) {
    sFlatPrimitive prim{};
    prim.flags = kPrimLine | Translucent(colour, kPrimPremultiplied);
    prim.v[0] = {static_cast<float>(p0.x), static_cast<float>(p0.y), 0, m_width, colour};
    prim.v[1] = {static_cast<float>(p1.x), static_cast<float>(p1.y), 0, m_width, colour};
    DrawLine3D(&prim);
}

void cBlockRenderer::FillScreenQuad(const sQNPoint& origin, i32 ax, i32 ay, i32 bx, i32 by,
                                    i32 scale, u32 colour) {
    // The parallelogram spanned by the two scaled steps, in outline order for the fan. Origin
    // (100, 50), a = (2, 1), b = (-2, 1) and scale 16 give (100, 50), (132, 66), (100, 82) and
    // (68, 66).
    const sQNPoint points[4] = {
        origin,
        {origin.x + scale * ax, origin.y + scale * ay},
        {origin.x + scale * (ax + bx), origin.y + scale * (ay + by)},
        {origin.x + scale * bx, origin.y + scale * by},
    };
    // This fill and FillScreenQuadPoints differ in how a translucent colour blends: source alpha
    // here, premultiplied there. Opaque colours come out the same through both.
    FillQuad(points, colour, kPrimSourceAlpha);
}

void cBlockRenderer::FillScreenQuadPoints(const sQNPoint& p0, const sQNPoint& p1,
                                          const sQNPoint& p2, const sQNPoint& p3, u32 colour) {
    const sQNPoint points[4] = {p0, p1, p2, p3};
    FillQuad(points, colour, kPrimPremultiplied);
}

void cBlockRenderer::FillQuad(const sQNPoint* points, u32 colour, u32 translucent) {
    sFlatPrimitive prim{};
    prim.flags = kPrimFan | Translucent(colour, translucent);
    for (u32 i = 0; i < 4; ++i) {
        prim.v[i] = {static_cast<float>(points[i].x), static_cast<float>(points[i].y), 0, m_width,
                     colour};
    }
    DrawQuad3D(&prim);
}

// Hit testing ---------------------------------------------------------------------------------

bool PointInTriangle(const sFloatPoint& p, const sFloatPoint& a, const sFloatPoint& b,
                     const sFloatPoint& c) {
    // The point must be on the inner side of each edge. Zero is accepted, so a point on an edge
    // shared by two faces is inside both. Corners given anticlockwise would reject the interior.
    return Cross(Minus(b, a), Minus(p, a)) >= 0 && Cross(Minus(c, b), Minus(p, b)) >= 0 &&
           Cross(Minus(a, c), Minus(p, c)) >= 0;
}

bool PointInQuad(const sFloatPoint& p, const sFloatPoint& a, const sFloatPoint& b,
                 const sFloatPoint& c, const sFloatPoint& d) {
    // Testing four edges this way requires a convex quad, since a point has to be on the inner
    // side of all of them at once.
    return Cross(Minus(b, a), Minus(p, a)) >= 0 && Cross(Minus(c, b), Minus(p, b)) >= 0 &&
           Cross(Minus(d, c), Minus(p, c)) >= 0 && Cross(Minus(a, d), Minus(p, d)) >= 0;
}

// Works on the unplaced iso corners, so the point must be relative to the cell's position. It
// applies the rotation itself and does not depend on which cell was set or drawn last.
bool cBlockRenderer::HitFace(const sShapeFace& face, const float point[2], u32 rotation) const {
    const sFloatPoint p{point[0], point[1]};
    sFloatPoint c[4];
    const u32 count = IsTriangle(face) ? 3 : 4;
    for (u32 i = 0; i < count; ++i) {
        c[i] = m_iso[BlockRotateCorner(rotation & 3, face.corners[i] & 7)];
    }
    return count == 3 ? PointInTriangle(p, c[0], c[1], c[2])
                      : PointInQuad(p, c[0], c[1], c[2], c[3]);
}

// The negation turns cell minus point into point minus cell, the form HitFace expects. The
// caller's array keeps the negated values, so passing it to a second call without resetting it
// would test the mirrored point.
u8 cBlockRenderer::PickFace(float vector[2], const sBlockCell& cell) {
    vector[0] = -vector[0];
    vector[1] = -vector[1];
    const u32 shape = cell.GetShape();
    const u32 rotation = cell.GetRotation();
    const u8* list = g_blockShapes[shape].rotationFaces[rotation];
    for (u32 i = 0; i < 6 && list[i] != kShapeListEnd; ++i) {
        // The first face in the rotation's list that contains the point wins, which settles points
        // on shared edges. The visible mask is not consulted, so a face hidden by a neighbour can
        // be returned.
        if (HitFace(g_blockShapes[shape].faces[list[i]], vector, rotation)) {
            return list[i];
        }
    }
    // No face was hit; 0xFF cannot be confused with a face number, as a shape has at most eight.
    return 0xFF;
}

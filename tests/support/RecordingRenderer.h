// A block renderer that records the drawing calls made through it, in order, and can make
// the same calls into another renderer. Forwarding also draws each call as it comes.
#pragma once

#include "editor/model/BlockCell.h"
#include "editor/model/BlockRenderer.h"

#include <vector>

namespace voxtest {

// Turns each overridden renderer call into one sRenderCall at the end of calls, and can play such
// a list into another renderer. The overrides store their arguments through Add and its helpers,
// then reach the base class: the scene and drawing calls only when m_forward is set, the state
// setters in both modes. Replay undoes the packing, so an op's layout in v, f, cell, face and
// colour has to agree between the override that writes it and the case that reads it. A new op
// needs an enumerator, an override and a case in Replay.
enum class eRenderOp : u8 {
    BeginScene,
    EndScene,
    ComputeLighting,
    SetLightAngle,
    SetScale,
    SetPreviewRotation,
    SetCellCorners,
    Cell,
    CellFlat,
    CellSolid,
    CellColored,
    FaceFlat,
    FaceOutline,
    PreviewFaces,
    PreviewAllFaces,
    PreviewTextured,
    PreviewAllTextured,
    FlatPlaneCell,
    LeftPlaneCell,
    RightPlaneCell,
    Line,
    Quad,
    QuadPoints,
};

// One recorded call. An op fills only the fields it needs and the rest keep their defaults, so a
// field means something only together with op.
struct sRenderCall {
    eRenderOp op;
    // Points and numbers: a cell's anchor in v[0], v[1]; a line's ends in v[0..3]; a quad's
    // origin, edge vectors and scale in v[0..6]; four points in v[0..7].
    i32 v[8] = {};
    u32 colour = 0;
    // A copy, so the caller may change or drop its cell after the call.
    sBlockCell cell{};
    // The scale in f[0] for SetScale and SetPreviewRotation, or a preview offset's x and y in f[0]
    // and f[1].
    float f[2] = {};
    // Borrowed from the caller, not copied: the shape face has to live as long as the call may be
    // replayed.
    const sShapeFace* face = nullptr;
};

class cRecordingRenderer : public cBlockRenderer {
public:
    explicit cRecordingRenderer(bool forward = false) : m_forward(forward) {}

    std::vector<sRenderCall> calls;

    u32 BeginScene() override {
        Add(eRenderOp::BeginScene);
        // Without forwarding nothing is begun in the base class, and the caller gets 0.
        return m_forward ? cBlockRenderer::BeginScene() : 0;
    }
    void EndScene() override {
        Add(eRenderOp::EndScene);
        if (m_forward) {
            cBlockRenderer::EndScene();
        }
    }
    void ComputeLighting(i32 a, u32 set) override {
        // set travels as i32 and Replay casts it back to u32, which restores the same value.
        Add(eRenderOp::ComputeLighting, {a, static_cast<i32>(set)});
        // Called even without forwarding, as in the other state setters, so the base class sees
        // the lighting, angle, scale and corner changes in both modes.
        cBlockRenderer::ComputeLighting(a, set);
    }
    void SetLightAngle(i32 a) override {
        Add(eRenderOp::SetLightAngle, {a});
        cBlockRenderer::SetLightAngle(a);
    }
    void SetScale(float scale) override {
        sRenderCall& c = Add(eRenderOp::SetScale);
        // The reference points into calls, so the entry is completed before the base call: another
        // recorded call could grow the vector and move it.
        c.f[0] = scale;
        cBlockRenderer::SetScale(scale);
    }
    void SetPreviewRotation(i32 angle, float scale) override {
        sRenderCall& c = Add(eRenderOp::SetPreviewRotation, {angle});
        c.f[0] = scale;
        cBlockRenderer::SetPreviewRotation(angle, scale);
    }
    void SetCellCorners(const sQNPoint& pos, u32 rotation) override {
        Add(eRenderOp::SetCellCorners, {pos.x, pos.y, static_cast<i32>(rotation)});
        cBlockRenderer::SetCellCorners(pos, rotation);
    }
    void DrawCell(const sQNPoint& pos, const sBlockCell& cell) override {
        // The 0 fills the colour field, which Replay does not read for this op.
        AddCell(eRenderOp::Cell, pos, cell, 0);
        if (m_forward) {
            cBlockRenderer::DrawCell(pos, cell);
        }
    }
    void DrawCellFlat(const sQNPoint& pos, const sBlockCell& cell) override {
        AddCell(eRenderOp::CellFlat, pos, cell, 0);
        if (m_forward) {
            cBlockRenderer::DrawCellFlat(pos, cell);
        }
    }
    void DrawCellSolid(const sQNPoint& pos, const sBlockCell& cell) override {
        AddCell(eRenderOp::CellSolid, pos, cell, 0);
        if (m_forward) {
            cBlockRenderer::DrawCellSolid(pos, cell);
        }
    }
    void DrawCellColored(const sQNPoint& pos, const sBlockCell& cell, u32 colour) override {
        AddCell(eRenderOp::CellColored, pos, cell, colour);
        if (m_forward) {
            cBlockRenderer::DrawCellColored(pos, cell, colour);
        }
    }
    void DrawFaceFlat(const sShapeFace& face, u32 colour, u32 rotation) override {
        // A face call has no screen position; v[0] carries the rotation instead.
        sRenderCall& c = Add(eRenderOp::FaceFlat, {static_cast<i32>(rotation)});
        c.colour = colour;
        c.face = &face;
        if (m_forward) {
            cBlockRenderer::DrawFaceFlat(face, colour, rotation);
        }
    }
    void DrawFaceOutline(const sShapeFace& face, u32 colour) override {
        sRenderCall& c = Add(eRenderOp::FaceOutline);
        c.colour = colour;
        c.face = &face;
        if (m_forward) {
            cBlockRenderer::DrawFaceOutline(face, colour);
        }
    }
    void DrawPreviewCellFaces(const sFloatPoint& offset, const sBlockCell& cell) override {
        // The offset goes into f as floats, so no fraction is lost as it would be in v.
        AddPreview(eRenderOp::PreviewFaces, offset, cell);
        if (m_forward) {
            cBlockRenderer::DrawPreviewCellFaces(offset, cell);
        }
    }
    void DrawPreviewCellAllFaces(const sFloatPoint& offset, const sBlockCell& cell) override {
        AddPreview(eRenderOp::PreviewAllFaces, offset, cell);
        if (m_forward) {
            cBlockRenderer::DrawPreviewCellAllFaces(offset, cell);
        }
    }
    void DrawPreviewCellTextured(const sFloatPoint& offset, const sBlockCell& cell) override {
        AddPreview(eRenderOp::PreviewTextured, offset, cell);
        if (m_forward) {
            cBlockRenderer::DrawPreviewCellTextured(offset, cell);
        }
    }
    void DrawPreviewCellAllTextured(const sFloatPoint& offset, const sBlockCell& cell) override {
        AddPreview(eRenderOp::PreviewAllTextured, offset, cell);
        if (m_forward) {
            cBlockRenderer::DrawPreviewCellAllTextured(offset, cell);
        }
    }
    void DrawFlatPlaneCell(const sQNPoint& pos, u8 mask, u32 colour) override {
        AddPlane(eRenderOp::FlatPlaneCell, pos, mask, colour);
        if (m_forward) {
            cBlockRenderer::DrawFlatPlaneCell(pos, mask, colour);
        }
    }
    void DrawLeftPlaneCell(const sQNPoint& pos, u8 mask, u32 colour) override {
        AddPlane(eRenderOp::LeftPlaneCell, pos, mask, colour);
        if (m_forward) {
            cBlockRenderer::DrawLeftPlaneCell(pos, mask, colour);
        }
    }
    void DrawRightPlaneCell(const sQNPoint& pos, u8 mask, u32 colour) override {
        AddPlane(eRenderOp::RightPlaneCell, pos, mask, colour);
        if (m_forward) {
            cBlockRenderer::DrawRightPlaneCell(pos, mask, colour);
        }
    }
    void DrawScreenLine(const sQNPoint& p0, const sQNPoint& p1, u32 colour) override {
        Add(eRenderOp::Line, {p0.x, p0.y, p1.x, p1.y}).colour = colour;
        if (m_forward) {
            cBlockRenderer::DrawScreenLine(p0, p1, colour);
        }
    }
    void FillScreenQuad(const sQNPoint& origin, i32 ax, i32 ay, i32 bx, i32 by, i32 scale,
                        u32 colour) override {
        Add(eRenderOp::Quad, {origin.x, origin.y, ax, ay, bx, by, scale}).colour = colour;
        if (m_forward) {
            cBlockRenderer::FillScreenQuad(origin, ax, ay, bx, by, scale, colour);
        }
    }
    void FillScreenQuadPoints(const sQNPoint& p0, const sQNPoint& p1, const sQNPoint& p2,
                              const sQNPoint& p3, u32 colour) override {
        // Eight numbers fill v completely; a call with more would need a larger array.
        Add(eRenderOp::QuadPoints, {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y}).colour =
            colour;
        if (m_forward) {
            cBlockRenderer::FillScreenQuadPoints(p0, p1, p2, p3, colour);
        }
    }

    // The calls again, in their order, into another renderer (state calls too).
    static void Replay(const std::vector<sRenderCall>& list, cBlockRenderer& r) {
        // list must not be the calls of r itself: r would append to the vector while this loop
        // walks it.
        for (const sRenderCall& c : list) {
            // Built for every op, yet only meaningful for those that store a position or an
            // offset; SetLightAngle, for one, leaves its angle in at.x and its case does not use
            // at.
            const sQNPoint at{c.v[0], c.v[1]};
            const sFloatPoint offset{c.f[0], c.f[1]};
            // There is no default, so an op without a case here would be recorded but dropped on
            // replay.
            switch (c.op) {
            case eRenderOp::BeginScene:
                // The value BeginScene returns is not recorded, and here it is ignored.
                r.BeginScene();
                break;
            case eRenderOp::EndScene:
                r.EndScene();
                break;
            case eRenderOp::ComputeLighting:
                r.ComputeLighting(c.v[0], static_cast<u32>(c.v[1]));
                break;
            case eRenderOp::SetLightAngle:
                r.SetLightAngle(c.v[0]);
                break;
            case eRenderOp::SetScale:
                r.SetScale(c.f[0]);
                break;
            case eRenderOp::SetPreviewRotation:
                r.SetPreviewRotation(c.v[0], c.f[0]);
                break;
            case eRenderOp::SetCellCorners:
                r.SetCellCorners(at, static_cast<u32>(c.v[2]));
                break;
            case eRenderOp::Cell:
                r.DrawCell(at, c.cell);
                break;
            case eRenderOp::CellFlat:
                r.DrawCellFlat(at, c.cell);
                break;
            case eRenderOp::CellSolid:
                r.DrawCellSolid(at, c.cell);
                break;
            case eRenderOp::CellColored:
                r.DrawCellColored(at, c.cell, c.colour);
                break;
            case eRenderOp::FaceFlat:
                // The face is read through its pointer only now, so the shape data must still
                // exist.
                r.DrawFaceFlat(*c.face, c.colour, static_cast<u32>(c.v[0]));
                break;
            case eRenderOp::FaceOutline:
                r.DrawFaceOutline(*c.face, c.colour);
                break;
            case eRenderOp::PreviewFaces:
                r.DrawPreviewCellFaces(offset, c.cell);
                break;
            case eRenderOp::PreviewAllFaces:
                r.DrawPreviewCellAllFaces(offset, c.cell);
                break;
            case eRenderOp::PreviewTextured:
                r.DrawPreviewCellTextured(offset, c.cell);
                break;
            case eRenderOp::PreviewAllTextured:
                r.DrawPreviewCellAllTextured(offset, c.cell);
                break;
            case eRenderOp::FlatPlaneCell:
                // AddPlane widened the mask from u8 to i32, so 0xF0 was stored as 240 and comes
                // back unchanged.
                r.DrawFlatPlaneCell(at, static_cast<u8>(c.v[2]), c.colour);
                break;
            case eRenderOp::LeftPlaneCell:
                r.DrawLeftPlaneCell(at, static_cast<u8>(c.v[2]), c.colour);
                break;
            case eRenderOp::RightPlaneCell:
                r.DrawRightPlaneCell(at, static_cast<u8>(c.v[2]), c.colour);
                break;
            case eRenderOp::Line:
                r.DrawScreenLine(at, {c.v[2], c.v[3]}, c.colour);
                break;
            case eRenderOp::Quad:
                r.FillScreenQuad(at, c.v[2], c.v[3], c.v[4], c.v[5], c.v[6], c.colour);
                break;
            case eRenderOp::QuadPoints:
                r.FillScreenQuadPoints(at, {c.v[2], c.v[3]}, {c.v[4], c.v[5]}, {c.v[6], c.v[7]},
                                       c.colour);
                break;
            }
        }
    }

private:
    // Appends an entry and copies v into its front, leaving the remaining numbers 0. The list may
    // hold at most 8 values, the size of the array it goes into. The returned reference holds only
    // until calls next grows or is cleared.
    sRenderCall& Add(eRenderOp op, std::initializer_list<i32> v = {}) {
        sRenderCall& c = calls.emplace_back();
        c.op = op;
        u32 i = 0;
        for (i32 x : v) {
            c.v[i++] = x;
        }
        return c;
    }
    // Shared by the four cell ops; only CellColored passes a colour of its own.
    void AddCell(eRenderOp op, const sQNPoint& pos, const sBlockCell& cell, u32 colour) {
        sRenderCall& c = Add(op, {pos.x, pos.y});
        c.cell = cell;
        c.colour = colour;
    }
    void AddPreview(eRenderOp op, const sFloatPoint& offset, const sBlockCell& cell) {
        sRenderCall& c = Add(op);
        c.f[0] = offset.x;
        c.f[1] = offset.y;
        c.cell = cell;
    }
    // The mask follows the position as v[2], where Replay's plane cases look for it.
    void AddPlane(eRenderOp op, const sQNPoint& pos, u8 mask, u32 colour) {
        Add(op, {pos.x, pos.y, mask}).colour = colour;
    }

    // Whether scene and drawing calls also reach the base class; the state setters ignore it.
    bool m_forward;
};

} // namespace voxtest

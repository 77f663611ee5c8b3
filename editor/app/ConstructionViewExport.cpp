/*
 * Draws building models with the view's own renderer into off-screen buffers and turns the
 * pictures into keyed, cropped sprite images or into the current model's thumbnail. An export
 * first sorts the model keys of a set into lists by lot size, then reads, draws, turns and writes
 * one model at a time. Both jobs borrow the live view, so they take a snapshot with references
 * before touching it and put the view back at the end. The set file is reached through a member
 * that points at a local object, so that member is valid only while the export runs.
 */
#include "ConstructionView.h"

#include "EditorServices.h"

#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"
#include "editor/model/BuildingFile.h"
#include "editor/model/ImageResample.h"
#include "editor/model/ModelServices.h"
#include "editor/model/SpriteExport.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/resources/QNLocalizedString.h"

#include <algorithm>

namespace {

constexpr u32 kExportLightSet = 3;
// UpdateLayout turns this into a scale of 2^3 = 8 pixels per cell. Lot sizes share it, and the
// work buffers grow with the lot instead.
constexpr i32 kExportZoomLevel = 3;
// The origin in RenderThumbnail, 400 and 1200, is half this width and three quarters of the height
// below, so the values have to change together.
constexpr u32 kThumbnailWidth = 800;
constexpr u32 kThumbnailHeight = 1600;

// A buffer of the display's format, or null.
cQNBuffer* NewWorkBuffer(u32 width, u32 height) {
    cIQNDisplay* display = ModelDisplay();
    cQNBuffer* buffer = nullptr;
    sQNPixelFormat format;
    if (!display || !display->CreateBuffer(&buffer) || !buffer) {
        return nullptr;
    }
    if (!buffer->Init(width, height, *display->GetPixelFormat(&format), nullptr, sQNZFormat{}, 0,
                      false)) {
        // A buffer whose Init failed still holds the reference from CreateBuffer and would leak
        // without this. On success that reference passes to the caller, who must release it.
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// The same converted pixel value serves as colour key and as fill, so whatever is not drawn over
// afterwards still counts as background.
void FillWithKey(cQNBuffer* buffer) {
    const u32 magenta = buffer->RGBToPixel(255, 0, 255);
    buffer->SetColorKey(magenta);
    buffer->FillAll(magenta, nullptr);
}

// What a borrower of the view and its renderer gives back.
struct sViewState {
    cBuilding* building = nullptr; // one reference
    cQNBuffer* target = nullptr;   // one reference
    sQNPoint origin{0, 0};
    i32 zoomLevel = 0;
    u32 renderPass = 0;
    i32 lightAngle = 0;
    i32 lightingAngle = 0;
    u32 lightingSet = 0;
    bool filtering = false;
    bool outlines = false;
    bool outsideTarget = false;
};

} // namespace

// ---- The sprite export ----------------------------------------------------------------------

namespace {

// The renderer must exist, because it is dereferenced at once; both callers create it first. The
// caller also takes over the two references in the result.
sViewState Remember(cConstructionView& view) {
    sViewState state;
    cBlockRenderer* r = view.GetRenderer();
    state.building = view.GetBuilding();
    if (state.building) {
        // Keeps the user's building alive while the view is pointed at other models.
        state.building->AddRef();
    }
    state.target = r->GetTarget();
    if (state.target) {
        state.target->AddRef();
    }
    state.origin = r->GetOrigin();
    state.zoomLevel = static_cast<i32>(view.GetZoomLevel());
    state.renderPass = view.GetRenderPass();
    state.lightAngle = r->GetLightAngle();
    state.lightingAngle = r->GetLightingAngle();
    state.lightingSet = r->GetLightingSet();
    state.filtering = r->IsFiltering();
    state.outlines = r->m_drawOutlines;
    state.outsideTarget = view.IsOutsideTarget();
    return state;
}

} // namespace

bool cConstructionView::ExportSprites(const char* setPath, const char* spritePath) {
    if (!m_renderer) {
        m_renderer = new cBlockRenderer();
    }
    const sViewState state = Remember(*this);
    // Set after the snapshot, which would otherwise record true and leave the flag on after the
    // export.
    m_outsideTarget = true;
    // Entry lot - 1 is 128 x lot pixels wide and three times as high, so lot size 2 draws into 256
    // x 768.
    static const u32 kSizes[4][2] = {{128, 384}, {256, 768}, {384, 1152}, {512, 1536}};
    cQNBuffer* buffers[4] = {};
    for (u32 i = 0; i < 4; ++i) {
        buffers[i] = NewWorkBuffer(kSizes[i][0], kSizes[i][1]);
    }
    cBuildingFile set(m_library);
    cBuildingResourceFile sprites;
    const bool opened = set.Open(setPath);
    // The output is created only once the set has opened, so a wrong set path creates no sprite
    // file.
    const bool created = opened && sprites.Create(spritePath);
    m_setFile = opened ? &set : nullptr;
    m_spriteFile = created ? &sprites : nullptr;
    if (opened && created) {
        set.ForEachModelInfo(&cConstructionView::CollectExportEntry, this);
    }
    u32 total = 0;
    for (const std::vector<sQNResKey>& list : m_exportLists) {
        // Four rotations in four sizes make 16 images a model, so 10 models give 160 steps.
        total += 16 * static_cast<u32>(list.size());
    }
    ShowProgressPopup(total,
                      cQNLocalizedString(kExportCaptionString, kExportCaptionGroup).GetText());
    bool ok = opened && created;
    // Counts down from the largest lot. Reaching 0 ends the loop before the unsigned counter could
    // wrap round.
    for (u32 lot = 4; lot >= 1; --lot) {
        if (!m_exportLists[lot - 1].empty()) {
            // A lot size without its buffer is skipped, and the export is not whole.
            ok = buffers[lot - 1] &&
                 RenderSpriteFrames(m_exportLists[lot - 1], sprites, buffers[lot - 1]) && ok;
        }
    }
    if (opened) {
        set.Close();
    }
    if (created) {
        // Close stands before ok so that it runs even after an earlier failure; the other way
        // round, the test would stop short and leave the file open.
        ok = sprites.Close() && ok;
    }
    // The files are locals of this call, so the members must not keep their addresses.
    m_setFile = nullptr;
    m_spriteFile = nullptr;
    for (cQNBuffer* buffer : buffers) {
        if (buffer) {
            buffer->Release();
        }
    }
    // Without this the next export would write these models again along with its own.
    for (std::vector<sQNResKey>& list : m_exportLists) {
        list.clear();
    }
    m_exportProgress = 0;
    SetProgressPopup(0);
    CloseProgressPopup();

    // The view as it was, with the user's building.
    SetBuildingAndTarget(state.building, state.target);
    m_outsideTarget = state.outsideTarget;
    m_renderer->SetOrigin(state.origin);
    m_renderer->SetFiltering(state.filtering);
    m_renderer->SetLightAngle(state.lightAngle);
    m_renderer->ComputeLighting(state.lightingAngle, state.lightingSet);
    m_renderer->m_drawOutlines = state.outlines;
    // The reset from the lot size, then the user's own zoom.
    ChangeZoom();
    m_zoom = state.zoomLevel;
    // m_zoomShift and m_scale still follow the zoom that ChangeZoom fitted, until this derives
    // them again from the restored one.
    UpdateLayout();
    if (state.building) {
        state.building->Release();
    }
    if (state.target) {
        state.target->Release();
    }
    return ok;
}

// Called back by ForEachModelInfo with the view as context. It files the key of the model record,
// which shares group and instance with the info record, under the model's lot size.
void cConstructionView::CollectExportEntry(const sQNResKey& infoKey, void* context) {
    cConstructionView* view = static_cast<cConstructionView*>(context);
    sModelInfo info;
    // An entry whose info cannot be read is left out of the lists and does not count as a failure.
    if (!view->m_setFile || !view->m_setFile->ReadModelInfo(infoKey, info)) {
        return;
    }
    // Keeps the list index within 0 to 3; a lot size of 0 would wrap to a huge index.
    if (info.lotSize >= 1 && info.lotSize <= 4) {
        view->m_exportLists[info.lotSize - 1].push_back(
            {kModelRecordType, infoKey.group, infoKey.instance});
    }
}

// Writes 16 images and a description for a model. A failure is remembered in the result, but the
// remaining images and models are still attempted.
bool cConstructionView::RenderSpriteFrames(const std::vector<sQNResKey>& keys,
                                           cBuildingResourceFile& output, cQNBuffer* buffer) {
    cExportSprite sprite;
    const i32 zoomLevel = m_zoom;
    bool ok = true;
    for (const sQNResKey& key : keys) {
        cBuilding* model = nullptr;
        // Ids above 16 bits would overwrite other buildings' frames.
        if (key.instance > 0xFFFF || !m_setFile || !m_setFile->ReadModel(key, &model)) {
            ok = false;
            continue;
        }
        const u32 id = key.instance;
        SetBuildingAndTarget(model, buffer);
        m_renderer->SetLightAngle(0);
        m_renderer->ComputeLighting(0, kExportLightSet);
        const bool outlines = m_renderer->m_drawOutlines;
        m_renderer->m_drawOutlines = true;
        const sQNRect* rect = buffer->GetRectPtr();
        // The model's origin is centred across the buffer and lies three quarters down, which
        // leaves most of the height for what rises above it. A 256 x 768 buffer gives 128, 576.
        const sQNPoint origin{rect->Width() / 2, 3 * (rect->bottom - rect->top) / 4};
        FillWithKey(buffer);
        m_zoom = kExportZoomLevel;
        // Derives m_scale from the zoom just set; SetScale in the loop below depends on it.
        UpdateLayout();
        for (u32 r = 0; r < 4; ++r) {
            // Repeated for each frame because Rotate has turned the model since the last one.
            model->UpdateSlices(m_viewBox, m_planePos);
            m_renderer->SetScale(m_scale);
            m_renderer->SetOrigin(origin);
            m_renderer->SetFiltering(true);
            // BeginScene returns 0 on success, and only then may the scene be drawn and ended.
            const bool drawn = m_renderer->BeginScene() == 0;
            if (drawn) {
                DrawBuildingTextured();
                m_renderer->EndScene();
            }
            ok = drawn && ok;
            // From 8 pixels per cell these give 4, 2, 1 and a half. A buffer 256 wide becomes 128,
            // 64, 32 and 16 wide.
            static const float kScales[4] = {0.5f, 0.25f, 0.125f, 0.0625f};
            cQNBuffer* cropped[4] = {};
            for (u32 size = 0; size < 4; ++size) {
                // Each size is made from the full drawing and not from the next larger one, so
                // resampling losses do not add up.
                cQNBuffer* resampled =
                    drawn ? ResampleImage16(kScales[size], buffer, nullptr) : nullptr;
                if (resampled) {
                    resampled->SetColorKey(resampled->RGBToPixel(255, 0, 255));
                    cropped[size] = CropToOpaque(resampled);
                    // The cropped image has a reference of its own, so this one can go now; the
                    // cropped ones are released after they are written.
                    resampled->Release();
                }
                if (cropped[size] && cropped[size]->Lock(0x40)) {
                    ContrastSprite(cropped[size]);
                    cropped[size]->Unlock(0x40);
                    if (size > 0 && cropped[size]->Lock(0x40)) {
                        // Sizes 1, 2 and 3 are shaded with 2, 1 and 0, the same zoom numbers they
                        // are stored under below. The largest size is not shaded.
                        ShadeSpriteByZoom(cropped[size], static_cast<u8>(3 - size));
                        cropped[size]->Unlock(0x40);
                    }
                }
            }
            for (u32 size = 0; size < 4; ++size) {
                const u32 zoom = 3 - size;
                // A frame that could not be made is not written.
                ok = cropped[size] &&
                     output.WriteCompressedImage(
                         {0, kSpriteImageGroup, SpriteImageInstance(id, zoom, r)}, cropped[size]) &&
                     ok;
                // Counts failed images too, so the progress keeps step with the total.
                ++m_exportProgress;
                SetProgressPopup(m_exportProgress);
            }
            for (cQNBuffer* image : cropped) {
                if (image) {
                    image->Release();
                }
            }
            // Clears the last rotation, which would otherwise show through around the next one.
            FillWithKey(buffer);
            if (r < 3) {
                model->Rotate(1);
                // A quarter turn is 128 units, so the light goes to 128, 256 and 384 for the
                // second to fourth frames. After the fourth there is nothing left to turn for.
                m_renderer->SetLightAngle(static_cast<i32>(128 * (r + 1)));
                m_renderer->ComputeLighting(static_cast<i32>(128 * (r + 1)), kExportLightSet);
            }
        }
        sprite.SetBuilding(id);
        // The default type holds unless the key building list names another for this id. A type
        // that is neither of the two below writes no description, and that is not a failure.
        sQNResKey description{kSpriteDescriptionType, kSpriteDescriptionGroup, id};
        const cKeyBuildingList& keyBuildings = KeyBuildings();
        if (keyBuildings.IsLoaded()) {
            if (const sQNResKey* key = keyBuildings.FindByInstance(id)) {
                description.type = key->type;
            }
        }
        if (description.type == kSpriteDescriptionType) {
            ok = output.WriteSpriteInfo(description, &sprite) && ok;
        } else if (description.type == kSpriteDescriptionExType) {
            ok = output.WriteSpriteInfoEx(description, &sprite) && ok;
        }
        // Gives back the reference that came from ReadModel.
        model->Release();
        m_renderer->SetFiltering(false);
        m_renderer->m_drawOutlines = outlines;
        m_zoom = zoomLevel;
        ChangeZoom();
    }
    return ok;
}

// ---- The thumbnail --------------------------------------------------------------------------

bool cConstructionView::RenderThumbnail() {
    if (!m_renderer) {
        m_renderer = new cBlockRenderer();
    }
    sViewState state = Remember(*this);
    cQNBuffer* thumbnail = m_model ? m_model->GetThumbnail() : nullptr;
    // Without a model, a thumbnail or a work buffer the drawing is skipped and the result is
    // false, but the restoring below still runs.
    cQNBuffer* work = thumbnail ? NewWorkBuffer(kThumbnailWidth, kThumbnailHeight) : nullptr;
    bool ok = work != nullptr;
    if (ok) {
        FillWithKey(work);
        FillWithKey(thumbnail);
        static const i32 kZoomLevels[4] = {5, 4, 3, 3};
        // Lot size 1 is drawn at 2^5 = 32 pixels per cell, 2 at 16, and 3 and 4 at 8, so small
        // buildings keep detail when shrunk. The clamp treats 0 as 1 and anything above 4 as 4.
        m_zoom = kZoomLevels[(std::clamp<u32>(m_model->GetLotSize(), 1, 4)) - 1];
        const sQNPoint origin{400, 1200};
        m_renderer->SetOrigin(origin);
        m_renderer->SetTarget(work);
        m_renderer->SetTextureSlots(m_model->GetTextureSlots());
        m_renderer->SetFiltering(true);
        // Has to follow the new zoom and precede SetScale, since it computes m_scale.
        UpdateLayout();
        SetCentre(origin.x, origin.y);
        InvalidatePane(0);
        m_model->UpdateSlices(m_viewBox, m_planePos);
        m_renderer->SetScale(m_scale);
        m_renderer->ComputeLighting(0, kExportLightSet);
        ok = m_renderer->BeginScene() == 0;
        if (ok) {
            DrawBuildingTextured();
            m_renderer->EndScene();
        }
        cQNBuffer* cropped = ok ? CropToOpaque(work) : nullptr;
        cQNBuffer* result = nullptr;
        if (cropped) {
            // The smaller ratio makes the picture fit both ways and keeps its proportions. A 400 x
            // 800 crop in a 100 x 100 thumbnail gets min(0.125, 0.25) = 0.125 and becomes 50 x
            // 100.
            const float scale = std::min(static_cast<float>(thumbnail->GetHeight()) /
                                             static_cast<float>(cropped->GetHeight()),
                                         static_cast<float>(thumbnail->GetWidth()) /
                                             static_cast<float>(cropped->GetWidth()));
            result = ResampleImage16(scale, cropped, nullptr);
            cropped->Release();
        }
        ok = result != nullptr;
        if (result) {
            // The added 1 rounds an odd gap up: 49 in 100 starts at 26. It also lets a result that
            // is one pixel too wide start at 0, where the unsigned difference would otherwise
            // wrap.
            const i32 x = static_cast<i32>(thumbnail->GetWidth() + 1 - result->GetWidth()) / 2;
            const i32 y = static_cast<i32>(thumbnail->GetHeight() + 1 - result->GetHeight()) / 2;
            const sQNRect to{x, y, x + static_cast<i32>(result->GetWidth()),
                             y + static_cast<i32>(result->GetHeight())};
            ok = thumbnail->Blit(result, nullptr, &to, nullptr);
            result->Release();
        }
        work->Release();
    }
    // The view as it was, redrawn.
    m_renderPass = state.renderPass;
    m_zoom = state.zoomLevel;
    m_renderer->SetOrigin(state.origin);
    m_renderer->SetTarget(state.target);
    m_renderer->SetTextureSlots(m_model ? m_model->GetTextureSlots() : nullptr);
    m_renderer->SetFiltering(false);
    if (m_model) {
        m_model->UpdateSlices(m_viewBox, m_planePos);
        // Lights the model for the way it now faces, at 128 units a quarter turn: rotation 3 gives
        // 384.
        m_renderer->ComputeLighting(static_cast<i32>(m_model->GetRotation()) * 128,
                                    kExportLightSet);
    }
    if (state.target) {
        // The centre was moved to the work buffer's origin, so it is set again from the user's
        // target before the layout reads the corners.
        SetCentre(static_cast<i32>(state.target->GetWidth() / 2),
                  static_cast<i32>(state.target->GetHeight() / 2));
    }
    UpdateLayout();
    InvalidatePane(0);
    // This redraw does not affect the result, which speaks for the thumbnail alone.
    if (state.target && m_renderer->BeginScene() == 0) {
        DrawBuildingTextured();
        m_renderer->EndScene();
    }
    if (state.target) {
        state.target->Release();
    }
    if (state.building) {
        state.building->Release();
    }
    return ok;
}

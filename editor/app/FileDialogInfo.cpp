// The left side of the file dialog: a building's information and its 200 x 200 preview in
// the building modes, a picture with its caption in the set modes, a text in the export
// modes; and the two transfers of the information, from a file (open) and into the
// building (save).
#include "FileDialog.h"

#include "ConstructionView.h"
#include "EditorApp.h"

#include "editor/model/Building.h"
#include "editor/model/BuildingFile.h"
#include "editor/model/ImageResample.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/resources/QNImageRef.h"
#include "framework/resources/QNLocalizedString.h"
#include "framework/windows/QNScopedCursor.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinPolygon.h"
#include "framework/windows/QNWinResourceManager.h"
#include "framework/windows/QNWinTextBox.h"
#include "framework/windows/QNWinTextEdit.h"

#include <algorithm>

namespace {

// Builds the dialog's left side for the current mode and gives the building controls fixed ids, by
// which the two later transfers find them again. In open mode the panel starts empty with a blank
// preview, and ShowBuildingInfo fills it whenever m_path has changed. In save mode the panel
// starts from the current building, and StoreBuildingInfo writes the fields back to it. The save
// path relies on m_categoryIds keeping its order between build and store, because the combo box
// knows a category only by its index. Both transfers skip a control that they don't find.
constexpr u32 kDefaultCategory = 535;
constexpr i32 kPreviewSize = 200;

cQNString Text(u32 id) {
    return cQNLocalizedString(id, kEditorStringGroup).GetText();
}

bool Exists(u32 id) {
    return cQNLocalizedString(id, kEditorStringGroup).IsValid();
}

// Creates a framework object and hands its one reference to the caller, who must release it. The
// pointer comes back as void* and static_cast adjusts nothing, so iid has to be the interface that
// T names. Null covers both a missing framework and a failed creation.
template <class T> T* Make(u32 clsid, u32 iid) {
    cIQNCOM* com = QNCOM();
    void* made = nullptr;
    if (!com || !com->CreateInstance(clsid, iid, &made) || !made) {
        return nullptr;
    }
    return static_cast<T*>(made);
}

// Looks a child up by id and checks its real type. A null window, a missing child and a child of
// another class all give null. Callers use the result at once and don't release it.
template <class T> T* Control(cQNWin* window, u32 id) {
    return window ? dynamic_cast<T*>(window->GetChildByID(id)) : nullptr;
}

// Adds the child or, when the parent refuses it, has the window manager destroy it. Either way the
// caller still holds the reference from Make and releases it afterwards; after false the window
// must not be used further.
bool Adopt(cQNWin* parent, cQNWin* child) {
    if (parent->AddChild(child)) {
        return true;
    }
    if (cQNWinManager* manager = QNWinFrameworkManager()) {
        manager->DestroyWindow(child);
    }
    return false;
}

// A 200 x 200 image of the display's format that shows nothing: all of it the key colour.
cQNBuffer* BlankPreview() {
    // The buffer is returned with one reference for the caller. The key is computed after Init,
    // since the pixel value of magenta depends on the format the buffer was given.
    cIQNDisplay* display = QNWinDisplay();
    cQNBuffer* buffer = nullptr;
    sQNPixelFormat format;
    if (!display || !display->CreateBuffer(&buffer) || !buffer) {
        return nullptr;
    }
    if (!buffer->Init(kPreviewSize, kPreviewSize, *display->GetPixelFormat(&format), nullptr,
                      sQNZFormat{}, 0, false)) {
        buffer->Release();
        return nullptr;
    }
    const u32 magenta = buffer->RGBToPixel(255, 0, 255);
    buffer->SetColorKey(magenta);
    buffer->FillAll(magenta, nullptr);
    return buffer;
}

} // namespace

// Returns false only when a preview image exists but its bitmap control can't be made or added.
// Other missing pieces, such as a label, a text or the image itself, are left out and the build
// goes on.
bool cFileDialog::BuildLeftPanel(cQNWin* window) {
    cEditorApp* app = GetEditorApp();
    const bool save = m_mode == kFileModeSaveBuilding;
    if (IsBuildingMode(m_mode)) {
        // Each row holds the control id, the top edge and the string id.
        const u32 labels[3][3] = {{kFileDialogNameLabel, 312, 463},
                                  {kFileDialogCategoryLabel, 336, 471},
                                  {kFileDialogNotesLabel, 360, 470}};
        i32 widest = 0;
        for (const auto& label : labels) {
            AddLabel(window, label[0], 20, static_cast<i32>(label[1]), 94, 0, Text(label[2]), 7, 15,
                     true);
            // AddLabel answers only whether it succeeded, so the label is fetched again to learn
            // its width.
            if (cQNWin* made = window->GetChildByID(label[0])) {
                widest = std::max(widest, made->GetWidth());
            }
        }
        // Labels start at x 20, so the fields begin 5 pixels after the widest one: with a width of
        // 80 it ends at 100 and x0 is 105. All fields share this left edge.
        const i32 x0 = widest + 25;
        u32 category = kDefaultCategory;
        cBuilding* current = save && app ? app->GetCurrentBuilding() : nullptr;
        // The members are loaded before the controls are made, because the text fields below take
        // their initial content from them.
        if (current) {
            m_buildingName = current->GetNameText();
            m_fileName = current->GetSecondText();
            m_description = current->GetExtraText();
            // A category number of 0 counts as unset and selects the default.
            category = current->GetExtraNumber() ? current->GetExtraNumber() : kDefaultCategory;
        }
        if (save) {
            AddSunkenFrame(window, x0, 336, 300, 20);
            if (auto* combo = Make<cIQNWinComboBox>(kCLSID_QNWinComboBox, kIID_IQNWinComboBox)) {
                cQNWin* w = combo->GetWindow();
                w->SetID(kFileDialogCategory);
                // Entries go in the order of m_categoryIds, so an entry's index is also the index
                // of its id.
                for (u32 id : m_categoryIds) {
                    combo->InsertString(Text(id).c_str(), -2);
                }
                w->SetRect(x0 + 2, 338, x0 + 300, 356);
                cQNWinResourceManager* resources = QNWinResources();
                combo->SetFont(resources ? resources->GetFont(15) : nullptr);
                if (Adopt(window, w)) {
                    const auto at = std::find(m_categoryIds.begin(), m_categoryIds.end(), category);
                    // A category that isn't in the list falls back to entry 0. Unless the user
                    // picks another, the save then stores the first id in place of the building's
                    // own.
                    combo->SetSelection(at == m_categoryIds.end()
                                            ? 0
                                            : static_cast<i32>(at - m_categoryIds.begin()),
                                        false);
                }
                combo->Release();
            }
        } else {
            // Open mode puts a read-only field under the id that save mode gives to the combo box.
            // ShowBuildingInfo looks for the field and StoreBuildingInfo for the combo box, so
            // each finds its control only in its own mode.
            AddTextEdit(window, kFileDialogCategory, x0, 336, 300, 20, cQNString(), false);
        }
        AddTextEdit(window, kFileDialogBuildingName, x0, 312, 168, 19, m_buildingName, save);
        AddTextBox(window, kFileDialogDescription, x0, 360, 300, 57, m_description, save);

        cQNBuffer* image = nullptr;
        if (!save) {
            // The blank image gives the preview control its size and place before any file is
            // chosen; ShowBuildingInfo later swaps in the real thumbnail.
            image = BlankPreview();
        } else if (current) {
            // app can't be null here, since current is set only when app exists. The thumbnail is
            // rendered anew only if the view shows this very building; otherwise the stored one is
            // used.
            if (cConstructionView* view = app->GetConstructionView()) {
                if (view->GetBuilding() == current) {
                    view->RenderThumbnail();
                }
            }
            cQNBuffer* thumbnail = current->GetThumbnail();
            // The width is the divisor of the scale, so an empty thumbnail must be kept out. A
            // width of 400 gives a scale of 0.5.
            if (thumbnail && thumbnail->GetWidth() > 0) {
                image = ResampleImage16(static_cast<float>(kPreviewSize) /
                                            static_cast<float>(thumbnail->GetWidth()),
                                        thumbnail, nullptr);
            }
        }
        if (image) {
            auto* bitmap = Make<cIQNWinBitmap>(kCLSID_QNWinBitmap, kIID_IQNWinBitmap);
            bool added = false;
            if (bitmap) {
                cQNWin* w = bitmap->GetWindow();
                w->SetID(kFileDialogPreview);
                w->SetRect(0, 0, static_cast<i32>(image->GetWidth()),
                           static_cast<i32>(image->GetHeight()));
                bitmap->SetBuffer(image);
                added = Adopt(window, w);
                if (added) {
                    w->MoveTo(17, 70);
                }
                bitmap->Release();
            }
            image->Release();
            if (!added) {
                return false;
            }
        }
        if (Exists(828)) {
            AddLabel(window, 0, 290, 299, 172, 34, Text(828), 4, 15, true);
        }
    } else {
        if (Exists(828)) {
            AddLabel(window, 0, 0, 300, 420, 70, Text(828), 4, 15, true);
        }
        if (IsSetMode(m_mode)) {
            cQNImageRef picture(9, kEditorMainGroup, 0, sQNPixelFormat(4));
            if (picture.IsValid()) {
                auto* image = static_cast<cQNBuffer*>(picture.GetImage());
                image->SetColorKey(image->RGBToPixel(255, 0, 255));
                const i32 w = static_cast<i32>(image->GetWidth());
                const i32 h = static_cast<i32>(image->GetHeight());
                if (auto* bitmap = Make<cIQNWinBitmap>(kCLSID_QNWinBitmap, kIID_IQNWinBitmap)) {
                    bitmap->SetBuffer(image);
                    bitmap->GetWindow()->SetRect(0, 0, w, h);
                    // Centres the picture in a strip 252 pixels wide: a width of 200 puts it at x
                    // 26.
                    bitmap->GetWindow()->MoveTo((252 - w) / 2, 120);
                    Adopt(window, bitmap->GetWindow());
                    bitmap->Release();
                }
                // The picture's bottom edge is at 120 + h, so the caption starts right below it.
                if (Exists(21)) {
                    // A shadowed caption: the dark copy first, the bright one over it.
                    AddLabel(window, 0, 5, h + 122, 247, 66, Text(21), 3, 16, true);
                    AddLabel(window, 0, 4, h + 120, 247, 66, Text(21), 3, 16, false);
                }
            }
        }
    }
    if (!IsSetMode(m_mode)) {
        for (u32 id : {kFileDialogPolygonA, kFileDialogPolygonB}) {
            auto* polygon = Make<cIQNWinPolygon>(kCLSID_QNWinPolygon, kIID_IQNWinPolygon);
            if (!polygon) {
                continue;
            }
            cQNWin* w = polygon->GetWindow();
            w->SetID(id);
            polygon->SetStyle(QNPOLY_FRAME_AB);
            // The frames cover exactly the preview's area, x 17 to 217 and y 70 to 270, and are
            // added after the image.
            w->SetRect(17, 70, 17 + kPreviewSize, 70 + kPreviewSize);
            w->SetFlags(QNWIN_REORDERABLE, false);
            Adopt(window, w);
            polygon->Release();
        }
        // In the building modes the id stays 0, which means no text, as the preview occupies this
        // area.
        const u32 text =
            m_mode == kFileModeSpriteFile ? 503 : (m_mode == kFileModeExportSet ? 502 : 0);
        if (text && Exists(text)) {
            AddLabel(window, 0, 17, 70, kPreviewSize, kPreviewSize, Text(text), 4, 15, true);
        }
    }
    return true;
}

// Succeeds only if the file also yields an image, which the caller must then release. On failure
// the thumbnail is null and the other outputs keep their values.
bool cFileDialog::ReadBuildingInfo(const cQNString& path, cQNString* fileName, cQNString* name,
                                   cQNString* description, u32* category, cQNBuffer** thumbnail) {
    *thumbnail = nullptr;
    cEditorApp* app = GetEditorApp();
    sModelInfo info;
    cQNBuffer* image = nullptr;
    if (!app || !app->ReadBuildingInfo(path.c_str(), &image, info) || !image) {
        return false;
    }
    *fileName = info.fileName;
    *name = info.buildingName;
    *description = info.description;
    *category = info.category;
    *thumbnail = image;
    return true;
}

// Reads the file at m_path only if it differs from the path shown last. In open mode a failed read
// clears the controls, because the locals stay empty and the thumbnail null, so no details of the
// previous file remain.
void cFileDialog::ShowBuildingInfo(cQNWin* window) {
    if (m_path.Text() == m_shownInfoPath.Text()) {
        return;
    }
    cQNScopedCursor wait(14);
    cQNString fileName, name, description;
    u32 category = 0;
    cQNBuffer* thumbnail = nullptr;
    const bool read =
        ReadBuildingInfo(m_path, &fileName, &name, &description, &category, &thumbnail);
    if (m_mode == kFileModeOpenBuilding) {
        if (auto* bitmap = Control<cIQNWinBitmap>(window, kFileDialogPreview)) {
            bitmap->SetBuffer(thumbnail);
            bitmap->GetWindow()->Invalidate();
        }
        if (auto* edit = Control<cIQNWinTextEdit>(window, kFileDialogBuildingName)) {
            edit->SetText(name);
        }
        if (auto* box = Control<cIQNWinTextBox>(window, kFileDialogDescription)) {
            box->SetText(&description);
            box->GetWindow()->Invalidate();
        }
        if (auto* edit = Control<cIQNWinTextEdit>(window, kFileDialogCategory)) {
            cQNString shown;
            // Category 0 and an id without a localised string both show as an empty field.
            if (read && category && cQNLocalizedString(category, kEditorStringGroup).IsValid()) {
                shown = Text(category);
            }
            edit->SetText(shown);
        }
    }
    if (thumbnail) {
        thumbnail->Release();
    }
    // The path is remembered after a failed read too, so an unreadable file isn't read again until
    // another path has been shown.
    m_shownInfoPath = m_path;
}

// Name and file name come from the members, so these must be current before the call; description
// and category are read from the controls. Does nothing without a current building.
void cFileDialog::StoreBuildingInfo(cQNWin* window) {
    cEditorApp* app = GetEditorApp();
    cBuilding* building = app ? app->GetCurrentBuilding() : nullptr;
    if (!building) {
        return;
    }
    building->GetNameText() = m_buildingName;
    building->GetSecondText() = m_fileName;
    if (auto* box = Control<cIQNWinTextBox>(window, kFileDialogDescription)) {
        cQNString text;
        box->GetText(&text);
        m_description = text;
        building->GetExtraText() = m_description;
    }
    if (auto* combo = Control<cIQNWinComboBox>(window, kFileDialogCategory)) {
        const i32 at = combo->GetSelection();
        // With no valid selection the building keeps its category.
        if (at >= 0 && static_cast<size_t>(at) < m_categoryIds.size()) {
            building->SetExtraNumber(m_categoryIds[at]);
        }
    }
}

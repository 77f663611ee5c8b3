// Runs the editor's own application on the default pack beside the program and takes, one
// line of standard input at a time, the steps that the later panels will send to the main
// frame and the construction view:
//   new     a 16 x 64 building with painted cells of several shapes becomes the current one,
//           then the prompt's show-editor command
//   hover   construct mode, the pointer on the left plane
//   zoom    one zoom step in;   scroll  one cell towards -x;   rotate  a quarter turn
//   paint   paint mode;         spin    the preview spins
//   quit    a cell is added, then the quit command
//   saveas  the save-as command;  open  the open command (each runs the file dialog)
//   dialog  the file dialog's place, caption, fields and list, while it is up
//   files   the current building's path and name, and what "Buildings\Tower.bld" holds
//   save    the current building saved to its path, as the quick save does
//   diskfull  from now on every write that grows a file fails
//   edit    a cell is added to the current building
// and the editing steps that stand in for the tool bar and the palette:
//   blank               a new 16 x 64 building as the new-building prompt makes it
//   mode N | tool N     {0x63CC69B1, 3, 0x63CC69A0 or 0x63CC69A1, N}
//   texture NAME        {0x63CC69A2, id of the library's texture of that name}
//   where bottom A B    the screen point of a flat-plane cell (relative to the view box)
//   where face X Y Z    a screen point that picks a face of that cell
//   cell X Y Z          the cell there: shape, rotation, and per face texture id and byte
//   state               tools, textures, block shape and the undo log's length
//   save PATH | verify PATH   write the building to a file, read it back and compare
//   boxes   the buttons of the box being shown: "button <answer> <left top right bottom>"
//   find ID   the first shown window of that id (hex): "at <id> <l t r b> <enabled> <caption>",
//             or "at none"
//   info PATH  what a building file's information holds: "info <read> <lot> <thumb w> <h>"
//   browser   the browser's current slot and page: "browser <index> <instance> <lot>
//             <assigned> <from set> <preview lot> <assign enabled> <compare shown>
//             <picture: key|assigned|other|none> <its page position>", then "setname",
//             "slotname", "previewname" and "assigned <count> <instances>" lines
//   row ID TEXT  a point on the row TEXT (without its icon) of the shown list of that id
//   set PATH  the model records of a set file, each read back: "set <opened> <count>" and
//             "model <instance> <read> <cells> <lot> <name>" lines
//   sprites PATH ID  what a sprite file holds for building ID: "sprites <opened> <frames
//             readable of 16> <description type or 0> <description bytes>"
//   swatch    the first shown paint swatch of the palettes, as "find" answers it
//   modal     the modal window and its checked buttons: "modal <id> <l t r b>", then
//             "checked <id>" lines
//   pictures  the modal window's shown children: "child <bitmap|label|other> <l t r b>
//             <caption>" lines
// and the tool bar's steps (panels, where top, shade, filecell), listed at PanelStep.
// After the next frame painted once a step was taken it prints "done <step>" and the view's
// geometry, one "<name> <numbers>" line each, so that a check can compute where things lie.
#include "editor/app/BuildingBrowser.h"
#include "editor/app/ConstructionView.h"
#include "editor/app/EditorApp.h"
#include "editor/app/EditorFrame.h"
#include "editor/app/FileDialog.h"
#include "editor/app/IsoOverview.h"
#include "editor/app/ItemGridPanel.h"
#include "editor/app/TabbedPanel.h"
#include "editor/app/TexturePalette.h"
#include "editor/app/ToolBar.h"
#include "editor/app/ViewNavBar.h"
#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"
#include "editor/model/BuildingFile.h"
#include "editor/model/SpriteExport.h"
#include "editor/model/TextureEntry.h"
#include "editor/model/TextureLibrary.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinScrollBar.h"
#include "framework/windows/QNWinStdMsgBox.h"
#include "framework/windows/QNWinTextEdit.h"
#include "platform/PlatFiles.h"
#include "platform/PlatSystem.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

cConstructionView* View() {
    cEditorApp* app = GetEditorApp();
    return app ? app->GetConstructionView() : nullptr;
}

void Print(const char* name, std::initializer_list<i32> values) {
    std::printf("%s", name);
    for (i32 v : values) {
        std::printf(" %d", v);
    }
    std::printf("\n");
}

void LogGeometry(const std::string& step) {
    cConstructionView* v = View();
    std::printf("done %s\n", step.c_str());
    if (!v) {
        std::fflush(stdout);
        return;
    }
    const sQNRect& r = v->GetAbsRectRef();
    Print("view", {r.left, r.top, r.right, r.bottom});
    Print("mode", {v->GetMode()});
    Print("zoom", {static_cast<i32>(v->GetZoomLevel()), v->GetFitZoom(), v->GetZoomShift()});
    Print("centre", {v->GetCentre().x, v->GetCentre().y});
    Print("left", {v->GetLeftCorner().x, v->GetLeftCorner().y});
    Print("right", {v->GetRightCorner().x, v->GetRightCorner().y});
    Print("bottom", {v->GetBottomCorner().x, v->GetBottomCorner().y});
    const sBlockBox& b = v->ViewBox();
    Print("box", {b.x, b.y, b.z, b.w, b.h, b.d});
    const sBlockPos& p = v->PlanePosition();
    Print("plane", {p.x, p.y, p.z});
    for (u32 i = 0; i < 4; ++i) {
        const sQNRect& h = v->HandleRects()[i];
        Print(("handle" + std::to_string(i)).c_str(), {h.left, h.top, h.right, h.bottom});
    }
    sQNRect plate{0, 0, 0, 0};
    Print("plate",
          {v->GetLotPlateRect(&plate) ? 1 : 0, plate.left, plate.top, plate.right, plate.bottom});
    Print("spin", {v->SpinAngle()});
    if (cBuilding* building = v->GetBuilding()) {
        Print("rotation", {building->GetRotation()});
    }
    std::fflush(stdout);
}

void Post(u32 id) {
    const sQNMessage message{id, 0, 0, 0};
    QNFramework()->GetMessageServer()->Post(&message);
}

// Cells of several shapes painted with the pack's first textures.
void NewBuilding() {
    cEditorApp* app = GetEditorApp();
    auto* building = new cBuilding(16, 64);
    building->AddRef();
    building->FillGroundLayer();
    cTextureLibrary* library = app->GetTextureLibrary();
    const std::vector<cTextureEntry*> none;
    const std::vector<cTextureEntry*>& textures = library ? library->GetEntries() : none;
    struct sPut {
        i32 x, y, z;
        u32 shape, rotation;
    };
    const sPut puts[] = {{8, 8, 1, 0, 0},   {8, 8, 2, 0, 0},  {8, 8, 3, 2, 1},   {9, 8, 1, 0, 0},
                         {10, 8, 1, 1, 2},  {8, 10, 1, 4, 0}, {11, 11, 1, 0, 0}, {11, 11, 2, 5, 3},
                         {12, 4, 1, 0, 0},  {4, 12, 1, 6, 1}, {13, 13, 1, 0, 0}, {13, 13, 2, 0, 0},
                         {13, 13, 3, 0, 0}, {13, 13, 4, 3, 0}};
    u32 n = 0;
    for (const sPut& put : puts) {
        sBlockCell cell;
        cell.Clear();
        cell.SetShape(put.shape);
        cell.SetRotation(put.rotation);
        cell.SetZ(static_cast<u32>(put.z));
        if (!textures.empty()) {
            for (u8 face = 0; face < kBlockPaintedFaces; ++face) {
                building->SetFaceTexture(cell, face, textures[(n + face) % textures.size()]);
            }
        }
        building->SetCell({put.x, put.y, put.z}, cell);
        ++n;
    }
    app->SetCurrentBuilding(building, true);
    building->Release();
    Post(kFrameCmdShowEditor);
}

void PostWords(u32 id, QNWord a, QNWord b = 0, QNWord c = 0) {
    const sQNMessage message{id, a, b, c};
    QNFramework()->GetMessageServer()->Post(&message);
}

// The new-building prompt's OK: a bare lot with its ground.
void BlankBuilding() {
    auto* building = new cBuilding(16, 64);
    building->AddRef();
    building->FillGroundLayer();
    building->ClearUndo();
    GetEditorApp()->SetCurrentBuilding(building, true);
    building->Release();
    Post(kFrameCmdShowEditor);
}

u32 TextureId(const cTextureEntry* entry) {
    return entry ? entry->GetId() : 0;
}

void PrintCell(cBuilding* b, const sBlockPos& p) {
    const u32 at = b ? b->FindCell(p) : 0;
    if (!at) {
        std::printf("cell none\n");
        return;
    }
    const sBlockCell& cell = b->GetCell(at);
    std::printf("cell %u %u", cell.GetShape(), cell.GetRotation());
    for (const sFacePaint& paint : cell.paint) {
        cTextureEntry* texture = nullptr;
        cTextureEntry* decal = nullptr;
        b->GetSlotTexture(&texture, paint.texture);
        b->GetSlotTexture(&decal, paint.decal);
        std::printf(" %u:%u:%u:%u", TextureId(texture), paint.textureParam, TextureId(decal),
                    paint.decalParam);
    }
    std::printf("\n");
}

// A pixel near the middle of those that pick a face of the cell.
// With a face given, only pixels that pick that face count.
bool FacePoint(cConstructionView& v, const sBlockPos& p, sQNPoint& out, i32 face = -1) {
    sQNPoint anchor;
    v.Project({p.x, p.y, 0}, anchor);
    const i32 s = v.GetZoomShift();
    anchor.y -= p.z * (1 << s);
    const i32 r = 3 << s;
    i64 sx = 0, sy = 0, n = 0;
    std::vector<sQNPoint> hits;
    for (i32 y = anchor.y - r; y <= anchor.y + r; ++y) {
        for (i32 x = anchor.x - r; x <= anchor.x + r; ++x) {
            sViewPick pick;
            v.Pick(x, y, pick);
            if (pick.hit == kHitFace && pick.pos.x == p.x && pick.pos.y == p.y &&
                pick.pos.z == p.z && (face < 0 || pick.face == face)) {
                hits.push_back({x, y});
                sx += x;
                sy += y;
                ++n;
            }
        }
    }
    v.Pick(-1, 0, v.HoverPick());
    if (!n) {
        return false;
    }
    out = hits[0];
    i64 best = -1;
    for (const sQNPoint& h : hits) {
        const i64 d = (h.x * n - sx) * (h.x * n - sx) + (h.y * n - sy) * (h.y * n - sy);
        if (best < 0 || d < best) {
            best = d;
            out = h;
        }
    }
    return true;
}

// Reads the file back and compares every cell with the building shown.
bool Verify(cConstructionView& v, const char* path) {
    cBuilding* shown = v.GetBuilding();
    cBuildingFile file(GetEditorApp()->GetTextureLibrary());
    cBuilding* read = nullptr;
    if (!shown || !file.Open(path)) {
        std::printf("verify unopened\n");
        return false;
    }
    if (!file.ReadModel(BuildingModelKey(), &read) || !read) {
        std::printf("verify unreadable\n");
        return false;
    }
    file.Close();
    u32 cells = 0, wrong = 0;
    const sBlockBox& bounds = shown->GetBounds();
    for (i32 x = 0; x < bounds.w; ++x) {
        for (i32 y = 0; y < bounds.h; ++y) {
            for (i32 z = 0; z < bounds.d; ++z) {
                const u32 a = shown->FindCell({x, y, z});
                const u32 b = read->FindCell({x, y, z});
                if (!a && !b) {
                    continue;
                }
                ++cells;
                bool same = a && b;
                if (same) {
                    const sBlockCell& ca = shown->GetCell(a);
                    const sBlockCell& cb = read->GetCell(b);
                    same = ca.GetShape() == cb.GetShape() && ca.GetRotation() == cb.GetRotation() &&
                           ca.visible == cb.visible;
                    for (u32 f = 0; same && f < kBlockPaintedFaces; ++f) {
                        cTextureEntry *ta = nullptr, *tb = nullptr, *da = nullptr, *db = nullptr;
                        shown->GetSlotTexture(&ta, ca.paint[f].texture);
                        read->GetSlotTexture(&tb, cb.paint[f].texture);
                        shown->GetSlotTexture(&da, ca.paint[f].decal);
                        read->GetSlotTexture(&db, cb.paint[f].decal);
                        same = TextureId(ta) == TextureId(tb) && TextureId(da) == TextureId(db) &&
                               ca.paint[f].textureParam == cb.paint[f].textureParam &&
                               ca.paint[f].decalParam == cb.paint[f].decalParam;
                    }
                }
                if (!same && wrong++ < 5) {
                    std::printf("verify differs at %d %d %d\n", x, y, z);
                }
            }
        }
    }
    read->Release();
    std::printf("verify %s %u cells\n", wrong ? "bad" : "ok", cells);
    return wrong == 0;
}

// The editing steps; false when the line is none of them.
bool EditStep(const std::string& line) {
    cConstructionView* v = View();
    char word[32] = {}, name[128] = {};
    i32 a = 0, b = 0, c = 0;
    if (line == "blank") {
        BlankBuilding();
        return true;
    }
    if (!v) {
        return false;
    }
    if (std::sscanf(line.c_str(), "mode %d", &a) == 1) {
        PostWords(kViewMsgWrapped, kQNEventNotify, kViewMsgSetMode, static_cast<QNWord>(a));
    } else if (std::sscanf(line.c_str(), "tool %d", &a) == 1) {
        PostWords(kViewMsgWrapped, kQNEventNotify, kViewMsgSelectTool, static_cast<QNWord>(a));
    } else if (std::sscanf(line.c_str(), "texture %127[^\n]", name) == 1) {
        cTextureLibrary* library = GetEditorApp()->GetTextureLibrary();
        const u32 id = library ? TextureId(library->FindByName(cQNString(name))) : 0;
        std::printf("texture %u\n", id);
        PostWords(kViewMsgTexture, id);
    } else if (std::sscanf(line.c_str(), "where bottom %d %d", &a, &b) == 2) {
        const i32 s = v->GetZoomShift();
        const sQNPoint k = v->GetBottomCorner();
        std::printf("point %d %d\n", k.x + (b - a) * (1 << s), k.y + (a + b + 1) * (1 << (s - 1)));
    } else if (std::sscanf(line.c_str(), "where face %d %d %d", &a, &b, &c) == 3) {
        sQNPoint at{0, 0};
        if (FacePoint(*v, {a, b, c}, at)) {
            std::printf("point %d %d\n", at.x, at.y);
        } else {
            std::printf("point none\n");
        }
    } else if (std::sscanf(line.c_str(), "cell %d %d %d", &a, &b, &c) == 3) {
        PrintCell(v->GetBuilding(), {a, b, c});
    } else if (line == "state") {
        cBuilding* model = v->GetBuilding();
        std::printf("state tool %d %d paint %u decal %u shape %d %d undo %d\n",
                    v->GetSelectedTool(), v->GetActiveTool(), v->GetPaintTexture(),
                    v->GetDecalTexture(), v->GetBlockShape(), v->GetBlockRotation(),
                    model ? model->GetUndoOpCount() : -1);
    } else if (std::sscanf(line.c_str(), "%31s %127s", word, name) == 2 &&
               (std::string(word) == "save" || std::string(word) == "verify")) {
        cBuilding* model = v->GetBuilding();
        if (std::string(word) == "save") {
            // The pool packed as the application's save packs it; the cells stay.
            if (model) {
                model->CompactPool();
            }
            cBuildingFile file(GetEditorApp()->GetTextureLibrary());
            const bool ok = model && file.Create(name) &&
                            file.WriteModel(BuildingModelKey(), *model) && file.Close();
            std::printf("saved %d\n", ok ? 1 : 0);
        } else {
            Verify(*v, name);
        }
    } else {
        return false;
    }
    std::fflush(stdout);
    return true;
}

std::string DataFolder() {
    std::string data = GetEditorApp()->GetDataFolder().Text();
    if (!data.empty() && data.back() != '\\') {
        data += '\\';
    }
    return data;
}

void PrintRect(const char* name, cQNWin* window) {
    if (window) {
        const sQNRect& r = window->GetAbsRectRef();
        Print(name, {r.left, r.top, r.right, r.bottom});
    }
}

std::string EditText(cQNWin* dialog, u32 id) {
    cQNString text;
    if (auto* edit = dynamic_cast<cIQNWinTextEdit*>(dialog->GetChildByID(id))) {
        edit->GetText(&text);
    }
    return text.Text();
}

// The file dialog while it is the modal window: where it and its fields are, what they
// show, and whether the preview shows the selected file's stored thumbnail.
void ReportDialog() {
    cQNWin* dialog = QNFramework()->GetWinManager()->GetModalWindow();
    if (!dialog || dialog->GetID() != kFileDialogID) {
        std::printf("dialog none\n");
        return;
    }
    PrintRect("dialog", dialog);
    std::printf("caption %s\n", dialog->GetCaption().Text().c_str());
    PrintRect("namefield", dialog->GetChildByID(kFileDialogName));
    PrintRect("buildingfield", dialog->GetChildByID(kFileDialogBuildingName));
    PrintRect("preview", dialog->GetChildByID(kFileDialogPreview));
    std::printf("name %s\n", EditText(dialog, kFileDialogName).c_str());
    std::printf("building %s\n", EditText(dialog, kFileDialogBuildingName).c_str());
    std::printf("category %s\n", EditText(dialog, kFileDialogCategory).c_str());
    if (auto* list = dynamic_cast<cIQNWinListBox*>(dialog->GetChildByID(kFileDialogList))) {
        PrintRect("list", list->GetWindow());
        Print("rows", {list->GetRowHeight(), list->GetSelection(), list->GetCount()});
        for (i32 i = 0; i < list->GetCount(); ++i) {
            cQNString text;
            list->GetString(i, &text);
            std::printf("entry %d %s\n", i, text.Text().c_str() + (text.Size() > 2 ? 2 : 0));
        }
    }
    auto* bitmap = dynamic_cast<cQNWinBitmap*>(dialog->GetChildByID(kFileDialogPreview));
    cQNBuffer* shown = bitmap ? bitmap->GetBuffer() : nullptr;
    cQNString path;
    if (auto* list = dynamic_cast<cIQNWinListBox*>(dialog->GetChildByID(kFileDialogList))) {
        cQNString text;
        list->GetString(list->GetSelection(), &text);
        path = cQNString(DataFolder() + "Buildings\\" +
                         (text.Size() > 2 ? text.Text().substr(2) : "") + ".bld");
    }
    cQNBuffer* stored = nullptr;
    sModelInfo info;
    bool same = false;
    if (shown && GetEditorApp()->ReadBuildingInfo(path.c_str(), &stored, info) && stored) {
        same = shown->GetWidth() == stored->GetWidth() && shown->GetHeight() == stored->GetHeight();
        for (u32 y = 0; same && y < stored->GetHeight(); ++y) {
            for (u32 x = 0; same && x < stored->GetWidth(); ++x) {
                same = shown->GetPixel(x, y) == stored->GetPixel(x, y);
            }
        }
        stored->Release();
    }
    Print("preview-same", {same ? 1 : 0});
}

void ReportFiles() {
    cEditorApp* app = GetEditorApp();
    std::printf("path %s\n", app->GetCurrentBuildingPath().Text().c_str());
    cBuilding* b = app->GetCurrentBuilding();
    std::printf("current %s\n", b ? b->GetNameText().Text().c_str() : "");
    Print("cells", {b ? static_cast<i32>(b->GetCellCount()) : 0});
    Print("modified", {b && b->IsModified() ? 1 : 0});
    const std::string tower = DataFolder() + "Buildings\\Tower.bld";
    cQNBuffer* thumbnail = nullptr;
    sModelInfo info;
    const bool read = app->ReadBuildingInfo(tower.c_str(), &thumbnail, info);
    if (thumbnail) {
        thumbnail->Release();
    }
    Print("tower", {read ? 1 : 0, static_cast<i32>(info.category)});
    std::printf("towername %s\n", info.buildingName.Text().c_str());
}

// The first shown window of this id, looked for through shown windows only.
cQNWin* FindShown(cQNWin* window, u32 id) {
    for (cQNWin* child : window->GetChildren()) {
        if (!child->IsVisible()) {
            continue;
        }
        if (child->GetID() == id) {
            return child;
        }
        if (cQNWin* found = FindShown(child, id)) {
            return found;
        }
    }
    return nullptr;
}

void ReportWindow(u32 id) {
    cQNWinManager* windows = QNFramework()->GetWinManager();
    cQNWin* root = windows ? windows->GetRoot() : nullptr;
    cQNWin* found = root ? FindShown(root, id) : nullptr;
    if (!found) {
        std::printf("at none\n");
        return;
    }
    const sQNRect& r = found->GetAbsRectRef();
    std::printf("at %08X %d %d %d %d %d %s\n", id, r.left, r.top, r.right, r.bottom,
                found->IsEnabled() ? 1 : 0, found->GetCaption().Text().c_str());
}

void ReportInfo(const std::string& path) {
    cQNBuffer* thumbnail = nullptr;
    sModelInfo info;
    const bool read = GetEditorApp()->ReadBuildingInfo(path.c_str(), &thumbnail, info);
    Print("info",
          {read ? 1 : 0, info.lotSize, thumbnail ? static_cast<i32>(thumbnail->GetWidth()) : 0,
           thumbnail ? static_cast<i32>(thumbnail->GetHeight()) : 0});
    if (thumbnail) {
        thumbnail->Release();
    }
}

// The first shown window whose id lies in [low, high].
cQNWin* FindShownBetween(cQNWin* window, u32 low, u32 high) {
    for (cQNWin* child : window->GetChildren()) {
        if (!child->IsVisible()) {
            continue;
        }
        if (child->GetID() >= low && child->GetID() <= high) {
            return child;
        }
        if (cQNWin* found = FindShownBetween(child, low, high)) {
            return found;
        }
    }
    return nullptr;
}

void ReportSwatch() {
    cQNWinManager* windows = QNFramework()->GetWinManager();
    cQNWin* found = windows && windows->GetRoot()
                        ? FindShownBetween(windows->GetRoot(), kPaletteTextureItem,
                                           kPaletteTextureItem | 0xFFFF)
                        : nullptr;
    if (!found) {
        std::printf("at none\n");
        return;
    }
    const sQNRect& r = found->GetAbsRectRef();
    std::printf("at %08X %d %d %d %d %d %s\n", found->GetID(), r.left, r.top, r.right, r.bottom,
                found->IsEnabled() ? 1 : 0, found->GetCaption().Text().c_str());
}

// What the browser's current slot and the page position showing it hold.
void ReportBrowser() {
    cEditorFrame* frame = GetEditorApp()->GetMainFrame();
    cBuildingBrowser* browser = frame ? frame->GetBrowser() : nullptr;
    sBrowserEntry* slot = browser ? browser->CurrentSlot() : nullptr;
    if (!slot) {
        std::printf("browser none\n");
        return;
    }
    const i32 c = browser->GetCurrentPosition();
    cQNBuffer* shown = browser->GetPagePicture(c);
    const char* picture = !shown                           ? "none"
                          : shown == slot->keyPicture      ? "key"
                          : shown == slot->assignedPicture ? "assigned"
                                                           : "other";
    cIQNWinBtn* assign = browser->GetAssignButton();
    std::printf("browser %d %u %u %d %d %u %d %d %s %d\n", browser->GetCurrentIndex(),
                slot->key.instance, slot->lotSize, slot->assigned ? 1 : 0, slot->fromSet ? 1 : 0,
                browser->GetPreview().lotSize, assign && assign->GetWindow()->IsEnabled() ? 1 : 0,
                browser->IsCompareShown(c) ? 1 : 0, picture, c);
    cIQNWinLabel* set = browser->GetSetNameCaption();
    cIQNWinLabel* name = browser->GetCurrentNameCaption();
    std::printf("setname %s\n", set ? set->GetWindow()->GetCaption().Text().c_str() : "");
    std::printf("slotname %s\n", name ? name->GetWindow()->GetCaption().Text().c_str() : "");
    std::printf("previewname %s\n", browser->GetPreview().name.Text().c_str());
    std::string assigned;
    u32 count = 0;
    for (u32 zone = 0; zone < 4; ++zone) {
        for (const sBrowserEntry& entry : browser->GetZoneEntries(zone)) {
            if (entry.assigned) {
                assigned += " " + std::to_string(entry.key.instance);
                ++count;
            }
        }
    }
    std::printf("assigned %u%s\n", count, assigned.c_str());
}

// A point in the middle of the row that shows the text after its icon and blank.
void ReportRow(u32 id, const std::string& text) {
    cQNWinManager* windows = QNFramework()->GetWinManager();
    cQNWin* found = windows && windows->GetRoot() ? FindShown(windows->GetRoot(), id) : nullptr;
    auto* list = dynamic_cast<cIQNWinListBox*>(found);
    if (!list) {
        std::printf("point none\n");
        return;
    }
    for (i32 i = 0; i < list->GetCount(); ++i) {
        cQNString row;
        list->GetString(i, &row);
        if ((row.Size() > 2 ? row.Text().substr(2) : std::string()) != text) {
            continue;
        }
        i32 first = -1, last = -1;
        for (i32 y = 0; y < found->GetHeight(); ++y) {
            if (list->IndexFromPoint(0, y, false) == i) {
                last = y;
                first = first < 0 ? y : first;
            }
        }
        if (first >= 0) {
            const sQNRect& r = found->GetAbsRectRef();
            std::printf("point %d %d\n", r.left + found->GetWidth() / 3,
                        r.top + (first + last) / 2);
            return;
        }
    }
    std::printf("point none\n");
}

void ReportSet(const std::string& path) {
    cBuildingFile file(GetEditorApp()->GetTextureLibrary());
    if (!file.Open(path.c_str())) {
        std::printf("set 0 0\n");
        return;
    }
    std::vector<sQNResKey> models;
    file.ForEachModel(
        [](const sQNResKey& key, void* context) {
            if (key.type == kModelRecordType) {
                static_cast<std::vector<sQNResKey>*>(context)->push_back(key);
            }
        },
        &models);
    std::printf("set 1 %zu\n", models.size());
    for (const sQNResKey& key : models) {
        cBuilding* model = nullptr;
        const bool read = file.ReadModel(key, &model) && model;
        sModelInfo info;
        file.ReadModelInfo({kModelInfoType, key.group, key.instance}, info);
        std::printf("model %u %d %u %u %s\n", key.instance, read ? 1 : 0,
                    model ? model->GetCellCount() : 0, info.lotSize,
                    info.buildingName.Text().c_str());
        if (model) {
            model->Release();
        }
    }
    file.Close();
}

void ReportSprites(const std::string& path, u32 id) {
    cBuildingResourceFile sprites;
    if (!sprites.Open(path.c_str())) {
        std::printf("sprites 0 0 0 0\n");
        return;
    }
    u32 frames = 0;
    for (u32 zoom = 0; zoom < 4; ++zoom) {
        for (u32 rotation = 0; rotation < 4; ++rotation) {
            const sQNResKey key{0, kSpriteImageGroup, SpriteImageInstance(id, zoom, rotation)};
            cIQNBuffer* image = nullptr;
            if (sprites.ReadImage(&image, &key) && image) {
                frames += image->GetWidth() > 0 ? 1 : 0;
                image->Release();
            }
        }
    }
    u32 type = 0;
    std::vector<u8> description;
    for (u32 t : {kSpriteDescriptionType, kSpriteDescriptionExType}) {
        const sQNResKey key{t, kSpriteDescriptionGroup, id};
        if (description.empty() && sprites.ReadRecordBytes(&key, &description) &&
            !description.empty()) {
            type = t;
        }
    }
    std::printf("sprites 1 %u %X %zu\n", frames, type, description.size());
    sprites.Close();
}

void LogChecked(cQNWin* window) {
    for (cQNWin* child : window->GetChildren()) {
        auto* button = dynamic_cast<cQNWinBtn*>(child);
        if (button && button->IsChecked()) {
            std::printf("checked %08X\n", child->GetID());
        }
        LogChecked(child);
    }
}

void ReportModal() {
    cQNWinManager* windows = QNFramework()->GetWinManager();
    cQNWin* modal = windows ? windows->GetModalWindow() : nullptr;
    if (!modal) {
        std::printf("modal none\n");
        return;
    }
    const sQNRect& r = modal->GetAbsRectRef();
    std::printf("modal %08X %d %d %d %d\n", modal->GetID(), r.left, r.top, r.right, r.bottom);
    LogChecked(modal);
}

// The modal window's shown children, what they are and where.
void ReportPictures() {
    cQNWinManager* windows = QNFramework()->GetWinManager();
    cQNWin* modal = windows ? windows->GetModalWindow() : nullptr;
    if (!modal) {
        return;
    }
    for (cQNWin* child : modal->GetChildren()) {
        if (!child->IsVisible()) {
            continue;
        }
        const char* kind = dynamic_cast<cQNWinBitmap*>(child)  ? "bitmap"
                           : dynamic_cast<cQNWinLabel*>(child) ? "label"
                                                               : "other";
        const sQNRect& r = child->GetAbsRectRef();
        std::printf("child %s %d %d %d %d %s\n", kind, r.left, r.top, r.right, r.bottom,
                    child->GetCaption().Text().c_str());
    }
}

// The modal window's descendants whose ids are answers, with their rectangles.
void LogButtons(cQNWin* window) {
    for (cQNWin* child : window->GetChildren()) {
        const u32 id = child->GetID();
        if (id >= kQNResultAbort && id <= kQNResultYes) {
            const sQNRect& r = child->GetAbsRectRef();
            std::printf("button %08X %d %d %d %d\n", id, r.left, r.top, r.right, r.bottom);
        }
        LogButtons(child);
    }
}

// Shown when it and every window above it are.
bool Showing(cQNWin* window) {
    for (; window; window = window->GetParent()) {
        if (!window->IsVisible()) {
            return false;
        }
    }
    return true;
}

void PrintWindow(const char* name, cQNWin* window) {
    if (!window) {
        std::printf("%s none\n", name);
        return;
    }
    const sQNRect& r = window->GetAbsRectRef();
    Print(name, {r.left, r.top, r.right, r.bottom, Showing(window) ? 1 : 0});
}

std::string ItemName(u32 id) {
    cTextureLibrary* library = GetEditorApp()->GetTextureLibrary();
    if ((id >> 16 & 0xFF) != (kPaletteTextureItem >> 16) || !library) {
        return "-";
    }
    for (const cTextureEntry* entry : library->GetEntries()) {
        if ((entry->GetId() & 0xFFFF) == (id & 0xFFFF)) {
            return entry->GetName().Text();
        }
    }
    return "-";
}

// The tool bar's windows and the shown palette's page with its items:
//   toolbar|idle|nav|palette <l t r b shown>, page <index> <grid id> <l t r b> <scroll>
//   <animating> <target>, combo <l t r b shown> <selection>, bar <l t r b shown> <arrow>,
//   item <id> <l t r b> <shown> <checked> <texture name or ->
void ReportPanels() {
    cEditorFrame* frame = GetEditorApp()->GetMainFrame();
    cToolBar* bar = frame ? frame->GetToolBar() : nullptr;
    if (!bar) {
        std::printf("toolbar none\n");
        return;
    }
    PrintWindow("toolbar", frame->GetToolBarWindow());
    PrintWindow("idle", bar->GetIdlePicture());
    cQNWin* nav = nullptr;
    if (bar->GetNavBar() && bar->GetNavBar()->GetOverview()) {
        nav = bar->GetNavBar()->GetOverview()->GetWindow();
    }
    PrintWindow("nav", nav);
    cQNWin* palette = bar->GetShownPalette();
    PrintWindow("palette", palette);
    cTabbedPanel* panel = nullptr;
    for (cQNWin* child : palette ? palette->GetChildren() : std::vector<cQNWin*>{}) {
        panel = panel ? panel : dynamic_cast<cTabbedPanel*>(child);
    }
    if (!panel) {
        return;
    }
    if (cQNWinComboBox* combo = panel->GetComboBox()) {
        const sQNRect& r = combo->cQNWin::GetAbsRectRef();
        Print("combo", {r.left, r.top, r.right, r.bottom, Showing(combo) ? 1 : 0,
                        static_cast<cIQNWinComboBox*>(combo)->GetSelection()});
    }
    const std::vector<sTabPage>& pages = panel->GetPages();
    for (size_t i = 0; i < pages.size(); ++i) {
        auto* grid = dynamic_cast<cItemGridPanel*>(pages[i].window);
        if (!grid || !Showing(grid)) {
            continue;
        }
        const sQNRect& r = grid->GetAbsRectRef();
        std::printf("page %zu %08X %d %d %d %d %d %d %d\n", i, grid->GetID(), r.left, r.top,
                    r.right, r.bottom, grid->GetScrollPosition(), grid->IsAnimating() ? 1 : 0,
                    static_cast<i32>(grid->GetRamp().GetTarget()));
        if (cQNWinScrollBar* scroll = grid->GetScrollBar()) {
            const sQNRect& s = static_cast<cQNWin*>(scroll)->GetAbsRectRef();
            Print("bar", {s.left, s.top, s.right, s.bottom,
                          Showing(static_cast<cQNWin*>(scroll)) ? 1 : 0, scroll->GetArrowHeight()});
        }
        for (const sGridItem& placed : grid->GetLayout().placed) {
            cQNWin* item = placed.item->GetWindow();
            const sQNRect& b = item->GetAbsRectRef();
            std::printf("item %08X %d %d %d %d %d %d %s\n", item->GetID(), b.left, b.top, b.right,
                        b.bottom, Showing(item) ? 1 : 0, placed.item->IsChecked() ? 1 : 0,
                        ItemName(item->GetID()).c_str());
        }
    }
}

// The steps of the tool bar's check:
//   panels            the tool bar's windows and the shown palette (ReportPanels)
//   where top X Y Z   a screen point that picks the top face of that cell
//   shade             the view's lit colour of top faces: "shade r g b"
//   filecell PATH X Y Z   the cell at X Y Z of the building read from that file
bool PanelStep(const std::string& line) {
    cConstructionView* v = View();
    char path[256] = {};
    i32 a = 0, b = 0, c = 0;
    if (line == "panels") {
        ReportPanels();
    } else if (std::sscanf(line.c_str(), "filecell %255s %d %d %d", path, &a, &b, &c) == 4) {
        cBuildingFile file(GetEditorApp()->GetTextureLibrary());
        cBuilding* read = nullptr;
        if (!file.Open(path) || !file.ReadModel(BuildingModelKey(), &read) || !read) {
            std::printf("cell unreadable\n");
        } else {
            PrintCell(read, {a, b, c});
            read->Release();
        }
    } else if (!v) {
        return false;
    } else if (std::sscanf(line.c_str(), "where top %d %d %d", &a, &b, &c) == 3) {
        sQNPoint at{0, 0};
        if (FacePoint(*v, {a, b, c}, at, 0)) {
            std::printf("point %d %d\n", at.x, at.y);
        } else {
            std::printf("point none\n");
        }
    } else if (line == "shade") {
        const u32 lit = v->GetRenderer() ? v->GetRenderer()->GetLitColours()[16] : 0;
        Print("shade", {static_cast<i32>(lit >> 16 & 0xFF), static_cast<i32>(lit >> 8 & 0xFF),
                        static_cast<i32>(lit & 0xFF)});
    } else {
        return false;
    }
    std::fflush(stdout);
    return true;
}

bool TakeStep(const std::string& step) {
    cConstructionView* v = View();
    if (EditStep(step) || PanelStep(step)) {
        return true;
    }
    if (step == "boxes") {
        cQNWinManager* windows = QNFramework()->GetWinManager();
        if (cQNWin* box = windows ? windows->GetModalWindow() : nullptr) {
            LogButtons(box);
        }
    } else if (step.rfind("find ", 0) == 0) {
        ReportWindow(static_cast<u32>(std::strtoul(step.c_str() + 5, nullptr, 16)));
    } else if (step.rfind("info ", 0) == 0) {
        ReportInfo(step.substr(5));
    } else if (step == "browser") {
        ReportBrowser();
    } else if (step.rfind("row ", 0) == 0) {
        const size_t blank = step.find(' ', 4);
        ReportRow(static_cast<u32>(std::strtoul(step.c_str() + 4, nullptr, 16)),
                  blank == std::string::npos ? std::string() : step.substr(blank + 1));
    } else if (step.rfind("set ", 0) == 0) {
        ReportSet(step.substr(4));
    } else if (step.rfind("sprites ", 0) == 0) {
        const size_t blank = step.rfind(' ');
        ReportSprites(step.substr(8, blank - 8),
                      static_cast<u32>(std::strtoul(step.c_str() + blank + 1, nullptr, 10)));
    } else if (step == "pictures") {
        ReportPictures();
    } else if (step == "modal") {
        ReportModal();
    } else if (step == "swatch") {
        ReportSwatch();
    } else if (step == "new") {
        NewBuilding();
    } else if (step == "saveas") {
        Post(kFrameCmdSaveBuildingAs);
    } else if (step == "open") {
        Post(kFrameCmdOpenBuilding);
    } else if (step == "dialog") {
        ReportDialog();
    } else if (step == "files") {
        ReportFiles();
    } else if (step == "save") {
        cEditorApp* app = GetEditorApp();
        cQNString path;
        const bool saved = app->FileExists(path) && app->GetCurrentBuilding() &&
                           app->SaveBuilding(app->GetCurrentBuilding(), path.c_str());
        Print("saved", {saved ? 1 : 0});
    } else if (step == "diskfull") {
        plat::SetDiskFullForTesting(true);
    } else if (step == "edit") {
        if (cBuilding* b = GetEditorApp()->GetCurrentBuilding()) {
            sBlockCell cell;
            cell.Clear();
            cell.SetZ(1);
            b->SetCell({2, 2, 1}, cell);
        }
    } else if (!v) {
        return false;
    } else if (step == "hover") {
        v->SetMode(0);
        v->HoverPick().hit = kHitLeftPlane;
        v->HoverPick().pos = {v->ViewBox().x + 2, v->PlanePosition().y, 1};
        v->InvalidatePane(0);
    } else if (step == "zoom") {
        v->StepZoom(+1);
    } else if (step == "scroll") {
        const i32 by[3] = {-1, 0, 0};
        v->Scroll(by);
    } else if (step == "rotate") {
        v->RotateView(1, true);
        v->InvalidatePane(0);
    } else if (step == "paint") {
        v->HoverPick().hit = 0;
        v->SetMode(1);
    } else if (step == "spin") {
        v->SpinAngle() = 1;
    } else if (step == "quit") {
        if (cBuilding* b = v->GetBuilding()) {
            sBlockCell cell;
            cell.Clear();
            cell.SetZ(1);
            b->SetCell({1, 1, 1}, cell);
        }
        Post(kFrameCmdQuit);
    } else {
        return false;
    }
    return true;
}

// A window of one pixel in the root's bottom-right corner, kept dirty: its Draw runs once a frame,
// reads the next step without waiting, and reports a step one frame after it was taken.
class cStepWindow : public cQNWin {
public:
    bool Draw() override {
        MarkDirty();
        if (!m_pending.empty()) {
            LogGeometry(m_pending);
            m_pending.clear();
            return true;
        }
        pollfd in{0, POLLIN, 0};
        if (poll(&in, 1, 0) <= 0) {
            return true;
        }
        char c = 0;
        while (read(0, &c, 1) == 1 && c != '\n') {
            m_line.push_back(c);
        }
        const std::string step = m_line;
        m_line.clear();
        if (c != '\n' && step.empty()) {
            return true; // end of input
        }
        if (TakeStep(step)) {
            m_pending = step;
        } else {
            std::printf("unknown %s\n", step.c_str());
            std::fflush(stdout);
        }
        return true;
    }

private:
    std::string m_line;
    std::string m_pending;
};

// At the menu screen's command (the first the frame gets) the step window joins the root.
class cStarter : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* message) override {
        if (message->id != kEditorCmdShowMenu || m_started) {
            return false;
        }
        m_started = true;
        cQNWinManager* windows = QNFramework()->GetWinManager();
        cQNWin* root = windows ? windows->GetRoot() : nullptr;
        if (root) {
            auto* steps = new cStepWindow();
            // The probe's own reference: the root takes another when it adds the window.
            steps->AddRef();
            const sEditorDisplayMode& mode = GetEditorDisplayMode();
            const i32 w = static_cast<i32>(mode.width), h = static_cast<i32>(mode.height);
            steps->SetRect(w - 1, h - 1, w, h);
            root->AddChild(steps);
            steps->Show();
        }
        std::printf("ready\n");
        std::fflush(stdout);
        return false;
    }

private:
    bool m_started = false;
};

cStarter g_starter;

// What the eyedropper posts for the tool bar.
class cPickedLog : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* m) override {
        std::printf("picked %u %u %u\n", static_cast<u32>(m->a), static_cast<u32>(m->b),
                    static_cast<u32>(m->c));
        std::fflush(stdout);
        return false;
    }
};

cPickedLog g_picked;

} // namespace

int main(int argc, char** argv) {
    plat::KeepDefaultSignalHandlers();
    plat::SetProcessArguments(argc, argv);
    std::string line;
    if (!plat::GetCommandLine(&line)) {
        return 2;
    }
    QNRegisterApplication(CreateEditorApp, DestroyEditorApp);
    cEditorApp::SetStartupObserver([](eEditorStartupPoint point, u32) {
        if (point == kStartupResourcesRegistered) {
            QNFramework()->GetMessageServer()->AddNotification(&g_starter, kEditorCmdShowMenu);
            QNFramework()->GetMessageServer()->AddNotification(&g_picked, kViewMsgPicked);
        }
    });
    auto* arguments = new cQNCommandLine(line.c_str());
    const i32 code = QNRunApplication(arguments);
    delete arguments;
    std::printf("exit %d\n", code);
    return code;
}

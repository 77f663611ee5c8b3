/*
 * Runs the dialog that picks a file to open, save or export, and for buildings and sets starts the
 * loading or saving itself. CreateWindow makes the frame with the dialog as its handler, and the
 * create event carries the mode into BuildDialog, which lays out the controls. OnEvent then routes
 * clicks, text changes, list picks and keys to their methods. OnButton checks the path; EndDialog
 * acts on it by m_mode and posts a result of 1 or 0. The destroy event drops the buttons and the
 * window and sets the mode back to 0, so the same object can serve another run.
 */
#include "FileDialog.h"

#include "EditorApp.h"

#include "editor/model/Building.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNDirectoryList.h"
#include "framework/core/QNFile.h"
#include "framework/core/QNPathParts.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/resources/QNImageRef.h"
#include "framework/resources/QNLocalizedString.h"
#include "framework/windows/IUIFrameWin.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinPanel.h"
#include "framework/windows/QNWinResourceManager.h"
#include "framework/windows/QNWinTextBox.h"
#include "framework/windows/QNWinTextEdit.h"

#include <new>

namespace {

enum : u32 {
    kOKImage = 0xA2DEFD9A,
    kCaptionString = 700,
    kReplaceString = 701,
    kNotWritableString = 715,
    kBadNameString = 716,
    kCannotOpenString = 717,
    kNoFolderString = 718,
    kLabelColour = 0x62E56A2F,
    kFieldColour = 17,
    kAnswerYes = 0x5301814C,
    kBoxAlert = 0x40000,
    kBoxQuestion = 0x30003,
    kKeyEnter = 0x0D,
    kKeyEscape = 0x1B,
    kKeyF4 = 0x73,
    kNotifyClicked = 1,
    kNotifyTextChanged = 8,
    kNotifyTextEnter = 9,
    kNotifyComboChanged = 15,
    kNotifyListSelect = 16,
    kNotifyListActivate = 17,
};

cQNString Text(u32 id) {
    return cQNLocalizedString(id, kEditorStringGroup).GetText();
}

// A text from the string table with the name in place of its first "%s"; every other byte
// stays as written, so a "%n" or a second "%s" in a language's table reads nothing.
cQNString WithName(const cQNString& text, const cQNString& name) {
    const std::string& t = text.Text();
    // The search covers the table's text alone, so a name that itself contains "%s" goes in
    // unchanged. With "Open %s?" and "a.bld", at is 5, and "Open ", the name and "?" join to "Open
    // a.bld?".
    const size_t at = t.find("%s");
    if (at == std::string::npos) {
        return text;
    }
    return cQNString(t.substr(0, at) + name.Text() + t.substr(at + 2));
}

// The caller owns the reference that comes back and must release it or keep it. The iid has to be
// the one that belongs to T: the object arrives as a void pointer, and the cast cannot notice a
// mismatch. Null stands for a missing COM object, a failed call and an empty result alike.
template <class T> T* Make(u32 clsid, u32 iid) {
    cIQNCOM* com = QNCOM();
    void* made = nullptr;
    if (!com || !com->CreateInstance(clsid, iid, &made) || !made) {
        return nullptr;
    }
    return static_cast<T*>(made);
}

// A child added to the parent; one that cannot be added is destroyed.
bool Adopt(cQNWin* parent, cQNWin* child) {
    if (parent->AddChild(child)) {
        return true;
    }
    // The child goes away here, so after a false answer a caller does no more than release the
    // interface reference it still holds.
    if (cQNWinManager* manager = QNWinFrameworkManager()) {
        manager->DestroyWindow(child);
    }
    return false;
}

cQNString g_folderMemories[3];

} // namespace

// Opening and saving a building share slot 0, and the sprite file has slot 2. The set modes and
// the set export reach slot 1 through the default, as does a mode not listed, such as the 0 of a
// closed dialog.
u32 cFileDialog::FolderMemoryIndex(u32 mode) {
    switch (mode) {
    case kFileModeOpenBuilding:
    case kFileModeSaveBuilding:
        return 0;
    case kFileModeSpriteFile:
        return 2;
    default:
        return 1;
    }
}

namespace {

u32 CaptionOf(u32 mode) {
    switch (mode) {
    case kFileModeOpenBuilding:
        return 420;
    case kFileModeSaveBuilding:
        return 421;
    case kFileModeOpenSet:
        return 422;
    case kFileModeSaveSet:
        return 423;
    case kFileModeExportSet:
        return 427;
    case kFileModeSpriteFile:
        return 428;
    default:
        return 0;
    }
}

} // namespace

cQNString& cFileDialog::FolderMemory(u32 which) {
    return g_folderMemories[which < 3 ? which : 0];
}

bool cFileDialog::IsOpenMode(u32 mode) {
    return mode == kFileModeOpenBuilding || mode == kFileModeOpenSet || mode == kFileModeExportSet;
}

bool cFileDialog::IsSaveMode(u32 mode) {
    return mode == kFileModeSaveBuilding || mode == kFileModeSaveSet || mode == kFileModeSpriteFile;
}

bool cFileDialog::IsBuildingMode(u32 mode) {
    return mode == kFileModeOpenBuilding || mode == kFileModeSaveBuilding;
}

bool cFileDialog::IsSetMode(u32 mode) {
    return mode == kFileModeOpenSet || mode == kFileModeSaveSet;
}

cFileDialog::cFileDialog() {
    // Ids 520 to 535 are sixteen possible categories. AddCategory keeps just the valid ones, in
    // ascending order, so an index in m_categoryIds need not be the id minus 520: if 522 is
    // missing, 523 sits at index 2.
    for (u32 id = 520; id <= 535; ++id) {
        AddCategory(id);
    }
}

cFileDialog::~cFileDialog() {
    for (sImageButton& entry : m_imageButtons) {
        entry.button->Release();
    }
}

void cFileDialog::AddCategory(u32 id) {
    if (cQNLocalizedString(id, kEditorStringGroup).IsValid()) {
        m_categoryIds.push_back(id);
    }
}

bool cFileDialog::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNUnknown && iid != kIID_IQNWinHandler)) {
        return false;
    }
    *out = static_cast<cIQNWinHandler*>(this);
    AddRef();
    return true;
}

u32 cFileDialog::AddRef() {
    return ++m_count;
}

// The owner keeps its reference for the whole run of the program, so the frames that
// hold the dialog as their handler never delete it.
u32 cFileDialog::Release() {
    // A count still at 0 takes this branch too, so it ends in deletion instead of being counted
    // below zero. The object is gone after the delete, which is why the return value is a
    // constant.
    if (m_count <= 1) {
        m_count = 0;
        delete this;
        return 0;
    }
    return --m_count;
}

const cQNString& cFileDialog::GetPath() {
    return m_path;
}

void cFileDialog::SetFileName(const cQNString& name) {
    m_fileName = name;
}

u8 cFileDialog::ModeGlyph() const {
    if (IsBuildingMode(m_mode)) {
        return kGlyphBuilding;
    }
    return m_mode == kFileModeSpriteFile ? kGlyphSprite : kGlyphSet;
}

cQNString cFileDialog::ModeExtension() const {
    cQNString extension;
    ExtensionForGlyph(ModeGlyph(), &extension);
    return cQNString("." + extension.Text());
}

bool cFileDialog::CreateWindow(cQNWin** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    auto* frame = Make<cIUIFrameWin>(kCLSID_UIFrameWin, kIID_IUIFrameWin);
    if (!frame) {
        return false;
    }
    frame->SetStyle(UIFRAME_MOVABLE, true);
    frame->SetStyle(UIFRAME_RESIZABLE, false);
    frame->SetStyle(UIFRAME_LEFTBAR, false);
    frame->SetStyle(UIFRAME_BUTTONB, false);
    frame->SetStyle(UIFRAME_BUTTONC, false);
    cQNWin* window = frame->GetWindow();
    window->SetOwnBuffer(true);
    frame->AttachHandler(this);
    window->SetID(kFileDialogID);
    // The reference that making it gave is the dialog's until the window is destroyed;
    // the caller gets one of its own.
    m_window = window;
    window->AddRef();
    *out = window;
    return true;
}

bool cFileDialog::OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) {
    switch (type) {
    case kUIEventCreate:
        return BuildDialog(window, static_cast<u32>(a));
    case kUIEventDestroy:
        return OnDestroyed(window);
    case kUIEventSizeLimits: {
        // The only width is 470, and the heights 330 and 421 are the two that BuildDialog picks
        // from, so its SetSize stays within these limits.
        auto* limits = reinterpret_cast<sUIFrameLimits*>(a);
        if (!limits) {
            return false;
        }
        *limits = {470, 330, 470, 421};
        return true;
    }
    case kQNEventNotify:
        // In a notification the first word is its code and the second the id of the sending
        // control. The drive and list-selection cases do their work and still answer false, just
        // as an unknown code does.
        switch (static_cast<u32>(a)) {
        case kNotifyClicked:
            return OnButton(window, static_cast<u32>(b));
        case kNotifyTextChanged:
            return OnTextChanged(window, static_cast<u32>(b));
        case kNotifyTextEnter:
            return OnTextEnter(window, static_cast<u32>(b));
        case kNotifyComboChanged:
            OnDriveChanged(window);
            return false;
        case kNotifyListSelect:
            OnListSelect(window);
            return false;
        case kNotifyListActivate:
            return OnListActivate(window);
        default:
            return false;
        }
    case kQNEventKeyDown: {
        const u32 key = static_cast<u32>(a);
        if (key == kKeyEnter) {
            OnEnter(window);
            return true;
        }
        // F4 counts only with Alt held; alone it is left unhandled. Both ways out are a cancel, so
        // EndDialog loads and saves nothing.
        if (key == kKeyEscape || (key == kKeyF4 && (static_cast<u32>(b) & kQNModAlt))) {
            EndDialog(window, kFileDialogCancel);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Enter takes the same route as a click on OK, so OnButton's checks apply to it as well. With an
// empty path or a disabled button nothing happens, yet OnEvent still reports the key as handled.
void cFileDialog::OnEnter(cQNWin* window) {
    cQNWin* ok = window->GetChildByID(kFileDialogOK);
    if (!m_path.IsEmpty() && ok && ok->TestFlags(QNWIN_ENABLED)) {
        OnButton(window, kFileDialogOK);
    }
}

bool cFileDialog::BuildDialog(cQNWin* window, u32 mode) {
    if (!window) {
        return false;
    }
    // Mode 0 while a mode is already stored means that the controls exist; going on would add them
    // a second time.
    if (mode == 0 && m_mode != 0) {
        // The frame's own create event in the modal run, after the modal loop took the
        // focus: the list gets it back.
        if (cQNWin* list = window->GetChildByID(kFileDialogList)) {
            window->FocusWindow(list);
        }
        return true;
    }
    if (const u32 caption = CaptionOf(mode)) {
        cQNString text = Text(caption);
        window->SetCaption(&text);
    }
    m_mode = mode;
    m_listing = false;
    m_navigating = false;
    m_showInfo = true;
    m_fileKinds = {{cQNString("bld"), cQNString(std::string(1, char(kGlyphBuilding)))},
                   {cQNString("bst"), cQNString(std::string(1, char(kGlyphSet)))},
                   {cQNString("vsk"), cQNString(std::string(1, char(kGlyphSprite)))}};
    cQNWinResourceManager* resources = QNWinResources();
    m_listFont = resources ? resources->GetFont(17) : nullptr;

    const bool building = IsBuildingMode(mode);
    AddImageButton(window, kFileDialogOK, 425, building ? 378 : 330, kOKImage, 48);
    // The button is looked up because AddImageButton may have added none, for instance when its
    // image is not valid. It starts disabled, and while it stays so OnEnter ignores the Enter key.
    if (cQNWin* ok = window->GetChildByID(kFileDialogOK)) {
        ok->SetFlags(QNWIN_ENABLED, false);
    }
    AddRightAlignedLabel(window, kFileDialogDrivesLabel, 242, 40, Text(460), 7);
    AddRightAlignedLabel(window, kFileDialogFileLabel, 242, 275, Text(461), 7);
    AddTextEdit(window, kFileDialogName, 252, 275, 214, 19, m_fileName, true);

    auto* list = Make<cIQNWinListBox>(kCLSID_QNWinListBox, kIID_IQNWinListBox);
    if (!list) {
        return false;
    }
    cQNWin* listWindow = list->GetWindow();
    listWindow->SetColor(listWindow->MakeColor(255, 255, 255));
    list->SetHighlightAlpha(1.0f);
    list->SetHighlightColor(listWindow->MakeColor(0, 0, 255));
    listWindow->SetRect(252, 70, 466, 270);
    list->SetFont(m_listFont);
    listWindow->SetID(kFileDialogList);
    // Once added, the list window belongs to the parent, so the reference from Make is released on
    // both paths, before the result is tested.
    const bool listAdded = Adopt(window, listWindow);
    list->Release();
    if (!listAdded) {
        return false;
    }
    SetUpFolderAndDrives(window, m_listFont);
    if (!BuildLeftPanel(window)) {
        return false;
    }
    m_shownInfoPath = cQNString();
    if (mode == kFileModeOpenBuilding && m_showInfo) {
        // Only a selected file: in a folder without building files the selection is the
        // parent or a folder entry, which must not take the dialog elsewhere.
        OnListSelect(window);
    }
    // The name box was filled above from the m_fileName of that moment. Saving a building then
    // replaces the file name, building name and description with those of the current building, so
    // the box has to be given its text again. Without a current building the earlier name stays.
    if (mode == kFileModeSaveBuilding) {
        if (cEditorApp* app = GetEditorApp()) {
            if (cBuilding* current = app->GetCurrentBuilding()) {
                m_buildingName = current->GetNameText();
                m_fileName = current->GetSecondText();
                m_description = current->GetExtraText();
            }
        }
        if (auto* edit = dynamic_cast<cIQNWinTextEdit*>(window->GetChildByID(kFileDialogName))) {
            cQNString name(m_fileName);
            edit->SetText(name);
        }
    }
    if (IsSaveMode(mode) && mode != kFileModeSaveBuilding) {
        // The path and the OK button as the name shown gives them.
        OnTextChanged(window, kFileDialogName);
    }
    // The size has to be set before MoveTo, which centres the window by it. In an 800 by 600 root,
    // a 470 by 421 window goes to 165, 89, the second value rounded down from 89.5.
    const i32 width = 470, height = building ? 421 : 330;
    window->SetSize(width, height);
    cQNWinManager* manager = QNWinFrameworkManager();
    if (cQNWin* root = manager ? manager->GetRoot() : nullptr) {
        window->MoveTo((root->GetWidth() - window->GetWidth()) / 2,
                       (root->GetHeight() - window->GetHeight()) / 2);
    }
    if (cQNWin* focus = window->GetChildByID(kFileDialogList)) {
        window->FocusWindow(focus);
    }
    return true;
}

bool cFileDialog::OnDestroyed(cQNWin*) {
    for (sImageButton& entry : m_imageButtons) {
        entry.button->Release();
    }
    m_imageButtons.clear();
    // With the mode at 0, a create event is no longer taken for the focus case in BuildDialog,
    // which needs a mode already stored.
    m_mode = 0;
    if (cQNWin* window = m_window) {
        m_window = nullptr;
        window->Release();
    }
    return true;
}

// ---- Controls ----------------------------------------------------------------------------

bool cFileDialog::AddImageButton(cQNWin* parent, u32 id, i32 x, i32 y, u32 image, u8 tag) {
    cQNWinResourceManager* resources = QNWinResources();
    cQNImageRef face(image, kEditorSysGroup, 0, sQNPixelFormat(4));
    if (!resources || !face.IsValid()) {
        return false;
    }
    auto* picture = static_cast<cQNBuffer*>(face.GetImage());
    const sQNRect bounds{0, 0, static_cast<i32>(picture->GetWidth()),
                         static_cast<i32>(picture->GetHeight())};
    cQNString none;
    cIQNWinBtn* button = resources->CreateFixedButton(id, &none, picture, &bounds, tag);
    if (!button) {
        return false;
    }
    button->SetStyle(QNBTN_CAPTION, false);
    button->GetWindow()->MoveTo(x, y);
    if (!Adopt(parent, button->GetWindow())) {
        button->Release();
        return false;
    }
    // Labels and edit fields give up their reference as soon as they are added. A button's
    // reference is kept in this list instead, until OnDestroyed releases it and clears the list,
    // or the destructor does so for buttons still in it.
    m_imageButtons.push_back({tag, button});
    return true;
}

bool cFileDialog::AddLabel(cQNWin* parent, u32 id, i32 x, i32 y, i32 width, i32 height,
                           const cQNString& text, u32 alignment, u32 font, bool highlighted) {
    cQNWinResourceManager* resources = QNWinResources();
    if (!resources) {
        return false;
    }
    cQNString caption(text);
    cIQNWinLabel* label = resources->CreateLabel(id, &caption);
    if (!label) {
        return false;
    }
    cQNWin* w = label->GetWindow();
    w->SetID(id);
    label->SetFont(resources->GetFont(font));
    if (highlighted) {
        label->SetTextColor(resources->GetColor(kLabelColour));
    } else {
        label->SetColor(0, w->MakeColor(255, 215, 127));
        label->SetColor(1, w->MakeColor(180, 180, 210));
    }
    label->SetAlignment(alignment);
    // The fitted size depends on the font set above and is only a starting point: a positive width
    // or height below replaces it, while 0 keeps it. Wrapping is turned on only together with a
    // given width.
    label->FitToText();
    w->MoveTo(x, y);
    if (width > 0) {
        w->SetWidth(width);
        label->SetFlag(QNLABEL_WRAP, true);
    }
    if (height > 0) {
        w->SetHeight(height);
    }
    const bool added = Adopt(parent, w);
    label->Release();
    return added;
}

bool cFileDialog::AddRightAlignedLabel(cQNWin* parent, u32 id, i32 right, i32 y,
                                       const cQNString& text, u32 alignment) {
    cQNWinResourceManager* resources = QNWinResources();
    if (!resources) {
        return false;
    }
    cQNString caption(text);
    cIQNWinLabel* label = resources->CreateLabel(id, &caption);
    if (!label) {
        return false;
    }
    cQNWin* w = label->GetWindow();
    w->SetID(id);
    label->SetFont(resources->GetFont(15));
    label->SetTextColor(resources->GetColor(kLabelColour));
    label->SetFlag(QNLABEL_FONTCOLORS, false);
    label->FitToText();
    label->SetAlignment(alignment);
    // The left edge follows from the fitted width, so FitToText has to run first. A label 60 wide
    // with its right edge at 242 starts at 182 and ends 10 short of the name field at 252.
    w->MoveTo(right - w->GetWidth(), y);
    const bool added = parent->AddChild(w);
    if (!added) {
        w->Shutdown();
    }
    label->Release();
    return added;
}

bool cFileDialog::AddSunkenFrame(cQNWin* parent, i32 x, i32 y, i32 width, i32 height) {
    cQNWinResourceManager* resources = QNWinResources();
    const u32 colours[2][2] = {{0x62E56A30, 0x62E56A32}, {0x62E56A31, 0x62E56A33}};
    for (i32 i = 0; i < 2; ++i) {
        auto* panel = Make<cIQNWinPanel>(kCLSID_QNWinPanel, kIID_IQNWinPanel);
        if (!panel) {
            return false;
        }
        cQNWin* w = panel->GetWindow();
        w->SetFlags(QNWIN_REORDERABLE, false);
        panel->SetStyle(0x0F);
        const u32 a = resources ? resources->GetColor(colours[i][0]) : 0;
        const u32 b = resources ? resources->GetColor(colours[i][1]) : 0;
        panel->SetBorderColors(a, a, b, b);
        // The second panel lies one unit inside the first on each side. For the name field at 252,
        // 275 with a size of 214 by 19, the outer panel spans 252 to 466 and 275 to 294, the inner
        // one 253 to 465 and 276 to 293. AddTextEdit and AddTextBox inset their control by 2, here
        // to 254 to 464 and 277 to 292, which leaves both borders visible.
        w->SetRect(x + i, y + i, x + width - i, y + height - i);
        const bool added = Adopt(parent, w);
        panel->Release();
        if (!added) {
            return false;
        }
    }
    return true;
}

bool cFileDialog::AddTextEdit(cQNWin* parent, u32 id, i32 x, i32 y, i32 width, i32 height,
                              const cQNString& text, bool editable) {
    if (!AddSunkenFrame(parent, x, y, width, height)) {
        return false;
    }
    auto* edit = Make<cIQNWinTextEdit>(kCLSID_QNWinTextEdit, kIID_IQNWinTextEdit);
    if (!edit) {
        return false;
    }
    cQNWinResourceManager* resources = QNWinResources();
    cQNWin* w = edit->GetWindow();
    edit->SetFont(resources ? resources->GetFont(15) : nullptr);
    w->SetRect(x + 2, y + 2, x + width - 2, y + height - 2);
    w->SetID(id);
    cQNString shown(text);
    edit->SetText(shown);
    edit->SetMaxLength(50);
    edit->SetEditable(editable);
    const bool added = Adopt(parent, w);
    if (added && resources) {
        w->SetColor(resources->GetColor(kFieldColour));
    }
    edit->Release();
    return added;
}

bool cFileDialog::AddTextBox(cQNWin* parent, u32 id, i32 x, i32 y, i32 width, i32 height,
                             const cQNString& text, bool editable) {
    if (!AddSunkenFrame(parent, x, y, width, height)) {
        return false;
    }
    auto* box = Make<cIQNWinTextBox>(kCLSID_QNWinTextBox, kIID_IQNWinTextBox);
    if (!box) {
        return false;
    }
    cQNWinResourceManager* resources = QNWinResources();
    cQNWin* w = box->GetWindow();
    w->SetOwnBuffer(true);
    box->SetFont(resources ? resources->GetFont(15) : nullptr);
    box->SetRect(x + 2, y + 2, x + width - 2, y + height - 2);
    w->SetID(id);
    cQNString shown(text);
    box->SetText(&shown);
    if (resources) {
        box->SetColor(resources->GetColor(kFieldColour));
    }
    box->AddStyle(QNTEXTBOX_VSCROLLBAR);
    if (editable) {
        box->AddStyle(QNTEXTBOX_EDITABLE);
    } else {
        box->RemoveStyle(QNTEXTBOX_EDITABLE);
    }
    const bool added = Adopt(parent, w);
    box->Release();
    return added;
}

// ---- Confirming and ending -----------------------------------------------------------------

u32 cFileDialog::Ask(u32 text, u32 style, const cQNString* argument) {
    cQNWinManager* manager = QNWinFrameworkManager();
    if (!manager) {
        // 0 is not kAnswerYes, so a replace question that cannot be shown counts as a refusal and
        // OnButton leaves the existing file alone.
        return 0;
    }
    cQNString message = argument ? WithName(Text(text), *argument) : Text(text);
    cQNString caption = Text(kCaptionString);
    return manager->MessageBox(&message, &caption, style, true, 0);
}

bool cFileDialog::OnButton(cQNWin* window, u32 sender) {
    if (sender == kUIFrameButtonA) {
        EndDialog(window, kFileDialogCancel);
        return true;
    }
    if (sender != kFileDialogOK) {
        return false;
    }
    const cQNString extension = ModeExtension();
    // A path without the mode's extension gets it here, so in a building mode a path ending in
    // "house" goes on as "house.bld", and the checks below and EndDialog see the completed path.
    // The change stays in m_path: a second press of OK finds the extension and adds nothing.
    if (!m_path.EndsWith(extension.c_str(), extension.Size()) || m_path.Size() < extension.Size()) {
        m_path.Append(extension.c_str());
    }
    // A bad character is named first: a typed backslash or slash would otherwise read
    // as a folder that does not exist.
    if (m_fileName.Text().find_first_of("<>:\"/\\|*?") != std::string::npos) {
        Ask(kBadNameString, kBoxAlert, &m_fileName);
        return true;
    }
    cQNString drive, directory;
    QNSplitPath(m_path, &drive, &directory, nullptr, nullptr);
    if (!cQNDirectoryList::Exists(cQNString(drive.Text() + directory.Text()))) {
        Ask(kNoFolderString, kBoxAlert, &m_fileName);
        return true;
    }
    if (IsSaveMode(m_mode)) {
        cQNString target(m_path);
        if (QNFileExists(&target)) {
            if (Ask(kReplaceString, kBoxQuestion, nullptr) != kAnswerYes) {
                return true;
            }
            if (!QNIsFileWritable(&target)) {
                Ask(kNotWritableString, kBoxAlert, nullptr);
                return true;
            }
        }
    }
    // This has to come before EndDialog, which writes the current building to the file; anything
    // stored in the building later would miss the save.
    if (m_mode == kFileModeSaveBuilding) {
        StoreBuildingInfo(window);
    }
    EndDialog(window, kFileDialogOK);
    return true;
}

bool cFileDialog::EndDialog(cQNWin* window, u32 answer) {
    window->Hide();
    // The result stays 0 for a cancel and for a failed load or save. The dialog closes in each
    // case, so whoever reads the result cannot tell these apart.
    u32 result = 0;
    if (answer == kFileDialogOK) {
        cEditorApp* app = GetEditorApp();
        switch (m_mode) {
        case kFileModeOpenBuilding: {
            cBuilding* building = nullptr;
            if (app && app->LoadBuilding(m_path.c_str(), &building) && building) {
                app->SetCurrentBuilding(building, false);
                building->Release();
                result = 1;
            } else {
                // The current building stays; the user hears why nothing changed.
                cQNString name;
                QNSplitPath(m_path, nullptr, nullptr, &name, nullptr);
                cQNString extension;
                QNSplitPath(m_path, nullptr, nullptr, nullptr, &extension);
                name.Append(extension.c_str());
                Ask(kCannotOpenString, kBoxAlert, &name);
            }
            // The folder is remembered after a failed load too, but not after a cancel, which does
            // not reach the switch.
            FolderMemory(FolderMemoryIndex(m_mode)) = m_folder;
            break;
        }
        case kFileModeSaveBuilding: {
            cBuilding* building = app ? app->GetCurrentBuilding() : nullptr;
            if (building && app->SaveBuilding(building, m_path.c_str())) {
                result = 1;
            } else {
                Ask(kNotWritableString, kBoxAlert, nullptr);
            }
            FolderMemory(FolderMemoryIndex(m_mode)) = m_folder;
            break;
        }
        case kFileModeOpenSet:
            result = app && app->LoadBuildingSet(m_path) ? 1 : 0;
            FolderMemory(FolderMemoryIndex(m_mode)) = m_folder;
            break;
        case kFileModeSaveSet:
            result = app && app->ExportBuildings(m_path) ? 1 : 0;
            FolderMemory(FolderMemoryIndex(m_mode)) = m_folder;
            break;
        // The export and sprite modes do not touch the file here: 1 only says that a path was
        // confirmed, and GetPath gives that path to the code that goes on with it.
        case kFileModeExportSet:
            result = 1;
            FolderMemory(FolderMemoryIndex(m_mode)) = m_folder;
            break;
        case kFileModeSpriteFile:
            result = 1;
            FolderMemory(FolderMemoryIndex(m_mode)) = m_folder;
            break;
        default:
            break;
        }
    }
    cQNWinManager* manager = QNWinFrameworkManager();
    if (!manager) {
        return true;
    }
    // A modal window reports its result through the manager, with the window as the message's
    // first word. Otherwise the parent gets a destroy event that names this window and carries the
    // result. A window with neither the modal flag nor a parent is just left hidden.
    if (window->TestFlags(QNWIN_MODAL)) {
        manager->PostWindowMessage(kQNEventModalResult, reinterpret_cast<QNWord>(window), result);
    } else if (cQNWin* parent = window->GetParent()) {
        manager->PostEvent(parent, kQNEventDestroy, reinterpret_cast<QNWord>(window), result, 0);
    }
    return true;
}

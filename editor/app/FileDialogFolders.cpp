// The file dialog's folders: the drive and folder chain in the combo box, the file list of
// the folder shown, the file-name field and the path and OK state that follow them. The
// controls notify the dialog at once while it changes them; the two guards make those
// nested calls do nothing.
#include "FileDialog.h"

#include "EditorApp.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNDirectoriesW95.h"
#include "framework/core/QNDirectoryList.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNPathParts.h"
#include "framework/resources/QNEllipsizeText.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinTextEdit.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Limit for the text shown in a list row, measured by QNEllipsizeText in the list font. The full
// text stays in m_entries.
constexpr i32 kEntryWidth = 188;

// Gives null for a null window, a missing child and a child of another control type alike, so one
// null check at the caller covers all three.
template <class T> T* Control(cQNWin* window, u32 id) {
    return window ? dynamic_cast<T*>(window->GetChildByID(id)) : nullptr;
}

// A missing field reads as empty text, so callers cannot tell it from a field the user left blank.
cQNString EditText(cIQNWinTextEdit* edit) {
    cQNString text;
    if (edit) {
        edit->GetText(&text);
    }
    return text;
}

// The size test comes first because std::equal takes its length from a alone and would read past
// the end of a shorter b. The unsigned char casts keep bytes above 127 from reaching std::tolower
// as negative values.
bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The order of the system's case-blind comparison: both sides in lower case, byte by byte.
bool LessNoCase(const cQNString& a, const cQNString& b) {
    return std::lexicographical_compare(a.Text().begin(), a.Text().end(), b.Text().begin(),
                                        b.Text().end(), [](char x, char y) {
                                            return std::tolower(static_cast<unsigned char>(x)) <
                                                   std::tolower(static_cast<unsigned char>(y));
                                        });
}

// An item's drive letter: its text from the second character on, leading blanks removed,
// first character.
char ItemLetter(const std::string& item) {
    // The search starts at 1 to skip the glyph of a drive item: glyph, blank, "C:" gives 'C'. A
    // folder item starts with blanks, so the result there is its glyph, which matches no drive
    // letter.
    const size_t at = item.find_first_not_of(' ', 1);
    return at == std::string::npos ? '\0' : item[at];
}

bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

std::string ComboItem(cIQNWinComboBox* combo, i32 index) {
    cQNString text;
    combo->GetItemText(index, &text);
    return text.Text();
}

void EnableOK(cQNWin* window, bool on) {
    if (cQNWin* ok = window->GetChildByID(kFileDialogOK)) {
        ok->SetFlags(QNWIN_ENABLED, on);
        ok->Invalidate();
    }
}

bool IsFileGlyph(u8 glyph) {
    return glyph == kGlyphBuilding || glyph == kGlyphSprite || glyph == kGlyphSet;
}

// An empty entry gives 0, which is none of the glyph values, so "nothing selected" falls through
// every glyph test.
u8 GlyphOf(const cQNString& entry) {
    return entry.IsEmpty() ? 0 : static_cast<u8>(entry.Text()[0]);
}

// The size test also keeps substr from throwing when the text is shorter than the offset.
cQNString From(const cQNString& text, u32 at) {
    return text.Size() > at ? cQNString(text.Text().substr(at)) : cQNString();
}

const char* PatternOf(u32 mode) {
    if (cFileDialog::IsBuildingMode(mode)) {
        return "*.bld";
    }
    return mode == kFileModeSpriteFile ? "*.vsk" : "*.bst";
}

} // namespace

// Only the argument is put in lower case, so m_fileKinds must hold its extensions in lower case
// and without the dot. An unknown extension gives 0.
u8 cFileDialog::GlyphForExtension(const cQNString& extension) const {
    cQNString lower(extension);
    lower.ToLower();
    for (const sFileKind& kind : m_fileKinds) {
        if (kind.extension.Text() == lower.Text()) {
            return GlyphOf(kind.glyph);
        }
    }
    return 0;
}

// The reverse of GlyphForExtension. The out pointer may be null for a mere test, and it is left
// untouched when no kind has the glyph.
bool cFileDialog::ExtensionForGlyph(u8 glyph, cQNString* out) const {
    for (const sFileKind& kind : m_fileKinds) {
        if (GlyphOf(kind.glyph) == glyph) {
            if (out) {
                *out = kind.extension;
            }
            return true;
        }
    }
    return false;
}

// Picks the start folder, builds the drive combo box and fills both lists. The file list must
// already be a child of the window, because FillLists does nothing without it and its answer is
// not looked at here. False means that the combo box could not be made or added.
bool cFileDialog::SetUpFolderAndDrives(cQNWin* window, cIQNFont* font) {
    m_folder = FolderMemory(FolderMemoryIndex(m_mode));
    cQNString data;
    if (cIQNFramework* framework = QNFramework()) {
        if (cIQNDirectories* directories = framework->GetDirectories()) {
            data = cQNString(directories->GetDataDirectory());
        }
    }
    if (!data.IsEmpty() && !data.EndsWith("\\", 1)) {
        data.Append("\\");
    }
    if (m_folder.IsEmpty()) {
        m_folder =
            cQNString(data.Text() + (IsBuildingMode(m_mode) ? "Buildings" : "BuildingSets") + "\\");
    }
    // A remembered folder may have been deleted or its drive removed since, so the data directory
    // takes its place.
    if (!cQNPathParts(m_folder).Exists()) {
        m_folder = data;
    }
    const char letter = m_folder.IsEmpty() ? '\0' : m_folder.Text()[0];
    // The part after the drive: "C:\Sets\" leaves "\Sets\". It is joined to a drive letter again
    // once a matching combo box item is found.
    m_folderTail = From(m_folder, 2);

    auto* combo = [] {
        cIQNCOM* com = QNCOM();
        void* made = nullptr;
        return com && com->CreateInstance(kCLSID_QNWinComboBox, kIID_IQNWinComboBox, &made)
                   ? static_cast<cIQNWinComboBox*>(made)
                   : nullptr;
    }();
    if (!combo) {
        return false;
    }
    cQNWin* comboWindow = combo->GetWindow();
    combo->SetFont(font);
    comboWindow->SetID(kFileDialogDrives);
    comboWindow->SetColor(comboWindow->MakeColor(255, 255, 255));
    combo->SetHighlightColor(comboWindow->MakeColor(0, 0, 255));
    comboWindow->SetRect(252, 40, 466, 59);
    std::vector<cQNString> roots;
    std::vector<u32> kinds;
    cQNDirectoryList::ListDrives(roots, kinds);
    for (size_t i = 0; i < roots.size(); ++i) {
        u8 glyph = kGlyphFixedDrive;
        if (kinds[i] == kQNDriveRemovable) {
            glyph = kGlyphRemovableDrive;
        } else if (kinds[i] == kQNDriveCdrom) {
            glyph = kGlyphCdromDrive;
        }
        // A root such as "C:\" is cut to "C:" because the folder path is later put together from
        // the items, with the backslashes added there.
        const std::string item = std::string(1, char(glyph)) + " " + roots[i].Text().substr(0, 2);
        combo->InsertString(item.c_str(), -2);
    }
    if (!window->AddChild(comboWindow)) {
        if (cQNWinManager* manager = QNWinFrameworkManager()) {
            manager->DestroyWindow(comboWindow);
        }
        combo->Release();
        return false;
    }
    // Gives back the reference from CreateInstance. The combo box is still used below, which
    // relies on the parent window keeping its new child alive.
    combo->Release();

    cQNString resource;
    QNGetResourcePath(&resource);
    // The start folder's own drive is tried first, then the drive of the resource path. An empty
    // path yields '\0', which the loop skips.
    const char letters[2] = {letter, resource.IsEmpty() ? '\0' : resource.Text()[0]};
    bool found = false;
    for (char pass : letters) {
        if (found || pass == '\0') {
            continue;
        }
        for (i32 i = 0; i < static_cast<i32>(roots.size()); ++i) {
            const char itemLetter = ItemLetter(ComboItem(combo, i));
            if (SameLetter(itemLetter, pass)) {
                // Without the guard the selection would notify OnDriveChanged, which would rebuild
                // m_folder from the bare drive item and lose the tail.
                m_navigating = true;
                combo->SetSelection(i, true);
                m_navigating = false;
                m_folder = cQNString(std::string(1, itemLetter) + ":" + m_folderTail.Text());
                found = true;
                break;
            }
        }
    }
    // Neither letter has a drive item, so the dialog starts at the root of the first drive. With
    // no drives at all m_folder stays as it is.
    if (!found && !roots.empty()) {
        m_navigating = true;
        combo->SetSelection(0, true);
        m_navigating = false;
        m_folder = cQNString(std::string(1, ItemLetter(ComboItem(combo, 0))) + ":\\");
    }
    FillLists(window);
    return true;
}

// Rebuilds the combo box chain and the file list from m_folder, which must be set beforehand and
// end in a backslash. Answers false, with nothing changed, for a nested call or when either
// control is missing. Every return after m_listing is set has to clear it, or no later call would
// fill the lists.
bool cFileDialog::FillLists(cQNWin* window) {
    if (m_listing) {
        return false;
    }
    m_listing = true;
    auto* combo = Control<cIQNWinComboBox>(window, kFileDialogDrives);
    auto* list = Control<cIQNWinListBox>(window, kFileDialogList);
    if (!combo || !list) {
        m_listing = false;
        return false;
    }
    m_enteredFolder = cQNString();
    cQNDirectoryList listing(m_folder);

    // The chain of folders under the drive.
    for (i32 i = 0;;) {
        cQNString text;
        if (!combo->GetItemText(i, &text)) {
            break;
        }
        // Folder items start with blanks and drive items with their glyph, so this removes the old
        // chain alone. The index stays put after a removal because the next item moves into its
        // place.
        if (text.StartsWith(" ", 1)) {
            combo->RemoveItem(i);
        } else {
            ++i;
        }
    }
    cQNString directory;
    QNSplitPath(m_folder, nullptr, &directory, nullptr, nullptr);
    const char driveLetter = m_folder.IsEmpty() ? '\0' : m_folder.Text()[0];
    for (i32 d = 0;; ++d) {
        cQNString text;
        if (!combo->GetItemText(d, &text)) {
            break;
        }
        if (!SameLetter(ItemLetter(text.Text()), driveLetter)) {
            continue;
        }
        // Cuts the directory into folder names: "\Maps\Old\" gives "Maps" and "Old". Empty pieces
        // are dropped, so the closing backslash adds no name and a root gives none.
        std::vector<std::string> names;
        std::string rest = directory.Text().size() > 1 ? directory.Text().substr(1) : "";
        for (size_t at = 0; at < rest.size();) {
            const size_t end = rest.find('\\', at);
            const std::string name = rest.substr(at, end == std::string::npos ? end : end - at);
            if (!name.empty()) {
                names.push_back(name);
            }
            if (end == std::string::npos) {
                break;
            }
            at = end + 1;
        }
        // Each level goes right below its parent, indented by five more blanks. With the drive at
        // index 2, "Maps" lands at 3 with 5 blanks and "Old" at 4 with 10, and 4 is then selected.
        // At a root the drive item itself is selected.
        for (size_t k = 1; k <= names.size(); ++k) {
            const std::string item =
                std::string(5 * k, ' ') + char(kGlyphFolder) + " " + names[k - 1];
            combo->InsertString(item.c_str(), d + static_cast<i32>(k));
        }
        // The dialog set the folder itself: the combo box's notification changes nothing.
        const bool navigating = m_navigating;
        // The former value is put back afterwards, not false: OnDriveChanged and ActivateEntry
        // call in with the guard already on and still need it when this returns.
        m_navigating = true;
        combo->SetSelection(d + static_cast<i32>(names.size()), true);
        m_navigating = navigating;
        break;
    }

    // List rows and m_entries are filled in step, so a row's index is also its index in m_entries.
    // The handlers depend on this, since the row itself may hold shortened text.
    list->RemoveAll();
    m_entries.clear();
    i32 next = 0;
    auto add = [&](const std::string& text) {
        m_entries.emplace_back(text);
        cQNString shown(text);
        QNEllipsizeText(&shown, kEntryWidth, m_listFont);
        list->InsertString(shown.c_str(), next++);
    };
    std::vector<cQNString> folders;
    listing.SetPattern(cQNString("*.*"), false);
    listing.ListDirectories(folders, 0);
    std::sort(folders.begin(), folders.end(), LessNoCase);
    // At a drive's root the directory is just "\", of size 1, and there is no parent to offer.
    if (directory.Size() > 1) {
        add(std::string(1, char(kGlyphParent)) + " ");
    }
    for (const cQNString& name : folders) {
        add(std::string(1, char(kGlyphFolder)) + " " + name.Text());
    }
    std::vector<cQNString> files;
    listing.SetPattern(cQNString(PatternOf(m_mode)), false);
    listing.ListFiles(files);
    std::sort(files.begin(), files.end(), LessNoCase);
    // Files follow the parent entry and the folders: with a parent and three folders the first
    // file is at 4.
    const i32 firstFile = next;
    for (const cQNString& file : files) {
        cQNString extension, name;
        QNSplitPath(file, nullptr, nullptr, &name, &extension);
        // The kind lookup wants the extension without its dot. The entry then holds glyph, blank
        // and bare name, which is why other methods read the name from offset 2 and append the
        // extension again for the path.
        const u8 glyph = GlyphForExtension(From(extension, extension.StartsWith(".", 1) ? 1 : 0));
        add((glyph ? std::string(1, char(glyph)) + " " : std::string()) + name.Text());
    }
    // Opening starts on the first file, or on the first entry when the folder has no matching
    // files. Other modes select nothing here.
    if (IsOpenMode(m_mode) && next > 0) {
        list->SetSelection(files.empty() ? 0 : firstFile, true);
    }
    m_listing = false;
    return true;
}

// Turns the selected combo box item into a folder by walking up to its drive. With "C:", "Maps"
// and "Old" in the chain and "Old" selected, the path grows from "Old" to "Maps\Old" to
// "C:\Maps\Old", and the closing backslash is added last.
void cFileDialog::OnDriveChanged(cQNWin* window) {
    if (m_navigating) {
        return;
    }
    auto* combo = Control<cIQNWinComboBox>(window, kFileDialogDrives);
    if (!combo) {
        return;
    }
    m_navigating = true;
    std::string path;
    for (i32 i = combo->GetSelection(); i >= 0; --i) {
        const std::string item = ComboItem(combo, i);
        const size_t at = item.find_first_not_of(' ');
        if (at == std::string::npos) {
            break;
        }
        const u8 glyph = static_cast<u8>(item[at]);
        std::string name = item.substr(at + 1);
        name.erase(0, name.find_first_not_of(' ') == std::string::npos
                          ? name.size()
                          : name.find_first_not_of(' '));
        path = path.empty() ? name : name + "\\" + path;
        // Any glyph but the folder's marks the drive item, the top of the chain. Going further up
        // would mix in another drive.
        if (glyph != kGlyphFolder) {
            break;
        }
    }
    if (path.empty() || path.back() != '\\') {
        path += '\\';
    }
    m_folder = cQNString(path);
    FillLists(window);
    m_navigating = false;
    // The name in the field has not changed, but the folder and the entries have, so the path and
    // the OK state must be worked out again. This has to follow FillLists, which renews m_entries.
    OnTextChanged(window, kFileDialogName);
}

// Keeps m_fileName, m_path and the OK button in line with the name field. The answer tells whether
// the sender is one of the fields handled here, not whether the text is usable.
bool cFileDialog::OnTextChanged(cQNWin* window, u32 sender) {
    if (sender == kFileDialogCategory) {
        return true;
    }
    if (sender != kFileDialogName && sender != kFileDialogBuildingName) {
        return false;
    }
    const cQNString text = EditText(Control<cIQNWinTextEdit>(window, sender));
    if (text.IsEmpty()) {
        if (sender == kFileDialogName) {
            EnableOK(window, false);
        }
        return true;
    }
    if (sender == kFileDialogBuildingName) {
        m_buildingName = text;
        return true;
    }
    m_fileName = text;
    if (IsSaveMode(m_mode)) {
        m_fileName.Trim();
    }
    m_path = cQNString(m_folder.Text() + m_fileName.Text());
    // A save may name a new file, so any text will do. Otherwise the text must equal a listed
    // entry, letter case aside: typing "tower" enables OK when "Tower" is listed.
    bool enable = IsSaveMode(m_mode);
    if (!enable) {
        for (const cQNString& entry : m_entries) {
            if (SameNoCase(From(entry, 2).Text(), text.Text())) {
                enable = true;
                break;
            }
        }
    }
    EnableOK(window, enable);
    cQNString extension;
    // The field shows names without an extension, so the mode's own one is added: folder
    // "C:\Maps\" and name "Tower" give "C:\Maps\Tower.bld" in a building mode.
    if (ExtensionForGlyph(ModeGlyph(), &extension)) {
        m_path.Append(".");
        m_path.Append(extension.c_str());
    }
    return true;
}

bool cFileDialog::OnTextEnter(cQNWin* window, u32 sender) {
    if (sender == kFileDialogBuildingName || sender == kFileDialogDescription) {
        return true;
    }
    if (sender != kFileDialogName) {
        return false;
    }
    m_fileName = cQNString();
    const cQNString text = EditText(Control<cIQNWinTextEdit>(window, kFileDialogName));
    if (!text.IsEmpty()) {
        m_fileName = text;
    }
    cQNWin* ok = window->GetChildByID(kFileDialogOK);
    // Enter confirms only when OK is enabled, so it obeys the same check that OnTextChanged or
    // ActivateEntry made for the button.
    if (!m_fileName.IsEmpty() && ok && ok->TestFlags(QNWIN_ENABLED)) {
        return OnButton(window, kFileDialogOK);
    }
    return true;
}

void cFileDialog::OnListSelect(cQNWin* window) {
    auto* list = Control<cIQNWinListBox>(window, kFileDialogList);
    const i32 at = list ? list->GetSelection() : -1;
    if (at < 0 || static_cast<size_t>(at) >= m_entries.size()) {
        return;
    }
    // Selecting a file fills in its name at once. Folders wait for OnListActivate, so moving the
    // selection across them does not change the folder.
    if (IsFileGlyph(GlyphOf(m_entries[at]))) {
        ActivateEntry(window, true);
    }
}

bool cFileDialog::OnListActivate(cQNWin* window) {
    auto* list = Control<cIQNWinListBox>(window, kFileDialogList);
    const i32 at = list ? list->GetSelection() : -1;
    if (at < 0 || static_cast<size_t>(at) >= m_entries.size()) {
        // The list has the focus and takes every Enter: with no entry to activate, Enter
        // is the dialog's, or a name typed or proposed in a save dialog never confirms.
        OnEnter(window);
        return false;
    }
    const u8 glyph = GlyphOf(m_entries[at]);
    if (IsFileGlyph(glyph)) {
        // No path is built here: it was set when the row was selected, through OnListSelect and
        // ActivateEntry.
        return OnButton(window, kFileDialogOK);
    }
    if (glyph == kGlyphFolder || glyph == kGlyphParent || glyph == kGlyphFixedDrive ||
        glyph == kGlyphRemovableDrive || glyph == kGlyphCdromDrive) {
        // In a save dialog the name in the field is the user's, so changing the folder must not
        // overwrite it.
        ActivateEntry(window, !IsSaveMode(m_mode));
    }
    return false;
}

// Acts on the selected entry: a file gives its name, a folder or parent entry changes m_folder and
// refills the lists. Then the name field, the OK state and m_path follow. With fillName false the
// field is read instead of written. Answers false when nested or when a control is missing.
bool cFileDialog::ActivateEntry(cQNWin* window, bool fillName) {
    if (m_navigating) {
        return false;
    }
    auto* list = Control<cIQNWinListBox>(window, kFileDialogList);
    auto* edit = Control<cIQNWinTextEdit>(window, kFileDialogName);
    if (!list || !edit) {
        return false;
    }
    m_navigating = true;
    auto selected = [&] {
        const i32 at = list->GetSelection();
        return at >= 0 && static_cast<size_t>(at) < m_entries.size() ? m_entries[at] : cQNString();
    };
    cQNString entry = selected();
    u8 glyph = GlyphOf(entry);
    cQNString name = EditText(edit);
    // The guard keeps selection changes made by FillLists from being handled, so the new selection
    // is fetched by hand afterwards. If it is not a file the name becomes empty.
    auto takeSelected = [&] {
        if (m_mode == kFileModeSaveBuilding) {
            return;
        }
        entry = selected();
        glyph = GlyphOf(entry);
        name = IsFileGlyph(glyph) ? From(entry, 2) : cQNString();
    };
    if (IsFileGlyph(glyph)) {
        name = From(entry, 2);
    } else if (glyph == kGlyphParent) {
        // Drops the closing backslash, then everything back to the one before it: "C:\Maps\Old\"
        // becomes "C:\Maps\".
        std::string folder = m_folder.Text();
        if (folder.size() > 1) {
            folder.pop_back();
            while (!folder.empty() && folder.back() != '\\') {
                folder.pop_back();
            }
        }
        m_folder = cQNString(folder);
        FillLists(window);
        takeSelected();
    } else if (glyph == kGlyphFolder) {
        cQNString entered = From(entry, 1);
        entered.TrimLeft();
        entered.Append("\\");
        // Must be appended to m_folder before FillLists runs, because FillLists clears
        // m_enteredFolder and reads m_folder.
        m_enteredFolder = entered;
        m_folder.Append(m_enteredFolder.c_str());
        FillLists(window);
        takeSelected();
    }
    if (fillName) {
        edit->SetText(name);
    } else {
        name = EditText(edit);
    }
    EnableOK(window, !name.IsEmpty());
    // With no name, m_path keeps its former value and the disabled OK button keeps it from being
    // confirmed.
    if (!name.IsEmpty()) {
        m_path = m_folder;
        if (IsSaveMode(m_mode)) {
            name.Trim();
        }
        m_path.Append(name.c_str());
        cQNString extension;
        if (ExtensionForGlyph(glyph, &extension)) {
            m_path.Append(".");
            m_path.Append(extension.c_str());
        }
        // Comes after the extension is added, when m_path names the complete file.
        if (m_mode == kFileModeOpenBuilding && m_showInfo) {
            ShowBuildingInfo(window);
        }
    }
    m_navigating = false;
    return true;
}

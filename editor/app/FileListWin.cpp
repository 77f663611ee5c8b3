#include "FileListWin.h"

#include "EditorControls.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNDirectoriesW95.h"
#include "framework/core/QNDirectoryList.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNPathParts.h"
#include "framework/host/QNRunFramework.h"
#include "framework/resources/QNEllipsizeText.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"
#include "framework/windows/QNWinTextEdit.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace {

constexpr u32 kListFont = 17;
constexpr u32 kCaptionFont = 15;
const char* const kLevelIndent = "     ";

// Blanks first, then the row's icon; 0 for an empty row.
char IconOf(const std::string& row) {
    size_t i = 0;
    while (i < row.size() && row[i] == ' ') {
        ++i;
    }
    return i < row.size() ? row[i] : 0;
}

// The row's name: what follows its icon, leading blanks removed.
std::string NameOf(const std::string& row) {
    size_t i = 0;
    while (i < row.size() && row[i] == ' ') {
        ++i;
    }
    if (i < row.size()) {
        ++i;
    }
    while (i < row.size() && row[i] == ' ') {
        ++i;
    }
    return row.substr(i);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

void SortCaseless(std::vector<cQNString>& names) {
    std::sort(names.begin(), names.end(), [](const cQNString& a, const cQNString& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
}

// The directory part of a folder "x:\dir\": what follows the drive letter and colon.
std::string DirectoryPart(const std::string& folder) {
    return folder.size() > 2 && folder[1] == ':' ? folder.substr(2) : folder;
}

cIQNWinLabel* MakeCaption(u32 id, const cQNString& text) {
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    if (!resources) {
        return nullptr;
    }
    cQNString caption = text;
    cIQNWinLabel* label = resources->CreateLabel(id, &caption);
    if (!label) {
        return nullptr;
    }
    label->GetWindow()->SetID(id);
    label->SetFont(resources->GetFont(kCaptionFont));
    label->FitToText();
    return label;
}

template <class T> T* Make(u32 clsid, u32 iid) {
    cIQNCOM* com = QNCOM();
    void* made = nullptr;
    if (!com || !com->CreateInstance(clsid, iid, &made) || !made) {
        return nullptr;
    }
    return static_cast<T*>(made);
}

} // namespace

cFileListWin::cFileListWin() = default;

cFileListWin::~cFileListWin() = default;

bool cFileListWin::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IFileList) {
        *out = static_cast<cIFileList*>(&m_interface);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cFileListWin::AddRef() {
    return ++m_count;
}

u32 cFileListWin::Release() {
    if (m_count > 1) {
        return --m_count;
    }
    m_count = 0;
    delete this;
    return 0;
}

bool cFileListWin::cInterface::QueryInterface(u32 iid, void** out) {
    return m_owner->QueryInterface(iid, out);
}
u32 cFileListWin::cInterface::AddRef() {
    return m_owner->AddRef();
}
u32 cFileListWin::cInterface::Release() {
    return m_owner->Release();
}
cQNWin* cFileListWin::cInterface::GetWindow() {
    return m_owner;
}
cIQNString* cFileListWin::cInterface::GetPath() {
    return &m_owner->m_path;
}
void cFileListWin::cInterface::SetExtension(cIQNString* extension) {
    m_owner->m_extension = cQNString(Lower(cQNString(extension).Text()));
}
bool cFileListWin::cInterface::SetNameRowVisible(bool visible) {
    m_owner->m_nameRowVisible = visible;
    return visible;
}
void cFileListWin::cInterface::SetFolderCaption(cIQNString* caption) {
    m_owner->m_folderCaption = cQNString(caption);
}
void cFileListWin::cInterface::SetNameCaption(cIQNString* caption) {
    m_owner->m_nameCaption = cQNString(caption);
}
void cFileListWin::cInterface::SetStartFolder(cIQNString* folder) {
    m_owner->m_startFolder = cQNString(folder);
}

bool cFileListWin::Init() {
    if (!cQNWin::Init()) {
        return false;
    }
    m_refreshing = false;
    m_opening = false;
    m_icons.push_back({m_extension, kFileIconFile});
    const i32 width = GetWidth();
    const i32 height = GetHeight();
    i32 w1 = 0;
    i32 h1 = 0;
    cIQNWinLabel* folderCaption = MakeCaption(kFileListFolderCaptionID, m_folderCaption);
    if (folderCaption && AddChild(folderCaption->GetWindow())) {
        w1 = folderCaption->GetWindow()->GetWidth();
        h1 = folderCaption->GetWindow()->GetHeight();
    }
    i32 left = w1;
    i32 y = height;
    if (m_nameRowVisible) {
        if (cIQNWinLabel* nameCaption = MakeCaption(kFileListNameCaptionID, m_nameCaption)) {
            if (AddChild(nameCaption->GetWindow())) {
                const i32 w2 = nameCaption->GetWindow()->GetWidth();
                const i32 h2 = nameCaption->GetWindow()->GetHeight();
                left = std::max(w1, w2);
                y = height - 2 * h2;
                nameCaption->GetWindow()->MoveTo(left - w2, y);
            }
            nameCaption->Release();
        }
    }
    if (folderCaption) {
        folderCaption->GetWindow()->MoveTo(left - w1, 0);
        folderCaption->Release();
    }
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    cIQNFont* listFont = resources ? resources->GetFont(kListFont) : nullptr;
    if (m_nameRowVisible && resources) {
        if (cIQNWinTextEdit* edit = resources->CreateTextEdit(kFileListNameEditID, true)) {
            cQNWin* window = edit->GetWindow();
            edit->SetFont(resources->GetFont(kCaptionFont));
            window->SetID(kFileListNameEditID);
            edit->SetText(m_typedName);
            edit->SetMaxLength(50);
            edit->SetColor(0, resources->GetColor(17));
            window->SetRect(left + 12, y + 2, width - 2, y + h1 - 2);
            if (AddChild(window)) {
                m_nameEdit = edit;
            } else if (cQNWinManager* manager = GetWinManager()) {
                manager->DestroyWindow(window);
            }
            edit->Release();
        }
    }
    auto* list = Make<cIQNWinListBox>(kCLSID_QNWinListBox, kIID_IQNWinListBox);
    if (!list) {
        return false;
    }
    cQNWin* listWindow = list->GetWindow();
    // White is the list's background; its rows keep the list font's own colour.
    listWindow->SetColor(MakeColor(255, 255, 255));
    list->SetHighlightColor(MakeColor(0, 0, 255));
    list->SetHighlightAlpha(1.0f);
    list->SetFont(listFont);
    listWindow->SetID(kFileListListID);
    if (m_nameRowVisible) {
        listWindow->SetRect(left + 10, 3 * h1 / 2, width, y - h1 / 2);
    } else {
        listWindow->SetRect(left + 10, 3 * h1 / 2, width, height - h1 / 2);
    }
    if (!AddChild(listWindow)) {
        if (cQNWinManager* manager = GetWinManager()) {
            manager->DestroyWindow(listWindow);
        }
        list->Release();
        return false;
    }
    m_list = list;
    list->Release();
    BuildFolderBox(left, h1);
    FocusWindow(listWindow);
    return true;
}

void cFileListWin::BuildFolderBox(i32 left, i32 height) {
    m_currentFolder = m_startFolder;
    if (m_currentFolder.IsEmpty() || !cQNDirectoryList::Exists(m_currentFolder)) {
        if (cIQNDirectories* directories = EditorDirectories()) {
            m_currentFolder = cQNString(directories->GetProgramDirectory());
        }
    }
    auto* box = Make<cIQNWinComboBox>(kCLSID_QNWinComboBox, kIID_IQNWinComboBox);
    if (!box) {
        return;
    }
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    box->SetFont(resources ? resources->GetFont(kListFont) : nullptr);
    box->GetWindow()->SetID(kFileListFolderBoxID);
    box->GetWindow()->SetColor(MakeColor(255, 255, 255));
    box->SetHighlightColor(MakeColor(0, 0, 255));
    box->GetWindow()->SetRect(left + 10, 0, GetWidth(), height);
    // The rows go in once the box is built as a child.
    if (!AddChild(box->GetWindow())) {
        if (cQNWinManager* manager = GetWinManager()) {
            manager->DestroyWindow(box->GetWindow());
        }
        box->Release();
        return;
    }
    std::vector<cQNString> drives;
    std::vector<u32> kinds;
    cQNDirectoryList::ListDrives(drives, kinds);
    for (size_t i = 0; i < drives.size(); ++i) {
        char icon = kFileIconFixedDrive;
        if (kinds[i] == kQNDriveRemovable) {
            icon = kFileIconRemovable;
        } else if (kinds[i] == kQNDriveCdrom) {
            icon = kFileIconCDROM;
        }
        std::string row(1, icon);
        row += " " + Lower(drives[i].Text().substr(0, 2));
        box->InsertString(row.c_str(), -2);
    }
    m_folderBox = box;
    box->Release();
    ShowStartFolder();
}

i32 cFileListWin::FindDriveRow(char letter) {
    if (!m_folderBox) {
        return -1;
    }
    const i32 count = static_cast<cQNWinComboBox*>(m_folderBox->GetWindow())->GetCount();
    for (i32 row = 0; row < count; ++row) {
        cQNString text;
        m_folderBox->GetItemText(row, &text);
        const std::string name = NameOf(text.Text());
        if (IconOf(text.Text()) != kFileIconFolder && !name.empty() &&
            std::tolower(static_cast<unsigned char>(name[0])) ==
                std::tolower(static_cast<unsigned char>(letter))) {
            return row;
        }
    }
    return -1;
}

void cFileListWin::ShowStartFolder() {
    const std::string folder = m_currentFolder.Text();
    i32 row = folder.empty() ? -1 : FindDriveRow(folder[0]);
    if (row < 0) {
        // A folder on no listed drive: the resource folder's drive, at its root.
        cQNString resources;
        QNGetResourcePath(&resources);
        if (!resources.IsEmpty()) {
            row = FindDriveRow(resources.Text()[0]);
            if (row >= 0) {
                m_currentFolder = cQNString(resources.Text().substr(0, 2) + "\\");
            }
        }
    }
    if (row < 0) {
        cQNString text;
        if (m_folderBox->GetItemText(0, &text)) {
            m_currentFolder = cQNString(NameOf(text.Text()).substr(0, 2) + "\\");
        }
        row = 0;
    }
    // The drive row is chosen for the folder, not the folder for the row.
    m_opening = true;
    m_folderBox->SetSelection(row, true);
    m_opening = false;
    Refresh();
}

void cFileListWin::AddRow(const cQNString& text) {
    m_rowTexts.push_back(text);
    cQNString shown = text;
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    if (m_list) {
        QNEllipsizeText(&shown, m_list->GetWindow()->GetWidth() - 26,
                        resources ? resources->GetFont(kListFont) : nullptr);
        m_list->InsertString(shown.c_str(), -2);
    }
}

void cFileListWin::Refresh() {
    if (m_refreshing) {
        return;
    }
    m_refreshing = true;
    const std::string folder = m_currentFolder.Text();
    if (m_folderBox && !folder.empty()) {
        auto* box = static_cast<cQNWinComboBox*>(m_folderBox->GetWindow());
        for (i32 row = box->GetCount() - 1; row >= 0; --row) {
            cQNString text;
            m_folderBox->GetItemText(row, &text);
            if (!text.IsEmpty() && text.Text()[0] == ' ') {
                m_folderBox->RemoveItem(row);
            }
        }
        const i32 drive = FindDriveRow(folder[0]);
        if (drive >= 0) {
            std::string directory = DirectoryPart(folder);
            size_t start = directory.empty() || directory[0] != '\\' ? 0 : 1;
            i32 inserted = drive;
            i32 depth = 1;
            while (start < directory.size()) {
                size_t end = directory.find('\\', start);
                if (end == std::string::npos) {
                    end = directory.size();
                }
                if (end > start) {
                    std::string row;
                    for (i32 i = 0; i < depth; ++i) {
                        row += kLevelIndent;
                    }
                    row += kFileIconFolder;
                    row += " " + directory.substr(start, end - start);
                    m_folderBox->InsertString(row.c_str(), ++inserted);
                    ++depth;
                }
                start = end + 1;
            }
            m_folderBox->SetSelection(inserted, true);
        }
    }
    if (m_list) {
        m_list->RemoveAll();
    }
    m_rowTexts.clear();
    if (DirectoryPart(folder).size() > 1) {
        AddRow(cQNString(std::string(1, kFileIconParent) + " "));
    }
    cQNDirectoryList listing;
    std::vector<cQNString> folders;
    listing.SetPath(m_currentFolder, false);
    listing.SetPattern(cQNString("*.*"), false);
    listing.ListDirectories(folders, 0);
    SortCaseless(folders);
    for (const cQNString& name : folders) {
        if (name.Text() != "." && name.Text() != "..") {
            AddRow(cQNString(std::string(1, kFileIconFolder) + " " + name.Text()));
        }
    }
    std::vector<cQNString> files;
    listing.SetPattern(cQNString("*." + m_extension.Text()), false);
    listing.ListFiles(files);
    SortCaseless(files);
    const i32 firstFile = static_cast<i32>(m_rowTexts.size());
    for (const cQNString& name : files) {
        const std::string& text = name.Text();
        const size_t dot = text.rfind('.');
        const std::string extension = dot == std::string::npos ? "" : Lower(text.substr(dot + 1));
        const std::string base = dot == std::string::npos ? text : text.substr(0, dot);
        char icon = 0;
        for (const sIcon& entry : m_icons) {
            if (entry.extension.Text() == extension) {
                icon = entry.icon;
                break;
            }
        }
        AddRow(cQNString(icon ? std::string(1, icon) + " " + base : text));
    }
    if (m_list) {
        m_list->SetSelection(static_cast<i32>(m_rowTexts.size()) > firstFile ? firstFile : 0, true);
    }
    m_refreshing = false;
}

cQNString cFileListWin::RowText(i32 row) const {
    if (row < 0 || row >= static_cast<i32>(m_rowTexts.size())) {
        return cQNString();
    }
    return m_rowTexts[row];
}

const char* cFileListWin::IconExtension(char icon) const {
    for (const sIcon& entry : m_icons) {
        if (entry.icon == icon) {
            return entry.extension.c_str();
        }
    }
    return nullptr;
}

void cFileListWin::OpenSelectedRow() {
    if (m_opening || !m_list) {
        return;
    }
    m_opening = true;
    const std::string row = RowText(m_list->GetSelection()).Text();
    std::string typed;
    if (m_nameRowVisible && m_nameEdit) {
        cQNString text;
        m_nameEdit->GetText(&text);
        typed = text.Text();
    }
    auto selectedFile = [&]() -> std::string {
        const std::string now = RowText(m_list->GetSelection()).Text();
        return IconOf(now) == kFileIconFile && now.size() >= 2 ? now.substr(2) : std::string();
    };
    const char icon = IconOf(row);
    if (icon == kFileIconFolder) {
        m_currentFolder = cQNString(m_currentFolder.Text() + NameOf(row) + "\\");
        Refresh();
        typed = selectedFile();
    } else if (icon == kFileIconParent) {
        std::string folder = m_currentFolder.Text();
        if (folder.size() > 1) {
            folder.pop_back();
            while (!folder.empty() && folder.back() != '\\') {
                folder.pop_back();
            }
            m_currentFolder = cQNString(folder);
        }
        Refresh();
        typed = selectedFile();
    } else if (icon == kFileIconFile) {
        typed = row.size() >= 2 ? row.substr(2) : std::string();
    }
    if (m_nameRowVisible && m_nameEdit) {
        m_nameEdit->SetText(typed.c_str());
    }
    if (!typed.empty()) {
        std::string path = m_currentFolder.Text() + typed;
        const char* extension = IconExtension(IconOf(RowText(m_list->GetSelection()).Text()));
        if (extension) {
            path += std::string(".") + extension;
        }
        m_path = cQNString(path);
    }
    m_opening = false;
}

void cFileListWin::OpenFolderChoice() {
    if (m_opening || !m_folderBox) {
        return;
    }
    m_opening = true;
    std::string path;
    for (i32 row = m_folderBox->GetSelection(); row >= 0; --row) {
        cQNString text;
        m_folderBox->GetItemText(row, &text);
        const std::string name = NameOf(text.Text());
        path = path.empty() ? name : name + "\\" + path;
        if (IconOf(text.Text()) != kFileIconFolder) {
            break;
        }
    }
    if (path.empty() || path.back() != '\\') {
        path += "\\";
    }
    m_currentFolder = cQNString(path);
    m_opening = false;
    Refresh();
}

void cFileListWin::Notify(u32 code) {
    SendMessage(GetNotifyTarget(), kQNEventNotify, code, GetID(), 0);
}

bool cFileListWin::DoMessage(const sQNMessage* event) {
    if (!event || event->id != kQNEventNotify) {
        return false;
    }
    switch (static_cast<u32>(event->a)) {
    case kQNEditChanged: {
        if (!m_nameEdit || event->b != reinterpret_cast<QNWord>(m_nameEdit->GetWindow())) {
            return false;
        }
        cQNString text;
        m_nameEdit->GetText(&text);
        if (!text.IsEmpty()) {
            m_typedName = text;
            std::string path = m_currentFolder.Text() + text.Text();
            if (const char* extension = IconExtension(kFileIconFile)) {
                path += std::string(".") + extension;
            }
            m_path = cQNString(path);
        }
        return true;
    }
    case kQNEditEnter:
        Notify(kFileListNameConfirmed);
        return true;
    case kQNComboSelChanged:
        if (!m_refreshing) {
            OpenFolderChoice();
        }
        return false;
    case kQNListSelChanged: {
        if (m_list && IconOf(RowText(m_list->GetSelection()).Text()) == kFileIconFile) {
            OpenSelectedRow();
        }
        Notify(kFileListSelectionChanged);
        return true;
    }
    case kQNListActivated: {
        const char icon = m_list ? IconOf(RowText(m_list->GetSelection()).Text()) : 0;
        if (icon == kFileIconFolder || icon == kFileIconParent) {
            OpenSelectedRow();
        }
        Notify(kFileListRowActivated);
        return true;
    }
    default:
        return false;
    }
}

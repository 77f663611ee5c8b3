// A small file chooser in one window: a folder row (a caption and a drop-down of the drives
// and of the folders of the current path), a list of the current folder's sub-folders and
// of its files of one extension, and an optional name row (a caption and a one-line edit).
// It keeps the current folder and the path of the chosen file and tells its notify target
// when a row is selected or activated and when a typed name is confirmed.
//
// Every row begins with an icon character that the list font draws as a small picture,
// then a blank. Configure it through cIFileList before adding it to its parent.
#pragma once

#include "framework/core/QNString.h"
#include "framework/windows/QNWin.h"

#include <vector>

class cIQNWinComboBox;
class cIQNWinListBox;
class cIQNWinTextEdit;

enum : u32 {
    kIID_IFileList = 0xA3FE30FE,
    // Notifications to the notify target: {3, code, the file list's id, 0}.
    kFileListNameConfirmed = 0xC3FE33B2,
    kFileListSelectionChanged = 0xA3FE33BC,
    kFileListRowActivated = 0x63FE33E4,
    // Children.
    kFileListFolderCaptionID = 0x03FCB75C,
    kFileListFolderBoxID = 0xE3FCB715,
    kFileListListID = 0xC3FCB73C,
    kFileListNameCaptionID = 0xE3FCB76D,
    kFileListNameEditID = 0xC3FCB72C,
};

// Row icons.
enum : char {
    kFileIconFolder = 0x06,
    kFileIconParent = 0x0C,
    kFileIconFixedDrive = 0x0E,
    kFileIconRemovable = 0x0F,
    kFileIconCDROM = 0x11,
    kFileIconFile = 0x12,
};

class cIFileList : public cIQNUnknown {
public:
    // The window, without a reference.
    virtual cQNWin* GetWindow() = 0;
    // The chosen file's path, without a reference; valid while the window lives.
    virtual cIQNString* GetPath() = 0;
    virtual void SetExtension(cIQNString* extension) = 0;
    virtual bool SetNameRowVisible(bool visible) = 0;
    virtual void SetFolderCaption(cIQNString* caption) = 0;
    virtual void SetNameCaption(cIQNString* caption) = 0;
    virtual void SetStartFolder(cIQNString* folder) = 0;

protected:
    ~cIFileList() = default;
};

class cFileListWin : public cQNWin {
public:
    cFileListWin();
    ~cFileListWin() override;

    // 0xA3FE30FE answers the file list's interface with a reference.
    bool QueryInterface(u32 iid, void** out) override;
    // Window and interface share one count; Release at 1 or 0 destroys the window.
    u32 AddRef() override;
    u32 Release() override;
    bool DoMessage(const sQNMessage* event) override;
    bool Init() override;

    cIFileList* GetInterface() { return &m_interface; }
    const cQNString& GetPathText() const { return m_path; }
    const cQNString& GetCurrentFolder() const { return m_currentFolder; }
    // The full texts of the list's rows, in row order.
    const std::vector<cQNString>& GetRowTexts() const { return m_rowTexts; }
    cIQNWinListBox* GetList() const { return m_list; }
    cIQNWinComboBox* GetFolderBox() const { return m_folderBox; }
    cIQNWinTextEdit* GetNameEdit() const { return m_nameEdit; }

    // Lists the current folder again.
    void Refresh();

private:
    class cInterface : public cIFileList {
    public:
        explicit cInterface(cFileListWin* owner) : m_owner(owner) {}
        bool QueryInterface(u32 iid, void** out) override;
        u32 AddRef() override;
        u32 Release() override;
        cQNWin* GetWindow() override;
        cIQNString* GetPath() override;
        void SetExtension(cIQNString* extension) override;
        bool SetNameRowVisible(bool visible) override;
        void SetFolderCaption(cIQNString* caption) override;
        void SetNameCaption(cIQNString* caption) override;
        void SetStartFolder(cIQNString* folder) override;

    private:
        cFileListWin* m_owner;
    };
    struct sIcon {
        cQNString extension;
        char icon;
    };

    void BuildFolderBox(i32 left, i32 height);
    void ShowStartFolder();
    i32 FindDriveRow(char letter);
    void OpenSelectedRow();
    void OpenFolderChoice();
    void Notify(u32 code);
    void AddRow(const cQNString& text);
    const char* IconExtension(char icon) const;
    cQNString RowText(i32 row) const;

    cInterface m_interface{this};
    u32 m_count = 0;
    cQNString m_path;
    cQNString m_extension;
    cQNString m_folderCaption;
    cQNString m_nameCaption;
    cQNString m_startFolder;
    bool m_nameRowVisible = true;
    cQNString m_currentFolder;
    cQNString m_typedName;
    bool m_refreshing = false;
    bool m_opening = false;
    std::vector<sIcon> m_icons;
    std::vector<cQNString> m_rowTexts;
    // The children, borrowed: the window holds them.
    cIQNWinListBox* m_list = nullptr;
    cIQNWinComboBox* m_folderBox = nullptr;
    cIQNWinTextEdit* m_nameEdit = nullptr;
};

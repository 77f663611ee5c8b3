// The editor's own file dialog: a handler that builds its controls in a frame window of the
// user-interface library and runs modally. One object serves six modes: open and save a
// building (".bld"), open and save a building set (".bst"), choose the set to export and
// choose the sprite file (".vsk") to write. In the first four it carries out the open or
// save through the application before it ends; in the export modes it only hands the path
// back. A drive and folder combo box, the file list and the file-name field choose the
// path; the left side shows a building's information and preview, a picture or a text.
#pragma once

#include "framework/core/QNString.h"
#include "framework/windows/IQNWinHandler.h"

#include <vector>

class cIQNFont;
class cIQNWinBtn;
class cQNBuffer;
class cQNWin;

enum : u32 {
    kFileModeOpenBuilding = 0x83172AD7,
    kFileModeSaveBuilding = 0xC3172AEA,
    kFileModeOpenSet = 0x83172AD8,
    kFileModeSaveSet = 0xC3172AEB,
    kFileModeExportSet = 0xC414CC57,
    kFileModeSpriteFile = 0xC414CC58,
};

// The dialog's window ids.
enum : u32 {
    kFileDialogID = 0x02DFDD67,
    kFileDialogCancel = 0x02DFDD68,
    kFileDialogOK = 0x02DFDD6A,
    kFileDialogDrives = 0x02DFDD6C,
    kFileDialogName = 0x02DFDD6E,
    kFileDialogList = 0x02DFDD6F,
    kFileDialogNameLabel = 0x02DFDD70,
    kFileDialogNotesLabel = 0x02DFDD72,
    kFileDialogCategoryLabel = 0x02DFDD73,
    kFileDialogBuildingName = 0x02DFDD74,
    kFileDialogDescription = 0x02DFDD76,
    kFileDialogCategory = 0x02DFDD77,
    kFileDialogDrivesLabel = 0x02DFDD78,
    kFileDialogFileLabel = 0x02DFDD79,
    kFileDialogPolygonA = 0x02DFDD7C,
    kFileDialogPolygonB = 0x02DFDD7D,
    kFileDialogPreview = 0x02DFDD7E,
};

// The glyphs that the list font draws as icons before the entries.
enum : u8 {
    kGlyphFolder = 6,
    kGlyphParent = 12,
    kGlyphFixedDrive = 14,
    kGlyphRemovableDrive = 15,
    kGlyphCdromDrive = 17,
    kGlyphBuilding = 18,
    kGlyphSprite = 19,
    kGlyphSet = 30,
};

class cFileDialog : public cIQNWinHandler {
public:
    // Made with the owner's reference.
    cFileDialog();
    virtual ~cFileDialog();
    cFileDialog(const cFileDialog&) = delete;
    cFileDialog& operator=(const cFileDialog&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override;

    // A fresh frame window for one run, with a reference for the caller; false, out null,
    // when no frame can be made.
    virtual bool CreateWindow(cQNWin** out);
    // The path the user chose, after a confirmed dialog.
    virtual const cQNString& GetPath();
    // The name the next save proposes.
    virtual void SetFileName(const cQNString& name);

    bool BuildDialog(cQNWin* window, u32 mode);
    bool OnDestroyed(cQNWin* window);
    bool OnButton(cQNWin* window, u32 sender);
    // Enter on the dialog: OK when there is a path and OK is enabled.
    void OnEnter(cQNWin* window);
    bool EndDialog(cQNWin* window, u32 answer);

    // Folders, drives and the file list.
    bool SetUpFolderAndDrives(cQNWin* window, cIQNFont* font);
    bool FillLists(cQNWin* window);
    void OnDriveChanged(cQNWin* window);
    bool OnTextChanged(cQNWin* window, u32 sender);
    bool OnTextEnter(cQNWin* window, u32 sender);
    void OnListSelect(cQNWin* window);
    bool OnListActivate(cQNWin* window);
    bool ActivateEntry(cQNWin* window, bool fillName);
    u8 GlyphForExtension(const cQNString& extension) const;
    bool ExtensionForGlyph(u8 glyph, cQNString* out) const;

    // The building information and the preview.
    bool BuildLeftPanel(cQNWin* window);
    void ShowBuildingInfo(cQNWin* window);
    bool ReadBuildingInfo(const cQNString& path, cQNString* fileName, cQNString* name,
                          cQNString* description, u32* category, cQNBuffer** thumbnail);
    void StoreBuildingInfo(cQNWin* window);

    // The control makers; each answers whether the control was added.
    bool AddImageButton(cQNWin* parent, u32 id, i32 x, i32 y, u32 image, u8 tag);
    bool AddRightAlignedLabel(cQNWin* parent, u32 id, i32 right, i32 y, const cQNString& text,
                              u32 alignment);
    bool AddLabel(cQNWin* parent, u32 id, i32 x, i32 y, i32 width, i32 height,
                  const cQNString& text, u32 alignment, u32 font, bool highlighted);
    bool AddSunkenFrame(cQNWin* parent, i32 x, i32 y, i32 width, i32 height);
    bool AddTextEdit(cQNWin* parent, u32 id, i32 x, i32 y, i32 width, i32 height,
                     const cQNString& text, bool editable);
    bool AddTextBox(cQNWin* parent, u32 id, i32 x, i32 y, i32 width, i32 height,
                    const cQNString& text, bool editable);

    // For the caller and the tests.
    u32 GetMode() const { return m_mode; }
    const cQNString& GetFolder() const { return m_folder; }
    const cQNString& GetFileName() const { return m_fileName; }
    const cQNString& GetBuildingName() const { return m_buildingName; }
    const cQNString& GetDescription() const { return m_description; }
    const std::vector<u32>& GetCategoryIds() const { return m_categoryIds; }
    const std::vector<cQNString>& GetEntries() const { return m_entries; }
    // The three folder memories of the run (buildings, sets, sprites).
    static cQNString& FolderMemory(u32 which);
    // Which memory a mode reads and writes.
    static u32 FolderMemoryIndex(u32 mode);

    // The file's kind by mode.
    static bool IsOpenMode(u32 mode);
    static bool IsSaveMode(u32 mode);
    static bool IsBuildingMode(u32 mode);
    static bool IsSetMode(u32 mode);

private:
    struct sImageButton {
        u8 tag;
        cIQNWinBtn* button; // one reference
    };
    struct sFileKind {
        cQNString extension;
        cQNString glyph;
    };

    void AddCategory(u32 id);
    u8 ModeGlyph() const;
    cQNString ModeExtension() const;
    // A box of caption 700 with the text; its answer.
    u32 Ask(u32 text, u32 style, const cQNString* argument);

    std::vector<sImageButton> m_imageButtons;
    u32 m_mode = 0;
    u32 m_count = 1;
    cQNString m_path;
    cQNString m_folderTail;
    cQNString m_enteredFolder;
    cQNString m_folder;
    cQNString m_shownInfoPath;
    cQNString m_buildingName;
    cQNString m_fileName;
    cQNString m_description;
    std::vector<u32> m_categoryIds;
    bool m_listing = false;
    bool m_navigating = false;
    bool m_showInfo = false;
    std::vector<sFileKind> m_fileKinds;
    std::vector<cQNString> m_entries;
    cIQNFont* m_listFont = nullptr; // borrowed from the resource manager
    cQNWin* m_window = nullptr;     // the reference CreateInstance gave, until destroyed
};

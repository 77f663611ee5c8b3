// The resource folders, the string table, and the window resources: colours, fonts,
// images, cursors and the message boxes' captions.
#include "EditorApp.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFile.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNHandlerChain.h"
#include "framework/core/QNLocale.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/resources/QNDBExtensionTable.h"
#include "framework/resources/QNDBSegment.h"
#include "framework/resources/QNDBSegmentDirectory.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"
#include "framework/resources/QNImageRef.h"
#include "framework/resources/QNLocalizedString.h"
#include "framework/resources/QNPersistResourceManager.h"
#include "framework/windows/QNWinResourceManager.h"

#include <cstdio>

namespace {

// Connects the editor to its data on disk and fills the window toolkit's resource tables.
// RegisterResourceFolders adds the factories, then one segment for each art folder, the string
// table and the hotkeys, through the shared helper AddSegment. Only then does
// RegisterWindowResources run, because its images and captions are looked up in those groups.
// Missing fonts, images and strings are reported and skipped, so one absent file does not end the
// loading. The paths rest on m_dataFolder and the current language's English name, which must be
// settled beforehand.
struct sArtFolder {
    u32 group;
    const char* folder; // a format of the group where it holds "%08X"
};

// Where a folder holds "%08X" the row's own group fills it in: 0xC3EF9CED gives
// Res\UI\Shared\C3EF9CED_Thumbnails\. The group and the folder name on disk therefore have to
// change together.
constexpr sArtFolder kArtFolders[] = {
    {0x82B9B75B, "Res\\UI\\Shared\\Sys\\"},
    {0xC2BF3646, "Res\\UI\\Shared\\Dlg\\"},
    {0x42DEC7D2, "Res\\UI\\Shared\\42DEC7D2_QuarnCtrls\\"},
    {0xC3EF9CED, "Res\\UI\\Shared\\%08X_Thumbnails\\"},
    {0x83F0E3A4, "Res\\UI\\Shared\\%08X_ESUI\\"},
    {0xC41602B3, "Res\\UI\\Shared\\%08X_CBUI\\"},
    {0x6410B233, "Res\\UI\\Shared\\%08X_Main\\"},
};

struct sColor {
    u32 id;
    u8 r, g, b;
};

// Two entries are read back during the loading: colour 0 as the key of images with key 2, and
// 0x430743B8 as the colour of most fonts. Removing or renumbering either one affects those steps.
constexpr sColor kColors[] = {
    {0, 255, 0, 255},
    {1, 218, 221, 255},
    {2, 255, 255, 255},
    {0x15, 255, 255, 255},
    {0x16, 26, 32, 107},
    {0x18, 255, 255, 255},
    {0x17, 160, 160, 160},
    {0x62E56A2C, 124, 144, 255},
    {0x62E56A2D, 168, 180, 255},
    {0x62E56A2B, 218, 221, 255},
    {0x62E56A30, 108, 113, 185},
    {0x62E56A31, 49, 54, 124},
    {0x62E56A32, 179, 182, 224},
    {0x62E56A33, 125, 129, 189},
    {0x62E56A2E, 49, 54, 124},
    {0x62E56A2F, 125, 129, 181},
    {0x430743B8, 49, 54, 124},
    {0x13, 127, 136, 255},
    {0x14, 255, 242, 255},
};

struct sFontRow {
    const char* file;
    const char* japanese;
    // Only the first idCount entries are used. The 0 in the second place of a one-id row is
    // filler, while the leading 0 of the system9.fbf row is a real id, the font that the tooltips
    // take later.
    u32 ids[2];
    u32 idCount;
};

// Languages 17, 18 and 19 use one code-page font for every row.
constexpr sFontRow kFonts[] = {
    {"main10.fbf", "font12j.fon", {2, 1}, 2}, // and 14, below
    {"Serif17.fbf", "font16j.fon", {16, 0}, 1},
    {"main9.fbf", "font12j.fon", {15, 0}, 1},
    {"title9.fbf", "font12j.fon", {3, 12}, 2},
    {"system9.fbf", "font12j.fon", {0, 11}, 2},
    {"systemloadsave.fbf", "font16j.fon", {17, 0}, 1},
    {"title12.fbf", "font16j.fon", {0xE2B14587, 13}, 2},
};

// The instance finds the picture in the resource group, and the id is the number it gets among the
// window resources. They can differ, as in the last row, where instance 10 becomes image 16.
struct sImageRow {
    u32 instance;
    u32 id;
    u32 key; // 0 none, 1 the display's magenta, 2 window-resource colour 0
};

constexpr sImageRow kImages[] = {
    {0xE2B14588, 0xE2B14588, 0}, {0x62B19CE9, 0xE2B14589, 0}, {0xE2B66DB8, 14, 0},
    {0xC2B99E09, 2, 0},          {0x02B99F6F, 3, 0},          {0xE2B99E01, 4, 0},
    {0x82B99D9D, 9, 1},          {0x62B99D31, 10, 0},         {0xE2B99DF9, 13, 0},
    {0x42B99D48, 12, 0},         {0xC2D6E93A, 15, 0},         {10, 16, 2},
};

// The string is an instance in the editor's string table; the id is the window resource that
// receives its text.
struct sCaption {
    u32 string;
    u32 id;
};

// Abort, Ignore and Retry share the one id 0xFFFFFFFF.
constexpr sCaption kCaptions[] = {
    {0x194, 0x5301814C},      {0x195, 0x53018149},      {0x196, 0x5301814A},
    {0x197, 0x53018147},      {0xFFFFFFFF, 0x53018146}, {0xFFFFFFFF, 0x53018148},
    {0xFFFFFFFF, 0x5301814B}, {0x646, 0x5377BE31},
};

// Null means that the language has no code-page font and the row's own file is used. Only Japanese
// varies by row; the other three languages return one file for all rows.
const char* CodePageFont(u32 language, const sFontRow& row) {
    switch (language) {
    case kQNLanguageJapanese:
        return row.japanese;
    case kQNLanguageSimplifiedChinese:
        return "font16gh.fon";
    case kQNLanguageTraditionalChinese:
        return "font16b5.fon";
    case kQNLanguageThai:
        return "font22th.fon";
    default:
        return nullptr;
    }
}

// "English" stands when there is no framework or locale. The result serves as a folder name below
// Res\Text and Res\Hotkeys, so it must match the folders on disk.
cQNString LanguageName() {
    cQNString name("English");
    cIQNFramework* framework = QNFramework();
    if (cIQNLocale* locale = framework ? framework->GetLocale() : nullptr) {
        locale->GetEnglishLanguageName(name, 0);
    }
    return name;
}

} // namespace

std::string KeyText(u32 type, u32 group, u32 instance) {
    // The text takes 30 characters and a terminating zero: three numbers of eight digits, two
    // separators of two characters and the two braces.
    char text[48];
    std::snprintf(text, sizeof text, "{%08X, %08X, %08X}", type, group, instance);
    return text;
}

namespace {

// Makes a segment of the class, lets the caller prepare it, opens it on the path taken
// literally and hands it to the resource manager; false when it cannot be made or opened.
template <class Prepare>
bool AddSegment(u32 group, u32 segmentClass, const cQNString& path, Prepare prepare) {
    cIQNPersistResourceManager* manager = GetEditorResourceManager();
    cIQNCOM* com = QNCOM();
    cIQNDBSegment* segment = nullptr;
    // The checks run from left to right, so CreateInstance is not reached without a manager and a
    // COM object. A success that yields no segment counts as a failure too.
    if (!manager || !com ||
        !com->CreateInstance(segmentClass, kIID_IQNDBSegment, reinterpret_cast<void**>(&segment)) ||
        !segment) {
        return false;
    }
    // The preparation has to come before Open, so that a directory segment already knows its
    // extension when it is opened.
    prepare(segment);
    // Open takes a pointer to a string that is not const, so it gets a copy and the caller's path
    // stays unchanged.
    cQNString name(path);
    if (!segment->Open(group, &name, true)) {
        segment->Release();
        return false;
    }
    segment->OpenStore(true, false);
    manager->AddSegment(segment);
    // Gives up the reference from CreateInstance, as the failure path does; the segment must not
    // be used here afterwards.
    segment->Release();
    return true;
}

} // namespace

bool AddDirectorySegment(u32 group, u32 type, const cQNString& folder, const char* extension) {
    // The lambda captures by reference, which holds because AddSegment runs it before returning
    // and does not store it.
    return AddSegment(group, kCLSID_QNDBSegmentDirectory, folder, [&](cIQNDBSegment* segment) {
        cIQNDBSegmentDirectory* directory = nullptr;
        if (segment->QueryInterface(kIID_IQNDBSegmentDirectory,
                                    reinterpret_cast<void**>(&directory)) &&
            directory) {
            cQNString ext(extension);
            // Ties the resource type to the file extension, for example the image type to "bmp"
            // for the art folders.
            directory->GetExtensionTable()->AddType(type, &ext);
            directory->Release();
        }
    });
}

bool AddIndexedFileSegment(u32 group, u32 segmentClass, const cQNString& path) {
    // An indexed file needs no preparation, so the callback is empty.
    return AddSegment(group, segmentClass, path, [](cIQNDBSegment*) {});
}

// The result reflects the hotkey folder alone; failures of the other steps do not change it.
bool cEditorApp::RegisterResourceFolders() {
    // 1. Each factory only when the one before it could be made.
    if (m_resourceManager && m_resourceManager->RegisterFactory(0x22B9DA43, kEditorImageType) &&
        m_resourceManager->RegisterFactory(0x00436EB4, kEditorStringType)) {
        m_resourceManager->RegisterFactory(kCLSID_QNHotkeyFactory, kEditorHotkeyType);
    }
    // 2. Without the library the toolkit's own boxes stand in.
    cIQNCOM* com = QNCOM();
    cIQNCommandProvider* provider = nullptr;
    if (com &&
        com->CreateInstance(kCLSID_VeldGameCommandProvider, kIID_IQNCommandProvider,
                            reinterpret_cast<void**>(&provider)) &&
        provider) {
        // The provider is released below whether or not there was a chain to add it to.
        if (cIQNCommandProvider* chain = GetCommandProvider()) {
            chain->Add(provider);
        }
        provider->Release();
    }
    // 3 and 4: the art folders and the string table; a missing one leaves its group empty.
    for (const sArtFolder& art : kArtFolders) {
        char folder[96];
        // The group is passed for each row; a folder without a format simply ignores the extra
        // argument.
        std::snprintf(folder, sizeof folder, art.folder, art.group);
        AddDirectorySegment(art.group, kEditorImageType, cQNString(m_dataFolder.Text() + folder),
                            "bmp");
    }
    const cQNString language = LanguageName();
    RegisterStringTable(language);
    // 5 to 7.
    const bool hotkeys = AddDirectorySegment(
        kEditorHotkeyGroup, kEditorHotkeyType,
        cQNString(m_dataFolder.Text() + "Res\\Hotkeys\\" + language.Text() + "\\"), "key");
    // Has to follow the string table, since the captions are read from its group and a missing one
    // is reported only after m_stringTableFound has been set.
    RegisterWindowResources();
    return hotkeys;
}

// A table that is not there opens as an empty segment, and one that is no segment file
// does not open; either way every text of the editor is empty, so it is reported here.
void cEditorApp::RegisterStringTable(const cQNString& language) {
    cQNString path(m_dataFolder.Text() + "Res\\Text\\" + language.Text() + "\\" +
                   "VOXStringsMain.IXF");
    const bool opened =
        AddIndexedFileSegment(kEditorStringGroup, kCLSID_QNDBSegmentIndexedFile, path);
    const bool exists = QNFileExists(&path);
    // Gates the reports of single strings. It has to be set before the first lookup that should
    // report.
    m_stringTableFound = exists && opened;
    // Existence is tested first, because a path with no file can still open, as an empty segment;
    // the result of Open alone would miss that case.
    if (!exists) {
        ReportMissing("string table", path.Text());
    } else if (!opened) {
        ReportMissing("string table", path.Text() + ", which is not a string table");
    }
}

cQNString cEditorApp::GetString(u32 instance) {
    const cQNLocalizedString text(instance, kEditorStringGroup);
    if (!text.IsValid()) {
        ReportMissingString(instance);
    }
    return text.GetText();
}

void cEditorApp::ReportMissingString(u32 instance) {
    // Without a usable table each lookup would fail, so the one report about the table replaces a
    // report for each string.
    if (m_stringTableFound) {
        ReportMissing("string", KeyText(kEditorStringType, kEditorStringGroup, instance));
    }
}

bool cEditorApp::RegisterWindowResources() {
    // 1.
    cIQNFramework* framework = QNFramework();
    cIQNFontManager* fonts = framework ? framework->GetFontManager() : nullptr;
    cQNWinResourceManager* resources = framework ? framework->GetWinResourceManager() : nullptr;
    cIQNDisplay* display = framework ? framework->GetDisplay() : nullptr;
    // Init has to succeed before colours, fonts, images or strings are stored. On failure the
    // captions and cursors are skipped as well.
    if (!resources || !resources->Init()) {
        return false;
    }
    // 2 and 3.
    for (const sColor& colour : kColors) {
        // The id is registered even without a display, with the value 0, and later reads of the
        // colour then get that 0.
        resources->SetColor(colour.id,
                            display ? display->MakeColor(colour.r, colour.g, colour.b) : 0);
    }
    // Read back after the loop, so it is the display's own value for 49, 54, 124 and can go
    // straight to the fonts.
    const u32 fontColour = resources->GetColor(0x430743B8);
    // 4. Fonts 1 to 6 take the font colour; font 7 keeps its own.
    cIQNLocale* locale = framework ? framework->GetLocale() : nullptr;
    const u32 current = locale ? locale->GetLanguage() : kQNLanguageEnglish;
    const std::string folder = m_dataFolder.Text() + "Res\\Text\\" + LanguageName().Text() + "\\";
    for (size_t row = 0; row < std::size(kFonts); ++row) {
        const char* codePage = CodePageFont(current, kFonts[row]);
        cQNString path(folder + (codePage ? codePage : kFonts[row].file));
        // Both a missing font manager and a file that does not load give null; the row is reported
        // and its ids stay unset.
        cIQNFont* font = fonts ? fonts->GetFontByFile(&path) : nullptr;
        if (!font) {
            ReportMissing("font", path.Text());
            continue;
        }
        // Depends on the order of kFonts: rows 0 to 5 are recoloured, and the last one,
        // title12.fbf, is not. A row inserted before it would shift this limit.
        if (row < 6) {
            font->SetColor(fontColour);
        }
        for (u32 i = 0; i < kFonts[row].idCount; ++i) {
            resources->SetFont(kFonts[row].ids[i], font);
        }
        // The first row serves three ids, one more than ids can hold, so 14 is added here.
        if (row == 0) {
            resources->SetFont(14, font);
        }
        // Balances GetFontByFile once all ids of the row are set; the pointer is not used after
        // this.
        fonts->ReleaseFont(font);
    }
    // 5.
    for (const sImageRow& row : kImages) {
        cQNImageRef image(row.instance, kEditorSysGroup, 0, sQNPixelFormat(4));
        if (!image.IsValid()) {
            ReportMissing("image", KeyText(kEditorImageType, kEditorSysGroup, row.instance));
            continue;
        }
        auto* buffer = static_cast<cQNBuffer*>(image.GetImage());
        // Both kinds of key are the magenta 255, 0, 255 when a display is present: key 1 asks the
        // display directly, key 2 takes the colour stored under id 0. An image with key 0 gets no
        // colour key.
        if (row.key == 1 && display) {
            buffer->SetColorKey(display->MakeColor(255, 0, 255));
        } else if (row.key == 2) {
            buffer->SetColorKey(resources->GetColor(0));
        }
        resources->SetImage(row.id, buffer);
    }
    // 6.
    LoadStartupCursor(0, "arrow.cur");
    LoadStartupCursor(2, "text edit cursor.cur");
    LoadStartupCursor(15, "help arrow cursor.cur");
    LoadStartupCursor(16, "hand cursor.cur");
    // The same file is loaded for 16 and 17, so both ids show the same hand.
    LoadStartupCursor(17, "hand cursor.cur");
    // 7.
    for (const sCaption& caption : kCaptions) {
        // No string has the instance 0xFFFFFFFF: its captions stay unset by design.
        cQNLocalizedString text(caption.string, kEditorStringGroup);
        if (!text.IsValid()) {
            if (caption.string != 0xFFFFFFFF) {
                ReportMissingString(caption.string);
            }
            continue;
        }
        auto* copy = new cQNString(text.GetText());
        // This reference keeps the copy alive during SetString and is dropped right after it, so
        // the manager needs a reference of its own to keep the text.
        copy->AddRef();
        resources->SetString(caption.id, copy);
        copy->Release();
    }
    return true;
}

// The browser's screen: its frame window, the panel built into it, and its events.
#include "BuildingBrowser.h"

#include "EditorApp.h"
#include "EditorControls.h"
#include "FileListWin.h"
#include "FormPanel.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/host/QNRunFramework.h"
#include "framework/resources/QNImageRef.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinPanel.h"
#include "framework/windows/QNWinResourceManager.h"

#include <memory>
#include <new>

namespace {

// The screen size of the first build, kept for every later one.
i32 g_screenWidth = 0;
i32 g_screenHeight = 0;

// A picture of the browser's group (null when missing), keyed magenta.
struct sImage {
    // The colour key is set on the buffer itself, so what is drawn from it later leaves out the
    // magenta pixels. A missing picture is skipped here and shows up as a null Get().
    explicit sImage(u32 instance)
        : ref(std::make_unique<cQNImageRef>(instance, kBrowserImageGroup, 0, sQNPixelFormat(4))) {
        if (cQNBuffer* buffer = Get()) {
            buffer->SetColorKey(buffer->RGBToPixel(255, 0, 255));
        }
    }
    cQNBuffer* Get() const { return static_cast<cQNBuffer*>(ref->GetImage()); }
    // A missing picture measures 0, so the layout sums that use Width and Height still work
    // without a check.
    i32 Width() const { return Get() ? static_cast<i32>(Get()->GetWidth()) : 0; }
    i32 Height() const { return Get() ? static_cast<i32>(Get()->GetHeight()) : 0; }
    std::unique_ptr<cQNImageRef> ref;
};

// The reference that MakeEditorPanel returns is given up at once, so callers have nothing to keep
// or release. A band that cannot be made is left out silently.
void AddBand(cQNWin* window, const sQNRect& rect, u32 fill, u32 border, u8 flags) {
    if (cIQNWinPanel* panel = MakeEditorPanel(window, rect, fill, border, flags)) {
        panel->SetAnchor(0);
        panel->Release();
    }
}

// Raising must come before the flag is cleared, because QNWIN_REORDERABLE is what lets a window
// change its depth. BuildPanel has to switch it on again for the strip before sending that to the
// back.
void Place(cQNWin* window, i32 x, i32 y, bool front) {
    window->MoveTo(x, y);
    if (front) {
        window->BringToFront();
    }
    window->SetFlags(QNWIN_REORDERABLE, false);
}

} // namespace

// A width of 0 is the mark for "not measured yet", so the next BuildPanel takes the size of its
// window again.
void cBuildingBrowser::ForgetScreenSizeForTesting() {
    g_screenWidth = 0;
    g_screenHeight = 0;
}

// The frame is made on the first call and handed out again on later ones. The window is borrowed:
// the caller gets no reference. On the first call the result tells whether this object was
// attached as the frame's handler, so out can be set although the result is false.
bool cBuildingBrowser::GetWindow(cQNWin** out) {
    if (m_frame) {
        *out = m_frame->GetWindow();
        return true;
    }
    bool attached = false;
    m_frame = MakeEditorFrame(this, {UIFRAME_NOCAPTION, UIFRAME_BUTTONA, UIFRAME_NOBORDER},
                              {UIFRAME_MOVABLE, UIFRAME_LEFTBAR}, &attached);
    if (!m_frame) {
        *out = nullptr;
        return false;
    }
    *out = m_frame->GetWindow();
    return attached;
}

bool cBuildingBrowser::CreateWindow(cQNWin** out) {
    // GetWindow can fail and still have filled out, so it is cleared here: a false result comes
    // with a null window.
    if (!GetWindow(out) || !*out) {
        *out = nullptr;
        return false;
    }
    return true;
}

void cBuildingBrowser::Post(u32 id) {
    if (cQNMessageServer* server = EditorMessageServer()) {
        const sQNMessage message{id, 0, 0, 0};
        server->Post(&message);
    }
}

// One handler serves two frames, the browser itself and the file area made by BuildFileArea, and
// the window's ID tells them apart. For notifications, a is the kind and b the ID of the control.
bool cBuildingBrowser::OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) {
    switch (type) {
    case kUIEventCreate:
        return BuildPanel(window);
    case kUIEventDestroy:
        StopTimer();
        // An expiry already on its way must find nothing held.
        m_forwardHeld = false;
        m_backHeld = false;
        // When only the file area goes, the browser's controls are still in use and must stay. For
        // the browser's own window the references are released before the frame that carries the
        // controls is retired.
        if (!window || window->GetID() != kBrowserFileAreaID) {
            ReleasePanel();
            RetireFrame(m_frame);
        }
        return true;
    // Keys are reported as handled and nothing more is done with them.
    case kQNEventKeyDown:
    case kQNEventKeyUp:
        return true;
    case kQNEventNotify:
        if (a == 1) {
            return OnClick(b);
        }
        if (a == 0x13) {
            return OnHeld(b);
        }
        // The choice is acted on, yet the result stays false, as it does for notifications that
        // nothing here uses.
        if (a == kFileListRowActivated || a == kFileListSelectionChanged) {
            OnFileListChoice();
        }
        return false;
    default:
        return false;
    }
}

// Most commands that concern whole files are only posted as messages for others to carry out.
// Saving to a known path, assigning, reverting, paging and zone switching are done here directly.
bool cBuildingBrowser::OnClick(QNWord word) {
    const u32 id = static_cast<u32>(word);
    switch (id) {
    case kBrowserExportButton:
        Post(0x63CC699A);
        return true;
    case kBrowserHeaderButton:
        return true;
    case kBrowserSaveButton: {
        cQNString path;
        // The save goes straight to the current set's path. Without a path, or when writing fails,
        // the same message as for kBrowserSaveAsButton is posted, so the user still gets a way to
        // store the set.
        if (!GetSetPath(path) || !SaveSelection(path)) {
            Post(0x63CC6997);
        }
        return true;
    }
    case kBrowserSaveAsButton:
        Post(0x63CC6997);
        return true;
    case kBrowserOpenButton:
        Post(0x63CC6996);
        return true;
    case kBrowserNewButton:
        Post(0x63CC6995);
        return true;
    case kBrowserQuitButton:
        Post(0x63CC698E);
        return true;
    case kBrowserAssignButton:
        AssignPreview();
        return true;
    case kBrowserRevertButton:
        RevertSlot();
        return true;
    case kBrowserForwardButton:
    case kBrowserBackButton:
        return OnScrollClick(id);
    default:
        // Tab IDs are consecutive from kBrowserZoneTabR, in the order in which BuildPanel makes
        // them: kBrowserZoneTabR + 2 is the tab of zone 2.
        if (id >= kBrowserZoneTabR && id < kBrowserZoneTabR + 4) {
            SelectZone(m_frame ? m_frame->GetWindow() : nullptr, id);
            return true;
        }
        return false;
    }
}

// On success the caller holds a reference to the button and must release it or keep it in a member
// that ReleasePanel drops. On failure out is null. A null parent leaves the button loose, which
// BuildButtonColumn uses for buttons that go into a container.
bool cBuildingBrowser::CreateControl(cQNWin* parent, cIQNWinBtn** out, u32 id, i32 x, i32 y,
                                     const cQNString& caption, cQNBuffer* image, u32 kind,
                                     u32 tooltip) {
    *out = nullptr;
    if (image) {
        image->SetColorKey(image->RGBToPixel(255, 0, 255));
    }
    cIQNWinBtn* button = MakeKindButton(id, caption, image, kind, tooltip);
    if (!button) {
        return false;
    }
    cQNWin* window = button->GetWindow();
    if (parent) {
        parent->AddChild(window);
    }
    window->MoveTo(x, y);
    *out = button;
    return true;
}

// Returns a label the caller owns and has not yet placed in any window, or null when it cannot be
// created.
cIQNWinLabel* cBuildingBrowser::CreateCaption(const cQNString& text) {
    cIQNCOM* com = QNCOM();
    void* made = nullptr;
    if (!com || !com->CreateInstance(kCLSID_QNWinLabel, kIID_IQNWinLabel, &made) || !made) {
        return nullptr;
    }
    auto* label = static_cast<cIQNWinLabel*>(made);
    label->SetFlag(2, false);
    label->SetFlag(4, false);
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    label->SetFont(resources ? resources->GetFont(15) : nullptr);
    cQNString caption = text;
    label->SetCaption(caption);
    // Fitting comes after the font and the text, since both decide the size. Callers read the
    // width or height right away to place the next label.
    label->FitToText();
    label->GetWindow()->SetOwnBuffer(true);
    return label;
}

// Builds a form of two containers and hangs it on the browser window. What cannot be allocated is
// left out, and the rest of the column is still built.
void cBuildingBrowser::BuildButtonColumn(cQNWin* window) {
    // The export button heads the first container; the second holds the set buttons
    // between two spacers.
    struct sColumnButton {
        u32 id;
        u32 image;
        u32 tooltip;
    };
    static const sColumnButton kItems[] = {
        {kBrowserSpacerTop, 22, 0},        {kBrowserSaveButton, 16, 0x142},
        {kBrowserSaveAsButton, 17, 0x143}, {kBrowserOpenButton, 18, 0x144},
        {kBrowserNewButton, 19, 0x145},    {kBrowserQuitButton, 20, 0x146},
        {kBrowserSpacerBottom, 23, 0},
    };
    auto* form = new (std::nothrow) cFormPanel();
    if (!form) {
        return;
    }
    form->AddRef();
    // The button is handed to the container as its header, and the local reference is then
    // dropped, as is done for the items below.
    auto header = [&](cItemContainer* container, u32 id, u32 image, u32 kind, u32 tooltip) {
        sImage picture(image);
        cIQNWinBtn* button = nullptr;
        if (CreateControl(nullptr, &button, id, 0, 0, cQNString(), picture.Get(), kind, tooltip)) {
            container->SetHeader(button);
            button->Release();
        }
    };
    for (int c = 0; c < 2; ++c) {
        auto* container = new (std::nothrow) cItemContainer();
        if (!container) {
            continue;
        }
        container->AddRef();
        if (c == 0) {
            header(container, kBrowserExportButton, 11, 2, 0x140);
        } else {
            header(container, kBrowserHeaderButton, 10, 1, 0x12D);
            for (const sColumnButton& item : kItems) {
                sImage picture(item.image);
                cIQNWinBtn* button = nullptr;
                if (CreateControl(nullptr, &button, item.id, 0, 0, cQNString(), picture.Get(), 2,
                                  item.tooltip)) {
                    container->AddItem(button);
                    button->Release();
                }
            }
        }
        form->AddContainer(container);
        container->Release();
    }
    cQNWin* panel = form->GetWindow();
    window->AddChild(panel);
    // Clicks in the column are sent to the browser window, and so arrive in OnEvent and OnClick.
    panel->SetNotifyTarget(window);
    cIFormPanel* face = form;
    // The width is read only now, with both containers in place. The right edge ends 76 pixels
    // short of the screen's: with a screen of 1024 and a form 100 wide, x is 1024 - 76 - 100 =
    // 848.
    panel->MoveTo(g_screenWidth - 76 - face->GetWidth(), 12);
    form->Release();
}

// Builds the whole panel from the top down: border, button column, captions, zone tabs, the row of
// slots, and last the file area, which is placed relative to the current slot. The result is false
// when the frame picture is missing or not one slot fits; what was added by then stays in the
// window.
bool cBuildingBrowser::BuildPanel(cQNWin* window) {
    if (!m_frame || !window) {
        return false;
    }
    // The create event also arrives for the file area, which needs no panel of its own, and a
    // window that already carries kBrowserBuiltID must not be filled twice.
    if (window->GetID() == kBrowserFileAreaID || window->GetID() == kBrowserBuiltID) {
        return true;
    }
    SetEditorStartupState(kEditorStateBrowserBuilt);
    if (g_screenWidth == 0) {
        g_screenWidth = window->GetWidth();
        g_screenHeight = window->GetHeight();
    }
    const i32 W0 = g_screenWidth;
    const i32 H0 = g_screenHeight;
    window->SetID(kBrowserBuiltID);
    m_modified = false;
    {
        sImage background(1);
        m_frame->SetBackground(kUIBackgroundTile, background.Get());
    }
    // Decoration and the border.
    {
        sImage decoration(25);
        if (decoration.Get()) {
            if (cQNWinResourceManager* resources = QNGetWinResourceManager()) {
                if (cIQNWinBitmap* bitmap = resources->CreateBitmap(0, decoration.Get(), true)) {
                    Place(bitmap->GetWindow(), W0 - decoration.Width() - 106, 8, false);
                    window->AddChild(bitmap->GetWindow());
                    bitmap->Release();
                }
            }
        }
        // The border follows the window as it is now, while the rest of the layout uses the size
        // kept from the first build.
        const i32 W = window->GetWidth();
        const i32 H = window->GetHeight();
        const u32 a = window->MakeColor(111, 112, 160);
        const u32 b = window->MakeColor(48, 55, 127);
        // The edges are two pixels thick, given as left, top, right, bottom. The top one stops 104
        // pixels short of the right side. The left one swaps the two colours.
        AddBand(window, {0, 0, W - 104, 2}, a, b, 12);
        AddBand(window, {0, 0, 2, H}, b, a, 3);
        AddBand(window, {0, H - 2, W, H}, a, b, 12);
        AddBand(window, {W - 2, 0, W, H}, a, b, 12);
    }
    BuildButtonColumn(window);
    sImage frame(2);
    if (!frame.Get()) {
        return false;
    }
    const i32 fw = frame.Width();
    const i32 fh = frame.Height();
    // Everything in the lower part hangs on the height of the frame picture. With H0 = 768 and fh
    // = 160, Y1 is 609 and y0 is 631, so the slots span 631 to 743 and lie inside the strip, which
    // runs from 626 to 750.
    const i32 y0 = H0 - fh + 23;
    const i32 Y1 = H0 - fh + 1;
    const u32 light = window->MakeColor(151, 175, 129);
    const u32 dark = window->MakeColor(26, 29, 22);
    AddBand(window, {W0 - 101, 0, W0 - 88, Y1 + 1}, light, dark, 0);
    AddBand(window, {4, Y1, W0 - 4, Y1 + 17}, light, dark, 8);
    if (cIQNWinLabel* caption = CreateCaption(EditorText(0x1CE))) {
        window->AddChild(caption->GetWindow());
        caption->GetWindow()->MoveTo(8, Y1 - 3);
        // The caption starts at 8, so the set's name follows it with two pixels between them: a
        // caption 60 wide ends at 68 and the name starts at 70.
        const i32 x = caption->GetWindow()->GetWidth() + 10;
        caption->Release();
        Drop(m_setNameCaption);
        m_setNameCaption = CreateCaption(m_setName);
        if (m_setNameCaption) {
            window->AddChild(m_setNameCaption->GetWindow());
            m_setNameCaption->GetWindow()->MoveTo(x, Y1 - 3);
        }
    }
    // This reference is held until the slots exist, because the strip is sent behind them at the
    // end. A return before that point has to release it.
    cIQNWinPanel* strip = MakeEditorPanel(window, {4, Y1 + 17, W0 - 4, Y1 + 141},
                                          window->MakeColor(72, 82, 63), dark, 2);
    AddBand(window, {4, Y1 + 141, W0 - 4, Y1 + 155}, light, dark, 0);
    // Zone tabs, stacked upwards from Y1: O lowest, R at the top.
    static const u32 kTabImages[4] = {5, 4, 3, 6};
    i32 y = Y1;
    // A tab's height is known only once it is made, so it is created at y, then y is raised by
    // that height and the tab moved there. With Y1 = 609 and tabs 40 high they land at 569, 529,
    // 489 and 449.
    for (i32 zone = 3; zone >= 0; --zone) {
        sImage image(kTabImages[zone]);
        cIQNWinBtn* tab = nullptr;
        if (CreateControl(window, &tab, kBrowserZoneTabR + zone, W0 - 101, y, cQNString(),
                          image.Get(), 0, 0x154 + zone)) {
            y -= tab->GetWindow()->GetHeight();
            tab->GetWindow()->MoveTo(W0 - 101, y);
            tab->SetChecked(m_zoneShown[zone]);
            tab->GetWindow()->SetNotifyTarget(window);
            Drop(m_zoneTabs[zone]);
            m_zoneTabs[zone] = tab;
        }
    }
    // Page geometry.
    i32 n = W0 / 112;
    while (n > 0 && fw + n * 120 - 96 > W0) {
        --n;
    }
    if (n == 0) {
        if (strip) {
            strip->Release();
        }
        return false;
    }
    // The loop above leaves enough room that this cannot go negative. With the same numbers and n
    // = 7, gap is 128 / 8 = 16, pitch is 128 and x starts at 24.
    const i32 gap = (W0 - n * 112 - fw + 88) / (n + 1);
    const i32 pitch = gap + 112;
    i32 x = (gap - (n - 1) * pitch + W0 - fw - 24) / 2;
    // The current slot is n / 2 rounded up, counted from 0: position 4 for 7 slots and also for 8.
    const i32 c = n / 2 + n % 2;
    m_slotCount = n;
    m_currentPosition = c;
    i32 currentX = x;
    sImage back(7);
    sImage forward(8);
    sImage revert(21);
    sImage compare(24);
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    const u32 bevel = window->MakeColor(143, 150, 138);
    // The entries start out empty and are filled by index below. A control that cannot be made
    // stays null there.
    m_page.assign(static_cast<size_t>(n), sPageControl{});
    for (i32 k = 0; k < n; ++k) {
        // The current slot needs extra room for its frame and the back button. With gap 16, x
        // comes in as 536, the button sits at 528 and the slot itself at 566, which is the
        // currentX that the file area is lined up with.
        if (k == c) {
            x -= gap / 2;
            if (resources) {
                if (cIQNWinBitmap* bitmap =
                        resources->CreateBitmap(kBrowserFrameBitmap, frame.Get(), true)) {
                    window->AddChild(bitmap->GetWindow());
                    Place(bitmap->GetWindow(), x + 12, y0 - 25, true);
                    bitmap->Release();
                }
            }
            Drop(m_back);
            if (CreateControl(window, &m_back, kBrowserBackButton, x, 0, cQNString(), back.Get(), 2,
                              0)) {
                m_back->GetWindow()->SetNotifyTarget(window);
                // Centres the button on the 112 pixel slot once its height is known: a button 40
                // high starts 36 below y0.
                Place(m_back->GetWindow(), x, y0 + (112 - m_back->GetWindow()->GetHeight()) / 2,
                      true);
            }
            x += 38;
            currentX = x;
            Drop(m_currentSizeCaption);
            if ((m_currentSizeCaption = CreateCaption(cQNString()))) {
                window->AddChild(m_currentSizeCaption->GetWindow());
                m_currentSizeCaption->GetWindow()->MoveTo(x - 6, y0 - 26);
            }
            if (cIQNWinLabel* caption = CreateCaption(EditorText(0x1CF))) {
                caption->GetWindow()->SetID(0x640B7DFF);
                window->AddChild(caption->GetWindow());
                caption->GetWindow()->MoveTo(x - 13, y0 + 120);
                caption->Release();
            }
            Drop(m_currentNameCaption);
            if ((m_currentNameCaption = CreateCaption(cQNString()))) {
                cQNWin* label = m_currentNameCaption->GetWindow();
                window->AddChild(label);
                label->MoveTo(x - 13, y0 + 116 + label->GetHeight());
            }
        }
        // The slot right of the current one makes room for the forward and revert buttons.
        // Continuing the example, x comes in as 694, the forward button goes to 684, and the slot
        // moves to 722.
        if (k == c + 1) {
            Drop(m_forward);
            if (CreateControl(window, &m_forward, kBrowserForwardButton, 0, 0, cQNString(),
                              forward.Get(), 2, 0)) {
                m_forward->GetWindow()->SetNotifyTarget(window);
                Place(m_forward->GetWindow(), x - gap + 6,
                      y0 + (112 - m_forward->GetWindow()->GetHeight()) / 2, true);
            }
            x = x - gap + 44;
            Drop(m_revert);
            if (CreateControl(window, &m_revert, kBrowserRevertButton, 0, 0, cQNString(),
                              revert.Get(), 2, 0x16A)) {
                m_revert->GetWindow()->SetNotifyTarget(window);
                Place(m_revert->GetWindow(), x - 31, y0 + 120, true);
                // Revert starts out disabled, since no slot has been shown yet.
                m_revert->GetWindow()->SetFlags(QNWIN_ENABLED, false);
            }
        }
        AddBand(window, {x - 1, y0 - 1, x + 113, y0 + 113}, bevel, window->MakeColor(36, 41, 31),
                3);
        AddBand(window, {x, y0, x + 113, y0 + 113}, bevel, window->MakeColor(164, 159, 169), 12);
        sPageControl& control = m_page[k];
        if (resources) {
            // The bitmap starts without a picture, and its ID carries the slot's position k, as
            // does the ID of the compare button below.
            control.picture = resources->CreateBitmap(kBrowserSlotPicture + k, nullptr, false);
            if (control.picture) {
                cQNWin* picture = control.picture->GetWindow();
                picture->SetRect(x, y0, x + 112, y0 + 112);
                picture->SetFlags(QNWIN_REORDERABLE, false);
                window->AddChild(picture);
            }
        }
        if (CreateControl(window, &control.compare, kBrowserCompareButton + k, 0, 0, cQNString(),
                          compare.Get(), 2, 0x169)) {
            cQNWin* button = control.compare->GetWindow();
            button->SetNotifyTarget(window);
            // A quarter of the picture's width counts as the button's width, which puts it flush
            // with the slot's right edge: a picture 96 wide gives 24, so x + 88. It stays hidden
            // for now.
            Place(button, x + 112 - compare.Width() / 4, y0, false);
            button->Hide();
        }
        x += pitch;
    }
    if (strip) {
        // The strip was added before the slots and has to lie behind them. Its flag is switched on
        // just for this move.
        strip->GetWindow()->SetFlags(QNWIN_REORDERABLE, true);
        strip->GetWindow()->SendToBack();
        strip->GetWindow()->SetFlags(QNWIN_REORDERABLE, false);
        strip->Release();
    }
    // The result is not looked at: the page of slots is complete without the file area, and the
    // panel still counts as built.
    BuildFileArea(window, currentX, y0);
    if (m_currentSizeCaption) {
        m_currentSizeCaption->GetWindow()->BringToFront();
    }
    m_currentIndex = 0;
    // This has to come last, when the slot count, the current position and the controls are all in
    // place.
    RefreshPage(-1);
    return true;
}

// Makes a second frame above the current slot, with the file list on its left and the preview on
// its right. False means that the area could not be made or added; it is then released again.
bool cBuildingBrowser::BuildFileArea(cQNWin* window, i32 currentX, i32 y0) {
    sImage opening(9);
    sImage background(12);
    sImage assign(13);
    bool attached = false;
    cIUIFrameWin* area =
        MakeEditorFrame(this, {UIFRAME_NOCAPTION, UIFRAME_NOBORDER},
                        {UIFRAME_MOVABLE, UIFRAME_BUTTONA, UIFRAME_LEFTBAR}, &attached);
    if (!area) {
        return false;
    }
    cQNWin* areaWindow = area->GetWindow();
    // The ID is set before the area joins the browser window, because BuildPanel and OnEvent
    // recognise this frame by it alone.
    areaWindow->SetID(kBrowserFileAreaID);
    area->SetBackground(kUIBackgroundNineCell, background.Get());
    const i32 width = opening.Width() + 344;
    const i32 height = opening.Height() + 59;
    // This puts the centre of the opening picture, which sits at 316 inside the area, over the
    // centre of the current slot. With a picture 240 wide and currentX = 566, width is 584 and
    // left is 186; 186 + 316 + 120 = 622, the same as 566 + 56. The area ends 50 pixels above y0.
    const i32 left = currentX + 56 + opening.Width() / 2 - width + 28;
    const i32 top = y0 - height - 50;
    areaWindow->SetRect(left, top, left + width, top + height);
    if (!attached || !window->AddChild(areaWindow)) {
        // The handler is detached first, so that the frame no longer reports to this object while
        // it goes away.
        area->AttachHandler(nullptr);
        area->Release();
        return false;
    }
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    if (resources) {
        if (cIQNWinBitmap* bitmap =
                resources->CreateBitmap(kBrowserFileAreaPicture, opening.Get(), true)) {
            areaWindow->AddChild(bitmap->GetWindow());
            bitmap->GetWindow()->MoveTo(316, 40);
            bitmap->Release();
        }
    }
    if (cIQNWinLabel* caption = CreateCaption(EditorText(0x1CF))) {
        caption->GetWindow()->SetID(0x640B7DFE);
        areaWindow->AddChild(caption->GetWindow());
        caption->GetWindow()->MoveTo(321, 42);
        const i32 below = 38 + caption->GetWindow()->GetHeight();
        caption->Release();
        Drop(m_previewNameCaption);
        if ((m_previewNameCaption = CreateCaption(m_preview.name))) {
            m_previewNameCaption->GetWindow()->SetID(kBrowserPreviewName);
            areaWindow->AddChild(m_previewNameCaption->GetWindow());
            m_previewNameCaption->GetWindow()->MoveTo(321, below);
        }
    }
    m_previewPicture = nullptr;
    if (resources) {
        if (cIQNWinBitmap* preview =
                resources->CreateBitmap(kBrowserPreviewPicture, m_preview.thumbnail, false)) {
            preview->GetWindow()->SetRect(333, 80, 333 + 199, 80 + 199);
            if (areaWindow->AddChild(preview->GetWindow())) {
                // This pointer is borrowed: the reference is released just below, and the area's
                // window keeps the bitmap. It is therefore stored only when the bitmap was added,
                // and ReleasePanel sets it to null without releasing it.
                m_previewPicture = preview;
            }
            preview->Release();
        }
    }
    Drop(m_previewSizeCaption);
    if ((m_previewSizeCaption = CreateCaption(cQNString()))) {
        m_previewSizeCaption->GetWindow()->SetID(kBrowserPreviewSize);
        areaWindow->AddChild(m_previewSizeCaption->GetWindow());
        m_previewSizeCaption->GetWindow()->MoveTo(316 + opening.Width() / 4, 279);
    }
    // CreateFileList looks the area up by ID among the window's children, so this call works only
    // after the area was added.
    CreateFileList(window, DataPath("Buildings\\"));
    Drop(m_assign);
    // The button is a child of the browser window and not of the area, so its position includes
    // left. It is centred below the opening picture, again taking a quarter of its own picture as
    // its width, and ends one pixel above the slots.
    if (CreateControl(window, &m_assign, kBrowserAssignButton, 0, 0, cQNString(), assign.Get(), 2,
                      0x168)) {
        m_assign->GetWindow()->SetNotifyTarget(window);
        Place(m_assign->GetWindow(), left + 316 + (opening.Width() - assign.Width() / 4) / 2,
              y0 - assign.Height() - 1, false);
    }
    area->Release();
    return true;
}

// Puts a new list for the given folder in place of the present one. Without a file area nothing
// happens, and an existing list stays.
void cBuildingBrowser::CreateFileList(cQNWin* window, const cQNString& folder) {
    cQNWin* area = window ? window->GetChildByID(kBrowserFileAreaID) : nullptr;
    if (!area) {
        return;
    }
    if (m_fileList) {
        // The old window is destroyed while m_fileList still holds its reference, which is dropped
        // only afterwards. Without a window manager the window is just taken out of the area.
        cQNWin* previous = m_fileList->GetWindow();
        if (cQNWinManager* manager = QNGetWinManager()) {
            manager->DestroyWindow(previous);
        } else {
            area->RemoveChild(previous);
        }
        Drop(m_fileList);
    }
    auto* list = new cFileListWin();
    cIFileList* files = list->GetInterface();
    // This reference is the one kept in m_fileList; the next CreateFileList or ReleasePanel drops
    // it.
    files->AddRef();
    list->SetRect(20, 52, 294, area->GetHeight() - 19);
    // The list gets its extension, caption and start folder before it joins the area, so it is
    // fully set up by the time it becomes part of a window.
    cQNString extension("bld");
    files->SetExtension(&extension);
    cQNString caption = EditorText(0x1CC);
    files->SetFolderCaption(&caption);
    cQNString start = folder;
    files->SetStartFolder(&start);
    files->SetNameRowVisible(false);
    m_fileList = files;
    area->AddChild(list);
}

// Gives back the references held by members, after which the pointers are null and a later
// BuildPanel starts afresh. Controls that were never made are null here, which Drop has to accept.
void cBuildingBrowser::ReleasePanel() {
    for (sPageControl& control : m_page) {
        Drop(control.picture);
        Drop(control.compare);
    }
    m_page.clear();
    Drop(m_assign);
    Drop(m_revert);
    Drop(m_back);
    Drop(m_forward);
    for (cIQNWinBtn*& tab : m_zoneTabs) {
        Drop(tab);
    }
    m_previewPicture = nullptr;
    Drop(m_previewSizeCaption);
    Drop(m_previewNameCaption);
    Drop(m_currentSizeCaption);
    Drop(m_currentNameCaption);
    Drop(m_setNameCaption);
    Drop(m_fileList);
    Drop(m_preview.thumbnail);
}

/*
 * Runs a modal message box. Show fills a record from the style, hangs it on a frame window as user
 * data and waits in the manager's modal loop. Events come back to OnEvent, which finds the record
 * through the frame: creation builds the children and measures the text, a size-limits event turns
 * the measurements into a minimum size, and a client-rect event lays the children out. Keys and
 * buttons post an answer id, which ends the loop. Show owns the record, so the frame must let go
 * of it before it is deleted.
 */
#include "MsgBoxHandler.h"

#include "UICaptionBar.h"
#include "UIModule.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/resources/QNImageRef.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinPanel.h"
#include "framework/windows/QNWinResourceManager.h"

#include <algorithm>
#include <new>

namespace {

enum : u32 {
    kButtonFaceImage = 0xE2B66DB8,
    kIconStripImage = 0x42E55FD4,
    kColourTextPanel = 0x62E56A2B,
    kColourBarFill = 0x62E56A2C,
    kColourBarBorder = 0x62E56A2D,
    kButtonFont = 12,
    kTextFont = 14,
    // Asks the program where to centre the box: a target writes a rect into a and b.
    kMsgPlaceBox = 0x624A8240,
};

constexpr u32 kKeyEnter = 0x0D;
constexpr u32 kKeyEscape = 0x1B;
constexpr u32 kKeyF4 = 0x73;

// One button set: up to three button ids from left to right, zero for an unused slot, and the
// answers that Enter and Escape stand for.
struct sStyleRow {
    u32 buttons[3];
    u32 enter;
    u32 esc;
};

// Indexed by the low 16 bits of the style. Rows 3 and 4 show the same Yes and No buttons, but
// Escape answers No in row 3 and Cancel in row 4, so a caller can get an answer that has no
// button.
const sStyleRow kStyles[6] = {
    {{kMsgBoxOK, 0, 0}, kMsgBoxOK, kMsgBoxOK},
    {{kMsgBoxOK, kMsgBoxCancel, 0}, kMsgBoxOK, kMsgBoxCancel},
    {{kMsgBoxRetry, kMsgBoxCancel, 0}, kMsgBoxRetry, kMsgBoxCancel},
    {{kMsgBoxYes, kMsgBoxNo, 0}, kMsgBoxYes, kMsgBoxNo},
    {{kMsgBoxYes, kMsgBoxNo, 0}, kMsgBoxYes, kMsgBoxCancel},
    {{kMsgBoxAbort, kMsgBoxRetry, kMsgBoxIgnore}, kMsgBoxRetry, kMsgBoxIgnore},
};

// Returns null on any failure. On success the caller holds a reference and must release it. The
// cast is unchecked, so T has to be the interface that iid names.
template <class T> T* Create(u32 clsid, u32 iid) {
    cIQNCOM* com = QNCOM();
    void* made = nullptr;
    if (!com || !com->CreateInstance(clsid, iid, &made) || !made) {
        return nullptr;
    }
    return static_cast<T*>(made);
}

// A panel that cannot be made is skipped without an error, because Layout looks panels up by id
// and does without a missing one. A null border leaves the panel's border colour as it is.
void AddPanel(cQNWin* parent, u32 id, u8 style, u32 fill, const u32* border) {
    auto* panel = Create<cIQNWinPanel>(kCLSID_QNWinPanel, kIID_IQNWinPanel);
    if (!panel) {
        return;
    }
    panel->GetWindow()->SetID(id);
    panel->SetStyle(style);
    panel->SetColor(fill);
    if (border) {
        panel->SetBorderColor(*border);
    }
    parent->AddChild(panel->GetWindow());
    panel->Release();
}

// The frame comes back with a reference from QueryInterface, so every successful call needs a
// matching Release.
cIUIFrameWin* FrameOf(cQNWin* window) {
    void* part = nullptr;
    if (!window || !window->QueryInterface(kIID_IUIFrameWin, &part) || !part) {
        return nullptr;
    }
    return static_cast<cIUIFrameWin*>(part);
}

} // namespace

bool cMsgBoxHandler::QueryInterface(u32 iid, void** out) {
    if (!out ||
        (iid != kIID_IQNUnknown && iid != kIID_IQNWinHandler && iid != kIID_MsgBoxHandler)) {
        return false;
    }
    *out = static_cast<cIQNWinHandler*>(this);
    AddRef();
    return true;
}

u32 cMsgBoxHandler::AddRef() {
    return QNCountedAddRef(m_count);
}

u32 cMsgBoxHandler::Release() {
    // The count is copied to a local because the object may be gone by the time it is returned.
    const u32 count = QNCountedRelease(m_count);
    if (count == 0) {
        delete this;
    }
    return count;
}

// The low 16 bits choose the row and the icon bits are ignored here. Style 0x20004 gives set 4:
// Yes and No, Enter answers Yes, Escape answers Cancel. On false the record is left untouched.
bool cMsgBoxHandler::FillRecord(sMsgBoxRecord* record, u32 style) {
    const u32 set = style & 0xFFFF;
    if (set >= 6) {
        return false;
    }
    record->style = style;
    record->enterAnswer = kStyles[set].enter;
    record->escAnswer = kStyles[set].esc;
    std::copy(kStyles[set].buttons, kStyles[set].buttons + 3, record->buttons);
    return true;
}

// The strip's order is not the style's order: 0x40000 is the first cell, while 0x10000 to 0x30000
// are cells 1 to 3. Any other value of these four bits means no icon, and the box is then built
// without one.
i32 cMsgBoxHandler::IconCell(u32 style) {
    switch (style & 0xF0000) {
    case 0x10000:
        return 1;
    case 0x20000:
        return 2;
    case 0x30000:
        return 3;
    case 0x40000:
        return 0;
    default:
        return -1;
    }
}

// True means that an answer was produced, which includes the not-started answer for an unknown
// button set. The answer pointer may be null when the caller does not need the result.
bool cMsgBoxHandler::Show(u32* answer, const cQNString& text, const cQNString& caption, u32 style) {
    cQNWinManager* manager = QNGetWinManager();
    if (!manager) {
        return false;
    }
    auto* record = new (std::nothrow) sMsgBoxRecord();
    if (!record) {
        return false;
    }
    if (!FillRecord(record, style)) {
        // Nothing to show: an answer outside the buttons' ids sends the caller elsewhere.
        delete record;
        if (answer) {
            *answer = kQNModalNotStarted;
        }
        return true;
    }
    auto* frame = Create<cIUIFrameWin>(kCLSID_UIFrameWin, kIID_IUIFrameWin);
    if (!frame) {
        delete record;
        return false;
    }
    record->text = text;
    record->caption = caption;
    // The handler and the record must both be in place before the modal loop starts, because
    // OnEvent refuses to build a box whose frame carries no record.
    frame->AttachHandler(this);
    frame->SetUserData(reinterpret_cast<QNWord>(record));
    cQNWin* window = frame->GetWindow();
    const u32 result = manager->DoModal(window);
    if (answer) {
        *answer = result;
    }
    // The handler and the user data are taken off before the window shuts down, so that no late
    // event reaches this handler or finds the record, which is deleted last.
    frame->AttachHandler(nullptr);
    frame->SetUserData(0);
    window->Shutdown();
    frame->Release();
    delete record;
    return true;
}

// The pointer is borrowed from Show, which keeps the record alive while the box runs. The result
// is null when the window is not a frame or its user data has been cleared.
sMsgBoxRecord* cMsgBoxHandler::RecordOf(cQNWin* window) {
    cIUIFrameWin* frame = FrameOf(window);
    if (!frame) {
        return nullptr;
    }
    auto* record = reinterpret_cast<sMsgBoxRecord*>(frame->GetUserData());
    frame->Release();
    return record;
}

// Posts the answer together with the window it belongs to instead of closing anything here; Show
// cleans up once DoModal has returned.
void cMsgBoxHandler::End(cQNWin* window, u32 answer) {
    if (cQNWinManager* manager = QNGetWinManager()) {
        manager->PostWindowMessage(kQNEventModalResult, reinterpret_cast<QNWord>(window), answer);
    }
}

bool cMsgBoxHandler::OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) {
    sMsgBoxRecord* record = RecordOf(window);
    switch (type) {
    case kUIEventCreate:
        return record && Build(window, record);
    case kUIEventDestroy:
        return true;
    case kUIEventSizeLimits:
        // The minimum size depends on the measured text, so without a record the request is left
        // unhandled.
        return a && record && FillLimits(window, record, reinterpret_cast<sUIFrameLimits*>(a));
    case kUIEventClientRect:
        if (!a) {
            return false;
        }
        // A client rect without a record still counts as handled; there is just nothing to lay
        // out.
        if (record) {
            Layout(window, record, *reinterpret_cast<const sQNRect*>(a));
        }
        return true;
    case kQNEventKeyDown: {
        if (!record) {
            return false;
        }
        const u32 key = static_cast<u32>(a);
        const u32 modifiers = static_cast<u32>(b);
        if (key == kKeyEnter) {
            End(window, record->enterAnswer);
            return true;
        }
        // Alt+F4 gives the same answer as Escape. F4 without Alt stays unhandled.
        if (key == kKeyEscape || (key == kKeyF4 && (modifiers & kQNModAlt))) {
            End(window, record->escAnswer);
            return true;
        }
        return false;
    }
    case kQNEventNotify: {
        // Other notification codes are passed over; b carries the id of the child that sent this
        // one.
        if (!record || static_cast<u32>(a) != 1) {
            return false;
        }
        const u32 sender = static_cast<u32>(b);
        // The frame's own button counts as Escape, so with set 0 it answers OK and with set 1
        // Cancel.
        if (sender == kUIFrameButtonA) {
            End(window, record->escAnswer);
            return true;
        }
        // The seven answer ids are consecutive, from Abort at 0x53018146 to Yes at 0x5301814C, so
        // a range check covers every button. A new id must stay inside this run, or its button
        // would never end the box.
        if (sender >= kMsgBoxAbort && sender <= kMsgBoxYes) {
            End(window, sender);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Fonts, captions, buttons and the text label are required, and lacking one makes the build fail.
// The panels and the icon are optional. The record's measured fields are filled along the way, in
// the order in which later steps need them.
bool cMsgBoxHandler::Build(cQNWin* window, sMsgBoxRecord* record) {
    cIUIFrameWin* frame = FrameOf(window);
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    if (!frame || !resources) {
        if (frame) {
            frame->Release();
        }
        return false;
    }
    frame->SetStyle(UIFRAME_MOVABLE, true);
    frame->SetStyle(UIFRAME_BUTTONB, false);
    frame->SetStyle(UIFRAME_BUTTONC, false);
    frame->SetStyle(UIFRAME_NOCAPTION, false);
    frame->Release();
    window->SetCaption(&record->caption);
    window->SetOwnBuffer(true);

    const u32 barBorder = resources->GetColor(kColourBarBorder);
    AddPanel(window, kMsgBoxTextPanelID, QNPANEL_SUNKEN, resources->GetColor(kColourTextPanel),
             nullptr);
    AddPanel(window, kMsgBoxButtonBarID, 0x0F, resources->GetColor(kColourBarFill), &barBorder);

    cIQNFont* buttonFont = resources->GetFont(kButtonFont);
    cQNImageRef face(kButtonFaceImage, kUISysImageGroup, 0, sQNPixelFormat(4));
    record->buttonCount = 0;
    // All buttons share one cell size. It starts at 100 by 24 and grows to the largest minimum
    // that a button reports.
    record->cellWidth = 100;
    record->cellHeight = 24;
    for (u32 id : record->buttons) {
        if (id == 0) {
            continue;
        }
        // A button's id is also the id of its caption string.
        cIQNString* text = resources->GetString(id);
        if (!buttonFont || !text) {
            return false;
        }
        auto* button = Create<cIQNWinBtn>(kCLSID_QNWinBtn, kIID_IQNWinBtn);
        if (!button) {
            return false;
        }
        if (face.IsValid()) {
            auto* image = static_cast<cQNBuffer*>(face.GetImage());
            const sQNRect bounds{0, 0, static_cast<i32>(image->GetWidth()),
                                 static_cast<i32>(image->GetHeight())};
            button->SetImage(2, image, &bounds);
        }
        button->SetFont(buttonFont);
        button->SetColor(4, window->MakeColor(128, 128, 128));
        button->SetColor(5, window->MakeColor(64, 64, 64));
        button->SetInsets(11, 0, 16, 2);
        button->SetStyle(QNBTN_AUTOSIZE, false);
        button->SetID(id);
        cQNString caption(text);
        button->SetCaption(caption);
        const bool added = window->AddChild(button->GetWindow());
        if (added) {
            sQNRect limits{0, 0, 0, 0};
            // Left and top are read as the button's minimum width and height. They are asked for
            // after the font, insets and caption are set, since those can decide how much room the
            // button needs.
            if (button->GetSizeLimits(&limits)) {
                record->cellWidth = std::max(record->cellWidth, limits.left);
                record->cellHeight = std::max(record->cellHeight, limits.top);
            }
            ++record->buttonCount;
        }
        // Released before the result is checked, so the reference is dropped on both paths.
        button->Release();
        if (!added) {
            return false;
        }
    }

    cIQNFont* textFont = resources->GetFont(kTextFont);
    if (!textFont) {
        return false;
    }
    auto* label = Create<cIQNWinLabel>(kCLSID_QNWinLabel, kIID_IQNWinLabel);
    if (!label) {
        return false;
    }
    cQNWin* text = label->GetWindow();
    text->SetID(kMsgBoxTextID);
    label->SetCaption(record->text);
    label->SetFont(textFont);
    label->SetAlignment(4);
    label->SetFlag(QNLABEL_FILL, false);
    label->SetFlag(QNLABEL_WRAP, true);
    label->SetMargins(2, 2);
    const bool textAdded = window->AddChild(text);
    label->Release();
    if (!textAdded) {
        return false;
    }
    record->iconWidth = 0;
    record->iconHeight = 0;
    const i32 cell = IconCell(record->style);
    cIQNDisplay* display = QNGetDisplay();
    cQNImageRef strip(kIconStripImage, kUISysImageGroup, 0, sQNPixelFormat(4));
    // A missing strip, display or buffer is no error: the icon sizes stay zero and the text gets
    // the room.
    if (cell >= 0 && strip.IsValid() && display) {
        auto* image = static_cast<cQNBuffer*>(strip.GetImage());
        // The strip holds four cells of equal width side by side. In a strip 128 pixels wide a
        // cell is 32, and cell 2 covers x from 64 to 96.
        const i32 w = static_cast<i32>(image->GetWidth()) / 4;
        const i32 h = static_cast<i32>(image->GetHeight());
        cQNBuffer* copy = nullptr;
        sQNPixelFormat format;
        image->GetPixelFormat(&format);
        if (w > 0 && h > 0 && display->CreateBuffer(&copy) && copy) {
            if (copy->Init(static_cast<u32>(w), static_cast<u32>(h), format, nullptr, {}, 0,
                           false)) {
                const sQNRect from{cell * w, 0, (cell + 1) * w, h};
                const sQNRect to{0, 0, w, h};
                u32 key = 0;
                const bool keyed = image->GetColorKey(&key);
                // With the key off, transparent pixels are copied as well instead of being
                // skipped, and the copy can then apply the key itself. The strip gets its own key
                // back afterwards.
                image->ColorKeyOff();
                if (copy->Lock(0x10)) {
                    copy->Blit(image, &from, &to, nullptr);
                    copy->Unlock(0x10);
                }
                if (keyed) {
                    image->SetColorKey(key);
                }
                // A strip without a key of its own is keyed as the pack draws it: magenta
                // wherever the picture is transparent.
                copy->SetColorKey(keyed ? key : display->MakeColor(255, 0, 255));
                if (auto* bitmap = Create<cIQNWinBitmap>(kCLSID_QNWinBitmap, kIID_IQNWinBitmap)) {
                    bitmap->GetWindow()->SetID(kMsgBoxIconID);
                    bitmap->SetBuffer(copy);
                    bitmap->GetWindow()->SetRect(0, 0, w, h);
                    // The size is recorded once the icon really is a child, because MeasureText
                    // and FillLimits take a width above zero as a sign to reserve room for it.
                    if (window->AddChild(bitmap->GetWindow())) {
                        record->iconWidth = w;
                        record->iconHeight = h;
                    }
                    bitmap->Release();
                }
            }
            copy->Release();
        }
    }

    // Measuring needs the label and the final icon width, so it comes after both. The zero size
    // relies on the frame raising it to the minimum from FillLimits, and Place then centres the
    // size that results.
    MeasureText(window, record);
    window->SetSize(0, 0);
    Place(window);
    return true;
}

void cMsgBoxHandler::MeasureText(cQNWin* window, sMsgBoxRecord* record) {
    record->textWidth = 0;
    record->textHeight = 0;
    record->widenSteps = 0;
    void* part = nullptr;
    if (!window->QueryChildByID(kMsgBoxTextID, kIID_IQNWinLabel, &part) || !part) {
        return;
    }
    auto* label = static_cast<cIQNWinLabel*>(part);
    cQNWin* text = label->GetWindow();
    // An empty text skips the search and gets a nominal 16 by 16 block.
    if (record->text.IsEmpty()) {
        record->textWidth = 16;
        record->textHeight = 16;
        label->Release();
        return;
    }
    // Measuring moves and resizes the label, so its rect is kept and put back at the end.
    const sQNRect saved = text->GetRectRef();
    // No buffer of its own while it is measured: every step would make one.
    const bool ownBuffer = text->TestFlags(QNWIN_OWNBUFFER);
    text->SetOwnBuffer(false);
    cQNWin* root = window->GetRootWindow();
    // The icon and a 16-pixel allowance come off the widest text, matching what FillLimits adds
    // back to the content width.
    const i32 iconPart = record->iconWidth > 0 ? record->iconWidth + 16 : 0;
    const i32 maxWidth = root ? root->GetWidth() - 16 - iconPart : 0x7FFF;
    // Gives the label a width and no height, lets it fit itself to the text and reads the height
    // it took.
    auto heightAt = [&](i32 width) {
        text->SetRect(0, 0, width, 0);
        label->FitToText();
        return text->GetHeight();
    };
    // The block widens in 16-pixel steps until it is twice as wide as high, but never past
    // the widest box, and not at all when even the widest box would be no lower. The first
    // step that is wide enough is searched for, not walked to: a long text would otherwise
    // be measured at every step.
    i32 width = 232;
    i32 height = heightAt(width);
    // With a root 1024 wide and no icon, maxWidth is 1008, so there are 48 whole steps and the
    // widest block is 1000. A narrow root gives zero steps and keeps the width at 232.
    const i32 steps = std::max(0, (maxWidth - 232) / 16);
    if (height * 2 > width && steps > 0) {
        const i32 widest = 232 + 16 * steps;
        const i32 lowest = heightAt(widest);
        if (lowest < height) {
            // Even the widest block is too tall for the two-to-one shape, so there is nothing to
            // search for.
            if (lowest * 2 > widest) {
                width = widest;
                height = lowest;
            } else {
                i32 low = 0;      // too narrow
                i32 high = steps; // wide enough
                i32 highHeight = lowest;
                // Low is a step known to be too narrow and high one known to be wide enough, which
                // the checks above establish for 0 and steps. With 48 steps the first try is step
                // 24, width 616: a height of 300 passes, since 600 is not above 616, and high
                // becomes 24. The search relies on the text not getting taller as it widens. At
                // most six tries settle 48 steps.
                while (high - low > 1) {
                    const i32 mid = (low + high) / 2;
                    const i32 h = heightAt(232 + 16 * mid);
                    if (h * 2 <= 232 + 16 * mid) {
                        high = mid;
                        highHeight = h;
                    } else {
                        low = mid;
                    }
                }
                // The height was kept along with high, so the chosen width needs no further
                // measuring.
                width = 232 + 16 * high;
                height = highHeight;
            }
            record->widenSteps = static_cast<u32>((width - 232) / 16);
        }
    }
    record->textWidth = width;
    record->textHeight = height;
    // The rect goes back before the buffer is turned on again, so the buffer is not made for a
    // measuring size.
    text->SetRect(saved);
    if (ownBuffer) {
        text->SetOwnBuffer(true);
    }
    label->Release();
}

bool cMsgBoxHandler::FillLimits(cQNWin* window, sMsgBoxRecord* record, sUIFrameLimits* limits) {
    cQNWin* root = window->GetRootWindow();
    const i32 maxWidth = root ? root->GetWidth() - 16 : 0xFFFF;
    const i32 maxHeight = root ? root->GetHeight() - 16 : 0xFFFF;
    const i32 n = static_cast<i32>(record->buttonCount);
    i32 contentWidth = record->textWidth;
    if (record->iconWidth > 0) {
        contentWidth += record->iconWidth + 16;
    }
    // The button row can be wider than the text. Three cells of 100 need 3 * 108 - 6 = 318: two
    // gaps of 8 and 2 pixels to spare.
    contentWidth = std::max(contentWidth, (record->cellWidth + 8) * n - 6);
    // The 10 is what Layout takes besides the cell: 2 pixels for the button bar and a gap of 8
    // above it.
    const i32 contentHeight =
        std::max(record->textHeight, record->iconHeight) + record->cellHeight + 10;
    limits->maxWidth = maxWidth;
    limits->maxHeight = maxHeight;
    // A minimum above the root's room is lowered to it: the box stays on the screen.
    limits->minWidth = std::min(std::max(contentWidth, 232), maxWidth);
    limits->minHeight = std::min(std::max(contentHeight, 96), maxHeight);
    return true;
}

// Places whatever children exist, so it also works without an icon or panels. The bar goes first,
// because its top decides where the text panel, the icon and the text end.
void cMsgBoxHandler::Layout(cQNWin* window, sMsgBoxRecord* record, const sQNRect& client) {
    const i32 n = static_cast<i32>(record->buttonCount);
    i32 end = client.bottom;
    if (cQNWin* bar = window->GetChildByID(kMsgBoxButtonBarID)) {
        bar->SetRect(client.left, client.bottom - record->cellHeight - 2, client.right,
                     client.bottom);
        end = bar->GetTop() - 8;
    }
    if (cQNWin* panel = window->GetChildByID(kMsgBoxTextPanelID)) {
        panel->SetRect(client.left, client.top, client.right, end);
    }
    i32 textStart = client.left;
    if (cQNWin* icon = window->GetChildByID(kMsgBoxIconID)) {
        // Centres the icon vertically in the area above the gap.
        const i32 y = client.top + (end - client.top - icon->GetHeight()) / 2;
        icon->MoveTo(client.left + 8, y);
        textStart = icon->GetRight();
    }
    if (cQNWin* text = window->GetChildByID(kMsgBoxTextID)) {
        // The two maximums keep the rect from turning inside out when the client area is too
        // small.
        text->SetRect(textStart, client.top, std::max(textStart, client.right - 8),
                      std::max(client.top, end));
    }
    const i32 step = record->cellWidth + 8;
    // Adding 8 takes off the gap after the last button, so the row is truly centred. In a client
    // 400 wide, two cells of 100 give (400 - 216 + 8) / 2 = 96: the buttons span 96 to 196 and 204
    // to 304, with 96 left over on the right.
    i32 x = client.left + (client.right - client.left - step * n + 8) / 2;
    // The bar is two pixels taller than a button, which leaves one pixel above and one below.
    const i32 y = client.bottom - record->cellHeight - 1;
    for (u32 id : record->buttons) {
        if (id == 0) {
            continue;
        }
        if (cQNWin* button = window->GetChildByID(id)) {
            button->SetRect(x, y, x + record->cellWidth, y + record->cellHeight);
            x += step;
        }
    }
}

// Centres the box in the root window unless a target of the placing message offers another rect.
void cMsgBoxHandler::Place(cQNWin* window) {
    cQNWin* root = window->GetRootWindow();
    if (!root) {
        return;
    }
    const i32 w = window->GetWidth();
    const i32 h = window->GetHeight();
    const i32 rootW = root->GetWidth();
    const i32 rootH = root->GetHeight();
    i32 x = (rootW - w) / 2;
    i32 y = (rootH - h) / 2;
    if (cQNMessageServer* server = QNGetMessageServer()) {
        sQNMessage ask{kMsgPlaceBox, 0, 0, 0};
        server->Dispatch(&ask);
        // Two zeros mean that nobody answered, and the centre of the root stands.
        if (ask.a != 0 || ask.b != 0) {
            const u32 a = static_cast<u32>(ask.a);
            const u32 b = static_cast<u32>(ask.b);
            // Each word packs two signed 16-bit coordinates, the first in the high half:
            // 0x00640032 is left 100, top 50. The casts through i16 keep negative coordinates
            // negative.
            const i32 left = static_cast<i16>(a >> 16);
            const i32 top = static_cast<i16>(a & 0xFFFF);
            const i32 right = static_cast<i16>(b >> 16);
            const i32 bottom = static_cast<i16>(b & 0xFFFF);
            // For a rect from 100 to 500 and a box 232 wide, x is 100 + (400 - 232) / 2 = 184.
            const i32 cx = left + (right - left - w) / 2;
            const i32 cy = top + (bottom - top - h) / 2;
            // The axes are judged separately: one that falls outside the root keeps its default
            // while the other is still used.
            if (cx >= 0 && cx <= rootW) {
                x = cx;
            }
            if (cy >= 0 && cy <= rootH) {
                y = cy;
            }
        }
    }
    window->MoveTo(x, y);
}

/*
 * A window that holds controls and draws its own ground in one of three ways: a frame with a title
 * bar, a picture or a plain colour. Init collects the image and fonts that the mode needs, and
 * Shutdown gives them back. The creation methods build a control, give it the dialog's font and
 * colours where needed, and end in Adopt, which numbers it and puts it in the window tree. Clicks
 * and other notices from the controls arrive in OnNotify, which either passes them to the callback
 * or posts a modal result. Mouse presses on the dialog itself drag it when it is movable.
 */
#include "QNWinDialog.h"

#include "QNWinBarGraph.h"
#include "QNWinBitmap.h"
#include "QNWinBtn.h"
#include "QNWinBtnGroup.h"
#include "QNWinComboBox.h"
#include "QNWinLabel.h"
#include "QNWinLineGraph.h"
#include "QNWinListBox.h"
#include "QNWinManager.h"
#include "QNWinResourceManager.h"
#include "QNWinScrollBar.h"
#include "QNWinSlider.h"
#include "QNWinSpinBox.h"
#include "QNWinTextBox.h"
#include "QNWinTextEdit.h"
#include "QNWinXYGraph.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"

#include <atomic>
#include <new>

namespace {

// One of the nine cells of a frame image, and the frame's border widths (the top one is
// the title bar).
constexpr sQNRect kFrameCell{0, 0, 24, 24};
constexpr sQNRect kFrameInsets{6, 23, 6, 8};
constexpr u32 kTitleBarHeight = 23;

// Replaces a counted reference in a slot; null just clears it. The new object gains its reference
// before the old one loses its own, so putting the same object in again cannot destroy it midway.
template <class T> void Hold(T*& slot, T* object) {
    if (object) {
        object->AddRef();
    }
    if (slot) {
        slot->Release();
    }
    slot = object;
}

} // namespace

// Zero must not be handed out, because OnNotify takes a click from a button with ID 0 as the end
// of a modal run. After 0xFFFFFFFF the counter wraps to 0 and the loop takes 1 instead. The atomic
// increment keeps two threads from drawing the same value.
u32 QNNextDialogControlID() {
    // Addresses do not fit an ID here: a counter of the run that skips 0 when it wraps.
    static std::atomic<u32> last{0};
    u32 id = ++last;
    while (id == 0) {
        id = ++last;
    }
    return id;
}

cQNWinDialog::cQNWinDialog(u32 mode) : m_mode(mode) {}

// The qualified call runs this class's Shutdown without virtual dispatch. A second run after an
// explicit Shutdown finds the slots null and releases nothing twice.
cQNWinDialog::~cQNWinDialog() {
    cQNWinDialog::Shutdown();
}

// The pointer handed out carries a reference that the caller must release. IDs not known here go
// on to the base window.
bool cQNWinDialog::QueryInterface(u32 iid, void** out) {
    if (iid == 1 || iid == kIID_IQNWinDialog) {
        if (!out) {
            return false;
        }
        *out = static_cast<cIQNWinDialog*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinDialog::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinDialog::Release() {
    return cQNWin::Release();
}

// Called before Init, this replaces the default frame in framed mode, and it is how picture mode
// gets the image it cannot start without.
void cQNWinDialog::SetFrameImage(cQNBuffer* image) {
    Hold(m_frameImage, image);
}

bool cQNWinDialog::Init() {
    if (IsInitialized()) {
        return true;
    }
    cQNWinResourceManager* resources = QNWinResources();
    if (!resources) {
        return false;
    }
    // Only framed mode falls back on a stock image. Picture mode without an image fails below,
    // while colour mode needs none.
    if (m_mode == kQNDialogFramed) {
        if (!m_frameImage) {
            Hold(m_frameImage, resources->GetImage(8));
        }
        // The frame and its title are drawn at 0, 0 of the dialog's own pixels.
        SetFlags(QNWIN_OWNBUFFER, true);
        m_insets = kFrameInsets;
    }
    if (!m_frameImage && m_mode != kQNDialogColour) {
        return false;
    }
    // A font set through SetControlFont before Init stays; the caption font is fetched afresh each
    // time.
    if (!m_controlFont) {
        Hold(m_controlFont, resources->GetFont(0));
    }
    Hold(m_captionFont, resources->GetFont(3));
    if (!m_captionFont) {
        return false;
    }
    return cQNWin::Init();
}

// The references go before the base window shuts down, and the slots are left null, so a later
// Init fetches the stock image and fonts again.
bool cQNWinDialog::Shutdown() {
    Hide();
    if (m_mode == kQNDialogFramed) {
        SetOwnBuffer(false);
        SetFlags(QNWIN_OWNBUFFER, false);
    }
    Hold<cQNBuffer>(m_frameImage, nullptr);
    Hold<cIQNFont>(m_controlFont, nullptr);
    Hold<cIQNFont>(m_captionFont, nullptr);
    return cQNWin::Shutdown();
}

bool cQNWinDialog::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& draw = GetDrawRectRef();
    // Having no target counts as success, and a failed lock merely skips that piece of drawing.
    switch (m_mode) {
    case kQNDialogFramed: {
        if (m_frameImage && target->Lock(0x10)) {
            target->FrameBlit(m_frameImage, &kFrameCell, &draw, true);
            target->Unlock(0x10);
        }
        cQNString& caption = GetCaption();
        if (caption.IsEmpty() || !m_captionFont) {
            return true;
        }
        // Centres one line of text in the title bar: a line height of 13 gives (23 - 13) / 2 = 5.
        // The title comes after the frame, which would otherwise paint over it.
        const i32 top = (static_cast<i32>(kTitleBarHeight) - m_captionFont->GetLineHeight()) / 2;
        const sQNRect title{0, top, GetWidth(), static_cast<i32>(kTitleBarHeight)};
        return m_captionFont->DrawAligned(target, &title, caption.Data(), caption.Length(), 1);
    }
    case kQNDialogPicture:
        if (m_frameImage && target->Lock(0x10)) {
            sQNRect bounds{0, 0, 0, 0};
            m_frameImage->GetRect(&bounds);
            target->Blit(m_frameImage, &bounds, &draw, nullptr);
            target->Unlock(0x10);
        }
        return true;
    case kQNDialogColour:
        if (target->Lock(1)) {
            target->FillRect(GetColor(), &draw, nullptr);
            target->Unlock(1);
        }
        return true;
    default:
        return true;
    }
}

bool cQNWinDialog::OnLButtonDown(i32 x, i32 y, u32) {
    SetDragPoint(x, y);
    if (TestFlags(QNWIN_MOVABLE)) {
        SetFlags(QNWIN_DRAGGING, true);
    }
    // Capture is taken even when the dialog cannot move; OnLButtonUp releases it in both cases.
    SetCapture();
    return true;
}

bool cQNWinDialog::OnMouseMove(i32 x, i32 y, u32 buttons) {
    if (TestFlags(QNWIN_MOVABLE)) {
        if (TestFlags(QNWIN_DRAGGING)) {
            // The drag point stays as it was at the press, since x and y are relative to the
            // dialog, which follows the pointer. Pressed at 40, 10 and now at 47, 8, it moves by
            // 7, -2, which brings the pointer back over 40, 10.
            MoveBy(x - GetDragX(), y - GetDragY());
        }
        return true;
    }
    cQNWin* parent = GetParent();
    if (!parent) {
        return false;
    }
    // A fixed dialog hands the move to its parent, so the point must first be turned into the
    // parent's coordinates.
    MapPoint(parent, x, y);
    return SendMessage(parent, kQNEventMouseMove, QNWinWord(x), QNWinWord(y), buttons);
}

bool cQNWinDialog::OnLButtonUp(i32, i32, u32) {
    if (TestFlags(QNWIN_DRAGGING)) {
        SetFlags(QNWIN_DRAGGING, false);
    }
    ReleaseCapture();
    return true;
}

// The answer is false on every path, whether or not the callback ran. Codes other than the button
// click pass their sender on untouched; it may be an ID instead of a window, as with
// kQNComboSelChangedId, so the callback must read it by the code.
bool cQNWinDialog::OnNotify(u32 code, QNWord sender) {
    if (code == kQNBtnClickedBy) {
        auto* button = reinterpret_cast<cQNWin*>(sender);
        // The sender is a bare word, so it is checked as a live window and a child of this dialog
        // before its ID is read.
        if (!IsValidWindow(button) || !IsChild(button)) {
            return false;
        }
        if (button->GetID() != 0) {
            if (m_callback) {
                m_callback(code, sender, m_user);
            }
        } else if (cQNWinManager* manager = GetWinManager()) {
            // The result is posted with this dialog as its first word. Controls numbered by Adopt
            // never get here unless their ID is later set to 0.
            manager->PostWindowMessage(kQNEventModalResult, reinterpret_cast<QNWord>(this), 0);
        }
        return false;
    }
    if (m_callback) {
        m_callback(code, sender, m_user);
    }
    return false;
}

// Affects only controls created afterwards, as those already made are not revisited. Null clears
// the font, and a later Init then takes the stock one.
bool cQNWinDialog::SetControlFont(cIQNFont* font) {
    Hold(m_controlFont, font);
    return true;
}

// Takes over the one reference the caller holds, whether or not the control is accepted. The
// pointer returned is borrowed from the window tree, so callers must not release it; null means
// the control was refused.
cQNWin* cQNWinDialog::Adopt(cQNWin* control, const sQNRect& rect) {
    if (!control) {
        return nullptr;
    }
    control->SetID(QNNextDialogControlID());
    control->SetRect(rect);
    const bool added = AddChild(control);
    // The tree holds the control now; a refused one goes with this last reference.
    control->Release();
    return added ? control : nullptr;
}

cQNWin* cQNWinDialog::CreateBitmap(const sQNRect& rect, cQNBuffer* buffer) {
    cQNWinResourceManager* resources = QNWinResources();
    cIQNWinBitmap* bitmap = resources ? resources->CreateBitmap(0, buffer, false) : nullptr;
    return bitmap ? Adopt(bitmap->GetWindow(), rect) : nullptr;
}

cQNWin* cQNWinDialog::CreateButton(const sQNRect& rect, cIQNString* caption) {
    cQNWinResourceManager* resources = QNWinResources();
    cIQNWinBtn* button =
        resources ? resources->CreateButton(0, caption, nullptr, nullptr, 0) : nullptr;
    return button ? Adopt(button->GetWindow(), rect) : nullptr;
}

cQNWin* cQNWinDialog::CreateCheckBox(const sQNRect& rect, cIQNString* caption) {
    cQNWinResourceManager* resources = QNWinResources();
    cIQNWinBtn* box =
        resources ? resources->CreateCheckBox(0, caption, nullptr, nullptr, 0) : nullptr;
    return box ? Adopt(box->GetWindow(), rect) : nullptr;
}

cQNWin* cQNWinDialog::CreateLabel(const sQNRect& rect, cIQNString* caption, u32 alignment,
                                  u8 transparent) {
    cQNWinResourceManager* resources = QNWinResources();
    cIQNWinLabel* label = resources ? resources->CreateLabel(0, caption) : nullptr;
    if (!label) {
        return nullptr;
    }
    cQNWin* window = label->GetWindow();
    window->SetRect(rect);
    label->SetFont(m_controlFont);
    label->SetAlignment(alignment);
    label->SetFlag(QNLABEL_PASSMOUSE, true);
    // Any non-zero value of transparent leaves the background unfilled.
    label->SetFillBackground(transparent == 0);
    window->SetColor(QNWinColorById(1));
    cQNWin* added = Adopt(window, rect);
    if (added) {
        // Behind every other control, so that it never covers one.
        added->SetFlags(QNWIN_REORDERABLE, true);
        MoveChildToBack(added);
        added->SetFlags(QNWIN_REORDERABLE, false);
    }
    return added;
}

cQNWin* cQNWinDialog::CreateListBox(const sQNRect& rect) {
    auto* list = new (std::nothrow) cQNWinListBox(false);
    if (!list) {
        return nullptr;
    }
    // A new object starts with no reference, so this one is what Adopt later releases. Without it
    // the count would be out of step with the tree's hold.
    list->AddRef();
    list->SetFont(m_controlFont);
    list->cQNWin::SetColor(QNWinColorById(1));
    return Adopt(list, rect);
}

cQNWin* cQNWinDialog::CreateComboBox(const sQNRect& rect, u32 style) {
    // Style 0 gives a box whose text cannot be edited; any other value gives an editable one.
    auto* combo = new (std::nothrow) cQNWinComboBox(style != 0);
    if (!combo) {
        return nullptr;
    }
    combo->AddRef();
    combo->SetFont(m_controlFont);
    // The qualified name calls the base window's version directly, bypassing the combo box's own
    // override of SetColor.
    combo->cQNWin::SetColor(QNWinColorById(1));
    return Adopt(combo, rect);
}

cQNWin* cQNWinDialog::CreateTextEdit(const sQNRect& rect) {
    cQNWinResourceManager* resources = QNWinResources();
    cIQNWinTextEdit* edit = resources ? resources->CreateTextEdit(0, true) : nullptr;
    if (!edit) {
        return nullptr;
    }
    edit->SetFont(m_controlFont);
    edit->GetWindow()->SetColor(QNWinColorById(1));
    return Adopt(edit->GetWindow(), rect);
}

cQNWin* cQNWinDialog::CreateSlider(const sQNRect& rect, i32 minimum, i32 maximum, i32 value,
                                   u32 orientation) {
    cQNWinResourceManager* resources = QNWinResources();
    cIQNWinSlider* slider =
        resources ? resources->CreateSlider(0, orientation, minimum, maximum, value) : nullptr;
    return slider ? Adopt(slider->GetWindow(), rect) : nullptr;
}

cQNWin* cQNWinDialog::CreateScrollBar(const sQNRect& rect, i32 minimum, i32 maximum, i32 value,
                                      u32 orientation) {
    cQNWinResourceManager* resources = QNWinResources();
    cIQNWinScrollBar* bar =
        resources ? resources->CreateScrollBar(0, orientation, minimum, maximum, value) : nullptr;
    return bar ? Adopt(bar->GetWindow(), rect) : nullptr;
}

cQNWin* cQNWinDialog::CreateSpinBox(const sQNRect& rect, i32 minimum, i32 maximum, i32 value) {
    cQNWinResourceManager* resources = QNWinResources();
    cIQNWinSpinBox* spin =
        resources ? resources->CreateSpinBox(0, 2, minimum, maximum, 1, value) : nullptr;
    return spin ? Adopt(spin->GetWindow(), rect) : nullptr;
}

cQNWin* cQNWinDialog::CreateTextBox(const sQNRect& rect, cIQNString* text) {
    auto* box = new (std::nothrow) cQNWinTextBox(0xFFFF);
    if (!box) {
        return nullptr;
    }
    box->AddRef();
    box->cQNWin::SetCaption(text);
    box->SetColor(QNWinColorById(1));
    box->SetFont(m_controlFont);
    // The text serves as both caption and content; null or empty text leaves the content as
    // constructed.
    if (text && text->Length() > 0) {
        box->SetText(text);
    }
    return Adopt(box, rect);
}

cQNWin* cQNWinDialog::CreateButtonGroup(const sQNRect& rect, cIQNString* caption) {
    cQNWinResourceManager* resources = QNWinResources();
    cIQNWinBtnGroup* group = resources ? resources->CreateButtonGroup(0, caption, &rect) : nullptr;
    return group ? Adopt(group->GetWindow(), rect) : nullptr;
}

// Serves the graph controls, which need no font or colour from the dialog. T must derive from
// cQNWin and have a constructor that takes no arguments.
template <class T> cQNWin* cQNWinDialog::Construct(const sQNRect& rect) {
    T* control = new (std::nothrow) T();
    if (!control) {
        return nullptr;
    }
    control->AddRef();
    return Adopt(control, rect);
}

cQNWin* cQNWinDialog::CreateLineGraph(const sQNRect& rect) {
    return Construct<cQNWinLineGraph>(rect);
}

cQNWin* cQNWinDialog::CreateBarGraph(const sQNRect& rect) {
    return Construct<cQNWinBarGraph>(rect);
}

cQNWin* cQNWinDialog::CreateXYGraph(const sQNRect& rect) {
    return Construct<cQNWinXYGraph>(rect);
}

// Init fills these in for framed mode only, so ask after it has run.
void cQNWinDialog::GetFrameInsets(sQNRect* out) {
    if (out) {
        *out = m_insets;
    }
}

u32 cQNWinDialog::GetMode() {
    return m_mode;
}

// One callback is kept, and a new one replaces it. Null turns notices off, though a button with ID
// 0 still posts its modal result. The user word comes back unchanged with each call.
void cQNWinDialog::SetNotifyCallback(QNDialogCallback callback, QNWord user) {
    m_callback = callback;
    m_user = user;
}

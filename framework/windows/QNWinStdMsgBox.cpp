/*
 * Turns a text, a caption and a style number into a window with labels and a row of up to three
 * result buttons. SetText or Setup stores the request and gives up the references to earlier
 * controls; Init then creates the labels, searches for a fitting width, lays out the buttons and
 * centres the box on the root window. Enter, Esc and Alt+F4 become clicks on the first or last
 * button, and OnNotify posts a click as the modal result. Text, caption, style and caption colour
 * must be set before Init, which returns at once on an initialized box.
 */
#include "QNWinStdMsgBox.h"

#include "QNWinBtn.h"
#include "QNWinLabel.h"
#include "QNWinManager.h"
#include "QNWinResourceManager.h"

#include "framework/graphics/QNBuffer.h"

#include <algorithm>
#include <new>

namespace {

// The result serves three times: as the key of this table, as the ID of the button and as the ID
// of a string resource that may replace the caption.
struct sResultButton {
    u32 result;
    const char* caption;
    u8 r, g, b;
};

constexpr sResultButton kResults[] = {
    {kQNResultAbort, "Abort", 192, 0, 0},     {kQNResultCancel, "Cancel", 192, 0, 0},
    {kQNResultIgnore, "Ignore", 192, 192, 0}, {kQNResultNo, "No", 192, 0, 0},
    {kQNResultOK, "OK", 0, 192, 0},           {kQNResultRetry, "Retry", 0, 192, 0},
    {kQNResultYes, "Yes", 0, 192, 0},
};

// The buttons of each style, left to right, and the width of their row.
struct sStyle {
    u32 count;
    u32 results[3];
    // Buttons are 100 wide with 8 between neighbours, so three need 3 * 100 + 2 * 8 = 316. The 100
    // is set in AddResultButton and must change together with these sums.
    i32 rowWidth;
};

// The low 16 bits of the style are the index: 4 gives Yes, No and Cancel. The order matters for
// the keys too, as Enter clicks the first button of the row and Esc the last.
constexpr sStyle kStyles[] = {
    {1, {kQNResultOK}, 100},
    {2, {kQNResultOK, kQNResultCancel}, 208},
    {2, {kQNResultRetry, kQNResultCancel}, 208},
    {2, {kQNResultYes, kQNResultNo}, 208},
    {3, {kQNResultYes, kQNResultNo, kQNResultCancel}, 316},
    {3, {kQNResultAbort, kQNResultRetry, kQNResultIgnore}, 316},
};

constexpr u32 kKeyEnter = 13;
constexpr u32 kKeyEscape = 27;
constexpr u32 kKeyF4 = 0x73;

// Takes the field by reference so that it ends up null; a repeated call then does nothing, as when
// Shutdown runs and the destructor runs it again.
template <class T> void ReleaseField(T*& field) {
    if (field) {
        field->Release();
        field = nullptr;
    }
}

// Adds a new control to the box; when the box refuses it, the control goes.
template <class I> bool Adopt(cQNWin* box, I*& control) {
    cQNWin* window = control->GetWindow();
    if (box->AddChild(window)) {
        return true;
    }
    // The window is destroyed while the control's reference is still held; only then is the
    // caller's pointer released and set to null.
    if (cQNWinManager* manager = box->GetWinManager()) {
        manager->DestroyWindow(window);
    }
    ReleaseField(control);
    return false;
}

} // namespace

cQNWinStdMsgBox::cQNWinStdMsgBox() : m_captionColour(MakeColor(124, 144, 255)) {}

cQNWinStdMsgBox::~cQNWinStdMsgBox() {
    cQNWinStdMsgBox::Shutdown();
}

bool cQNWinStdMsgBox::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinStdMsgBox) {
        *out = static_cast<cIQNWinStdMsgBox*>(this);
        AddRef();
        return true;
    }
    return cQNWinModal::QueryInterface(iid, out);
}

// Both bases declare AddRef and Release. These overrides lead to the window's one count, so a
// reference taken through either interface holds the same object.
u32 cQNWinStdMsgBox::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinStdMsgBox::Release() {
    return cQNWin::Release();
}

cQNWin* cQNWinStdMsgBox::GetWindow() {
    return this;
}

void cQNWinStdMsgBox::ForgetChildren() {
    // The box's own references; the children stay the window's until it shuts down.
    ReleaseField(m_first);
    ReleaseField(m_last);
    ReleaseField(m_captionLabel);
    ReleaseField(m_textLabel);
    ReleaseField(m_background);
}

bool cQNWinStdMsgBox::SetText(cIQNString* text, u32 style) {
    m_text.AssignFrom(text);
    if (!text) {
        m_text.Assign("");
    }
    m_style = style;
    ForgetChildren();
    // A caption colour set earlier is replaced by pixel 0 here, so a caller who wants another sets
    // it after this call. Setup leaves the colour as it is.
    m_captionColour = 0;
    return true;
}

bool cQNWinStdMsgBox::Setup(cIQNString* text, cIQNString* caption, u32 style) {
    m_text.Assign("");
    if (text) {
        m_text.AssignFrom(text);
    }
    SetCaption(caption);
    m_style = style;
    ForgetChildren();
    return true;
}

void cQNWinStdMsgBox::SetCaptionColorRGB(u8 r, u8 g, u8 b) {
    m_captionColour = MakeColor(r, g, b);
}

void cQNWinStdMsgBox::SetCaptionColor(u32 pixel) {
    m_captionColour = pixel;
}

cIQNWinBtn* cQNWinStdMsgBox::AddResultButton(u32 result) {
    const sResultButton* entry = nullptr;
    for (const sResultButton& candidate : kResults) {
        if (candidate.result == result) {
            entry = &candidate;
        }
    }
    cQNWinResourceManager* resources = QNWinResources();
    if (!entry || !resources) {
        return nullptr;
    }
    const u32 face = MakeColor(entry->r, entry->g, entry->b);
    cQNString caption(entry->caption);
    // A string resource under the result's ID wins over the built-in caption, which stays when
    // there is none.
    if (cIQNString* text = resources->GetString(result)) {
        caption.AssignFrom(text);
    }
    cQNString empty;
    cIQNWinBtn* button = resources->CreateButton(result, &empty, nullptr, nullptr, 0);
    if (!button) {
        return nullptr;
    }
    button->SetCaption(caption);
    cQNWin* window = button->GetWindow();
    window->SetColor(face);
    button->FitSize();
    // Automatic sizing goes off after FitSize, and the width is then fixed at the 100 that the row
    // widths count on.
    button->SetStyle(QNBTN_AUTOSIZE, false);
    window->SetWidth(100);
    if (!Adopt(this, button)) {
        return nullptr;
    }
    return button;
}

bool cQNWinStdMsgBox::Widen(i32* width, i32* height) {
    // A text of many lines is as tall at any width: the box widens only while a wider
    // label can still be lower, and never past the root.
    cQNWin* root = GetRootWindow();
    cQNWin* label = m_textLabel->GetWindow();
    // The 8 held back is the 8 that Init adds to the width in SetRect. Without a root the starting
    // width is also the widest, and the loop ends on its first pass.
    const i32 widest = root ? root->GetWidth() - 8 : *width;
    label->SetWidth(std::max(*width, widest));
    m_textLabel->FitToText();
    const i32 lowest = label->GetHeight();
    for (;;) {
        label->SetWidth(*width);
        m_textLabel->FitToText();
        *height = label->GetHeight();
        // A label more than twice as wide as high is wide enough. At 200 by 120, 240 is not below
        // 200, so 216 is tried next; at 248 by 96, 192 is below 248 and the search ends.
        if (2 * *height < *width || *height <= lowest || *width + 16 > widest) {
            return true;
        }
        *width += 16;
    }
}

bool cQNWinStdMsgBox::Init() {
    if (IsInitialized()) {
        return true;
    }
    cQNWinResourceManager* resources = QNWinResources();
    const u32 s = m_style & 0xFFFF;
    const sStyle* style = s < std::size(kStyles) ? &kStyles[s] : nullptr;
    // An unknown style gets a stand-by row of 200 for the sums, but Init still answers false
    // further down, before a button is made.
    const i32 rowWidth = style ? style->rowWidth : 200;
    i32 w = std::max(rowWidth, 200);
    ForgetChildren();
    if (!resources) {
        return false;
    }

    const bool captioned = !GetCaption().IsEmpty();
    if (captioned) {
        m_captionLabel = resources->CreateLabel(0, &GetCaption());
        if (!m_captionLabel) {
            return false;
        }
        m_captionLabel->SetFlag(QNLABEL_FILL, true);
        m_captionLabel->GetWindow()->SetColor(m_captionColour);
        m_captionLabel->SetFlag(QNLABEL_PASSMOUSE, true);
        if (!Adopt(this, m_captionLabel)) {
            return false;
        }
        m_captionLabel->FitToText();
        w = std::max(w, m_captionLabel->GetWindow()->GetWidth() + 16);
    }

    m_textLabel = resources->CreateLabel(0, &m_text);
    if (!m_textLabel) {
        return false;
    }
    m_textLabel->SetAlignment(4);
    m_textLabel->SetFlag(QNLABEL_WRAP, true);
    if (!Adopt(this, m_textLabel)) {
        return false;
    }
    i32 h = 0;
    Widen(&w, &h);

    // The top of the button row: 8 above the caption, 8 between caption and text and 8 below the
    // text make the 24. A caption 20 high over a text 48 high puts the buttons at 92.
    i32 y = captioned ? m_captionLabel->GetWindow()->GetHeight() + 24 + h : h + 24;
    if (!style) {
        return false;
    }
    // A single button in a width of 200 starts at 50 + 8 = 58. Three buttons in a width of 316
    // start at 8 and end at 324, which then becomes the new width.
    const i32 x0 = (w - rowWidth) / 2;
    i32 left = x0 + 8;
    cQNWin* last = nullptr;
    for (u32 i = 0; i < style->count; ++i) {
        cIQNWinBtn* button = AddResultButton(style->results[i]);
        if (!button) {
            return false;
        }
        cQNWin* window = button->GetWindow();
        window->MoveTo(left, y);
        left = window->GetLeft() + window->GetWidth() + 8;
        last = window;
        if (i == 0) {
            m_first = button;
        }
        if (i + 1 == style->count) {
            // With one button, m_first and m_last are the same object. Each field gives up a
            // reference of its own in ForgetChildren, so a second one is needed.
            if (button == m_first) {
                button->AddRef();
            }
            m_last = button;
        } else if (i != 0) {
            button->Release(); // the box keeps only the first and the last
        }
    }
    y += last->GetHeight();
    w = std::max(w, last->GetLeft() + last->GetWidth());

    SetRect(0, 0, w + 8, y + 8);
    const i32 inner = GetWidth() - 16;
    if (captioned) {
        cQNWin* label = m_captionLabel->GetWindow();
        label->SetWidth(inner);
        label->MoveTo(8, 8);
    }
    cQNWin* text = m_textLabel->GetWindow();
    text->SetWidth(inner);
    text->MoveTo(8, captioned ? m_captionLabel->GetWindow()->GetBottom() + 8 : 8);

    SetOwnBuffer(true);
    cQNWin* root = GetRootWindow();
    if (!root) {
        return false;
    }
    // Comes after SetRect, since centring needs the final size: a box 208 wide on a root 640 wide
    // goes to 216.
    MoveTo((root->GetWidth() - GetWidth()) / 2, (root->GetHeight() - GetHeight()) / 2);
    cQNWin::SetColor(MakeColor(124, 144, 255));
    m_light = MakeColor(255, 255, 255);
    m_dark = MakeColor(128, 128, 128);
    return cQNWin::Init();
}

bool cQNWinStdMsgBox::Shutdown() {
    ForgetChildren();
    Hide();
    SetOwnBuffer(false);
    return cQNWin::Shutdown();
}

bool cQNWinStdMsgBox::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& rect = GetDrawRectRef();
    if (!m_background) {
        if (target->Lock(1)) {
            target->FillRect(cQNWin::GetColor(), &rect, nullptr);
            target->Unlock(1);
        }
    } else if (target->Lock(0x10)) {
        target->TileBlit(m_background, m_background->GetRectPtr(), &rect, 0, 0, nullptr);
        target->Unlock(0x10);
    }
    if (target->Lock(4)) {
        const i32 l = rect.left;
        const i32 t = rect.top;
        // The rectangle's right and bottom lie just outside it, so the edge lines are drawn one
        // pixel further in.
        const i32 r = rect.right - 1;
        const i32 b = rect.bottom - 1;
        target->DrawLine(l, t, r, t, m_light, 1);
        target->DrawLine(l, t, l, b, m_light, 1);
        target->DrawLine(r, t, r, b, m_dark, 1);
        target->DrawLine(l, b, r, b, m_dark, 1);
        target->Unlock(4);
    }
    return true;
}

bool cQNWinStdMsgBox::OnChar(u8) {
    return true;
}

bool cQNWinStdMsgBox::OnKeyDown(u32 key, u32 modifiers) {
    // With Abort, Retry and Ignore, Enter means Abort and Esc means Ignore; with one button both
    // keys mean the same. Before Init the pointers are null and the keys do nothing.
    if (key == kKeyEnter && m_first) {
        m_first->Click(0);
    } else if ((key == kKeyEscape || (key == kKeyF4 && (modifiers & kQNModAlt))) && m_last) {
        m_last->Click(0);
    }
    return true;
}

bool cQNWinStdMsgBox::OnKeyUp(u32, u32) {
    return true;
}

bool cQNWinStdMsgBox::OnLButtonDown(i32 x, i32 y, u32) {
    SetDragPoint(x, y);
    SetFlags(QNWIN_DRAGGING, true);
    SetCapture();
    return true;
}

bool cQNWinStdMsgBox::OnMouseMove(i32 x, i32 y, u32) {
    if (!TestFlags(QNWIN_DRAGGING)) {
        return false;
    }
    // Points are relative to the window, so the grabbed point stays fixed while the box follows.
    // Grabbed at (30, 10) with the pointer now at (35, 12), the box moves by (5, 2) and the
    // pointer is over the grabbed point again.
    MoveBy(x - GetDragX(), y - GetDragY());
    return true;
}

bool cQNWinStdMsgBox::OnLButtonUp(i32, i32, u32) {
    if (!TestFlags(QNWIN_DRAGGING)) {
        return false;
    }
    ReleaseCapture();
    SetFlags(QNWIN_DRAGGING, false);
    return true;
}

bool cQNWinStdMsgBox::OnNotify(u32 code, QNWord sender) {
    if (code != kQNBtnClicked) {
        return false;
    }
    cQNWinManager* manager = GetWinManager();
    if (manager) {
        // The result is queued, not acted on inside the button's click. The sender can be posted
        // as the result because AddResultButton creates each button with its result as the ID.
        manager->PostWindowMessage(kQNEventModalResult,
                                   reinterpret_cast<QNWord>(static_cast<cQNWin*>(this)),
                                   static_cast<u32>(sender));
    }
    return true;
}

cIQNUnknown* QNCreateWinStdMsgBox() {
    auto* box = new (std::nothrow) cQNWinStdMsgBox();
    // The class reaches cIQNUnknown through two bases, so the cast names the window's side. A
    // failed allocation gives null.
    return box ? static_cast<cIQNWin*>(box) : nullptr;
}

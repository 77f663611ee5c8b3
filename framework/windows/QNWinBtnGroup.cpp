/*
 * Keeps radio buttons and an optional caption label as child windows, with one button selected at
 * a time. A button's click arrives in OnNotify, goes on to Select and leaves as a posted change
 * that carries the group's own ID. GetSizeLimits measures the children and Layout places them,
 * both in the order the buttons were added. A text colour is passed to the children while it
 * differs from the font's own colour, so the colour flags have to be updated before the colours
 * are applied.
 */
#include "QNWinBtnGroup.h"

#include "QNWinBtn.h"
#include "QNWinLabel.h"
#include "QNWinResourceManager.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"

#include <algorithm>
#include <new>

namespace {

// Marks a colour nobody has set, so the font's own colour can be filled in without overwriting a
// chosen one.
constexpr u32 kNotSet = 0xFFFFFFFF;
constexpr i32 kNoLimit = 0xFFFF;

// Answers the button interface of a window, or null when the window is null or is no button, which
// is what Buttons() filters by. The reference from the query is given back at once, so the pointer
// is borrowed: use it while the window is still a child and do not release it.
cIQNWinBtn* ButtonOf(cQNWin* window) {
    cIQNWinBtn* button = nullptr;
    if (!window || !window->QueryInterface(kIID_IQNWinBtn, reinterpret_cast<void**>(&button))) {
        return nullptr;
    }
    // The children list holds the window.
    button->Release();
    return button;
}

} // namespace

cQNWinBtnGroup::cQNWinBtnGroup() = default;

cQNWinBtnGroup::~cQNWinBtnGroup() {
    cQNWinBtnGroup::Shutdown();
}

// The window ------------------------------------------------------------------------------

bool cQNWinBtnGroup::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinBtnGroup) {
        *out = static_cast<cIQNWinBtnGroup*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

// The window and the interface both declare the reference calls; these overrides send either side
// to the window's one count.
u32 cQNWinBtnGroup::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinBtnGroup::Release() {
    return cQNWin::Release();
}

// The fonts come first because the label is created with the label font, and the label comes
// before the sizing because its height moves the buttons down. The window's own Init runs last, so
// a failure on the way returns before it is reached.
bool cQNWinBtnGroup::Init() {
    if (IsInitialized()) {
        return true;
    }
    if (!EnsureButtonFont() || !EnsureLabelFont()) {
        return false;
    }
    if ((m_groupFlags & QNGROUP_LABEL) && !EnsureLabel()) {
        return false;
    }
    if (m_layoutMode == 0) {
        FitSize();
    } else {
        Layout(GetWidth(), GetHeight());
    }
    return cQNWin::Init();
}

// The fonts are cleared through their setters so that the children are given the null font too,
// before the window's own Shutdown. The destructor calls this again, so every step has to stand
// being repeated.
bool cQNWinBtnGroup::Shutdown() {
    Hide();
    QNHoldReference(m_background, static_cast<cQNBuffer*>(nullptr));
    SetLabelFont(nullptr);
    SetButtonFont(nullptr);
    return cQNWin::Shutdown();
}

// Width and height are at least 1, even for an inverted rectangle. In mode 0 a changed size is
// also raised to the group's minimum: asking for 50 by 100 when the minimum is 80 by 120 gives 80
// by 120, with the top left corner kept.
void cQNWinBtnGroup::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    i32 width = std::max(1, right - left);
    i32 height = std::max(1, bottom - top);
    if (width != GetWidth() || height != GetHeight()) {
        if (m_layoutMode == 0) {
            // Has to be stored before the limits are asked for, since GetSizeLimits breaks its
            // columns at this height.
            m_columnHeight = height;
            sQNRect limits{};
            GetSizeLimits(&limits);
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp does not allow.
            width = std::clamp(width, limits.left, std::max(limits.left, limits.right));
            height = std::clamp(height, limits.top, std::max(limits.top, limits.bottom));
        }
    }
    cQNWin::SetRect(left, top, left + width, top + height);
    Layout(width, height);
}

u32 cQNWinBtnGroup::SetFlags(u32 mask, bool on) {
    const bool wasEnabled = IsEnabled();
    const u32 flags = cQNWin::SetFlags(mask, on);
    // Compares the state before and after, so the buttons and the label are touched when the group
    // really changes between enabled and disabled, not when the flag is merely set again.
    if ((mask & QNWIN_ENABLED) && wasEnabled != IsEnabled()) {
        for (cQNWin* button : Buttons()) {
            button->SetFlags(QNWIN_ENABLED, on);
        }
        ApplyLabelColour();
    }
    return flags;
}

// The label gets the text now if there is one. The window keeps it as well, and EnsureLabel hands
// the window's caption to a label made later.
void cQNWinBtnGroup::SetCaption(cIQNString* caption) {
    cIQNWinLabel* label = nullptr;
    if (QueryChildByID(kQNGroupLabelId, kIID_IQNWinLabel, reinterpret_cast<void**>(&label)) &&
        label) {
        cQNString text(caption);
        label->SetCaption(text);
        label->Release();
    }
    cQNWin::SetCaption(caption);
}

// The group uses no keys itself; its notify target gets them and decides the answer.
bool cQNWinBtnGroup::OnKeyDown(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
}

bool cQNWinBtnGroup::OnKeyUp(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyUp, key, modifiers, 0);
}

// For a click, b is the ID of the button, which is what Select expects.
bool cQNWinBtnGroup::OnNotify(u32 code, QNWord b) {
    if (code == kQNBtnClicked) {
        Select(static_cast<u32>(b));
        return true;
    }
    return false;
}

bool cQNWinBtnGroup::TestGroupFlags(u32 mask) {
    return (m_groupFlags & mask) != 0;
}

// Children --------------------------------------------------------------------------------

std::vector<cQNWin*> cQNWinBtnGroup::Buttons() {
    std::vector<cQNWin*> buttons;
    const std::vector<cQNWin*>& children = GetChildren();
    // The list keeps the newest first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (ButtonOf(*it)) {
            buttons.push_back(*it);
        }
    }
    return buttons;
}

cQNWin* cQNWinBtnGroup::Label() {
    return GetChildByID(kQNGroupLabelId);
}

// Falls back to the resource manager's font when none was set, and fails if there is no such font.
bool cQNWinBtnGroup::EnsureButtonFont() {
    if (m_buttonFont) {
        return true;
    }
    cQNWinResourceManager* resources = QNWinResources();
    cIQNFont* font = resources ? resources->GetFont(2) : nullptr;
    if (!font) {
        return false;
    }
    // Runs before SetButtonFont, which compares these colours with the font's own. A slot still
    // holding the unset mark would differ from it and be taken for a chosen colour.
    for (u32 i = 2; i < 5; ++i) {
        if (m_colours[i] == kNotSet) {
            m_colours[i] = font->GetColor();
        }
    }
    SetButtonFont(font);
    return true;
}

bool cQNWinBtnGroup::EnsureLabelFont() {
    if (m_labelFont) {
        return true;
    }
    cQNWinResourceManager* resources = QNWinResources();
    cIQNFont* font = resources ? resources->GetFont(2) : nullptr;
    if (!font) {
        return false;
    }
    // Same order as for the buttons: the label's two colours are filled in before SetLabelFont
    // compares them.
    for (u32 i = 0; i < 2; ++i) {
        if (m_colours[i] == kNotSet) {
            m_colours[i] = font->GetColor();
        }
    }
    SetLabelFont(font);
    return true;
}

// Does nothing if the label exists, so Init and SetFlag can both call it. The label takes the
// group's current caption and is fitted to its text before it is added.
bool cQNWinBtnGroup::EnsureLabel() {
    if (HasChildWithID(kQNGroupLabelId)) {
        return true;
    }
    cQNWinResourceManager* resources = QNWinResources();
    if (!EnsureLabelFont() || !resources) {
        return false;
    }
    cIQNWinLabel* label = resources->CreateLabel(kQNGroupLabelId, &GetCaption());
    if (!label) {
        return false;
    }
    label->SetFont(m_labelFont);
    label->SetFlag(QNLABEL_WRAP, false);
    label->SetFillBackground(false);
    label->FitToText();
    const bool added = AddChild(label->GetWindow());
    // Gives back the creation reference whether or not the label was added; from here on the child
    // list is what holds it.
    label->Release();
    if (!added) {
        return false;
    }
    UpdateLabelFlags();
    ApplyLabelColour();
    return true;
}

// Colours ---------------------------------------------------------------------------------

void cQNWinBtnGroup::SetGroupFlag(u32 mask, bool on) {
    m_groupFlags = on ? (m_groupFlags | mask) : (m_groupFlags & ~mask);
}

// A colour counts as chosen only while it differs from the font's own. Without a font there is
// nothing to compare with and the flags stay as they are, which is the case when Shutdown clears
// the font.
void cQNWinBtnGroup::UpdateLabelFlags() {
    if (!(m_groupFlags & QNGROUP_LABEL) || !m_labelFont) {
        return;
    }
    const u32 own = m_labelFont->GetColor();
    SetGroupFlag(QNGROUP_LABELCOLOR, m_colours[0] != own);
    SetGroupFlag(QNGROUP_LABELDISABLEDCOLOR, m_colours[1] != own);
}

// Picks the normal or the disabled colour by the group's state, so it has to run again whenever
// that state, a colour or the font changes.
void cQNWinBtnGroup::ApplyLabelColour() {
    cIQNWinLabel* label = nullptr;
    if (QueryChildByID(kQNGroupLabelId, kIID_IQNWinLabel, reinterpret_cast<void**>(&label)) &&
        label) {
        if (IsEnabled() && (m_groupFlags & QNGROUP_LABELCOLOR)) {
            label->SetTextColor(m_colours[0]);
        } else if (!IsEnabled() && (m_groupFlags & QNGROUP_LABELDISABLEDCOLOR)) {
            label->SetTextColor(m_colours[1]);
        }
        label->Release();
    }
    Invalidate();
}

void cQNWinBtnGroup::UpdateButtonFlags() {
    if (!m_buttonFont) {
        return;
    }
    const u32 own = m_buttonFont->GetColor();
    SetGroupFlag(QNGROUP_BTNCOLOR, m_colours[2] != own);
    SetGroupFlag(QNGROUP_BTNHOVERCOLOR, m_colours[3] != own);
    SetGroupFlag(QNGROUP_BTNDISABLEDCOLOR, m_colours[4] != own);
}

// Each group colour fills two neighbouring colour slots of every button: colour 2 goes to slots 0
// and 1, colour 3 to slots 2 and 3, colour 4 to slots 4 and 5. Where the flag is off, the slots
// are reset instead, which also undoes a colour applied earlier.
void cQNWinBtnGroup::ApplyButtonColours() {
    Invalidate();
    const u32 flags[3] = {QNGROUP_BTNCOLOR, QNGROUP_BTNHOVERCOLOR, QNGROUP_BTNDISABLEDCOLOR};
    for (cQNWin* window : Buttons()) {
        cIQNWinBtn* button = ButtonOf(window);
        for (u32 pair = 0; pair < 3; ++pair) {
            for (u32 k = 0; k < 2; ++k) {
                if (m_groupFlags & flags[pair]) {
                    button->SetColor(2 * pair + k, m_colours[2 + pair]);
                } else {
                    button->ResetColor(2 * pair + k);
                }
            }
        }
    }
}

// Layout ----------------------------------------------------------------------------------

void cQNWinBtnGroup::Layout(i32, i32 height) {
    i32 y0 = m_spacingY;
    if (m_groupFlags & QNGROUP_LABEL) {
        cIQNWinLabel* label = nullptr;
        if (QueryChildByID(kQNGroupLabelId, kIID_IQNWinLabel, reinterpret_cast<void**>(&label)) &&
            label) {
            label->FitToText();
            cQNWin* window = label->GetWindow();
            window->MoveTo(m_spacingX, m_spacingY);
            // Spacing above and below the label: with spacing 4 and a label 16 high the buttons
            // start at y = 24.
            y0 = 2 * m_spacingY + window->GetHeight();
            label->Release();
        }
    }
    // In mode 1 the label is still placed, but the buttons stay where MoveButton put them.
    if (m_layoutMode == 1) {
        return;
    }
    i32 x = m_spacingX;
    i32 y = y0;
    i32 columnWidth = 0;
    for (cQNWin* button : Buttons()) {
        if (y + button->GetHeight() > height - m_spacingY) {
            x += columnWidth + m_spacingX;
            y = y0;
        }
        columnWidth = std::max(columnWidth, button->GetWidth());
        button->MoveTo(x, y);
        y += button->GetHeight();
    }
}

// More than a query in mode 0: it fits the label to its text and every button to its content
// before measuring. Six buttons of 60 by 24 with spacing 4, column height 128 and no label need
// two columns, so the minimum is 68 + 60 + 4 = 132 wide and 124 + 4 = 128 high. In the other modes
// the minimum is the far edge of the children plus the spacing.
bool cQNWinBtnGroup::GetSizeLimits(sQNRect* out) {
    i32 minWidth = m_spacingX;
    i32 minHeight = m_spacingY;
    if (m_layoutMode == 0) {
        i32 y0 = m_spacingY;
        cIQNWinLabel* label = nullptr;
        if ((m_groupFlags & QNGROUP_LABEL) &&
            QueryChildByID(kQNGroupLabelId, kIID_IQNWinLabel, reinterpret_cast<void**>(&label)) &&
            label) {
            label->FitToText();
            cQNWin* window = label->GetWindow();
            minWidth = std::max(minWidth, window->GetWidth() + m_spacingX);
            minHeight += window->GetHeight();
            y0 = 2 * m_spacingY + window->GetHeight();
            label->Release();
        }
        i32 x = m_spacingX;
        i32 y = y0;
        i32 columnWidth = 0;
        for (cQNWin* window : Buttons()) {
            ButtonOf(window)->FitSize();
            const i32 w = window->GetWidth();
            const i32 h = window->GetHeight();
            columnWidth = std::max(columnWidth, w);
            if (m_columnHeight - m_spacingY < y + h) {
                x += columnWidth + m_spacingX;
                y = y0;
                columnWidth = w;
            }
            y += h;
            minWidth = std::max(minWidth, x + columnWidth);
            minHeight = std::max(minHeight, y);
        }
        minWidth += m_spacingX;
        minHeight += m_spacingY;
    } else {
        i32 right = 0;
        i32 bottom = 0;
        for (cQNWin* child : GetChildren()) {
            right = std::max(right, child->GetRight());
            bottom = std::max(bottom, child->GetBottom());
        }
        minWidth = right + m_spacingX;
        minHeight = bottom + m_spacingY;
    }
    *out = {minWidth, minHeight, kNoLimit, kNoLimit};
    return true;
}

bool cQNWinBtnGroup::FitSize() {
    sQNRect limits{};
    GetSizeLimits(&limits);
    SetSize(limits.left, limits.top);
    return true;
}

// Drawing ---------------------------------------------------------------------------------

bool cQNWinBtnGroup::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& d = GetDrawRectRef();
    if (m_background) {
        if (!target->Lock(0x10)) {
            return false;
        }
        target->TileBlit(m_background, m_background->GetRectPtr(), &d, 0, 0, nullptr);
        target->Unlock(0x10);
    } else if (m_groupFlags & QNGROUP_FILL) {
        if (!target->Lock(1)) {
            return false;
        }
        target->FillRect(cQNWin::GetColor(), &d, nullptr);
        target->Unlock(1);
    }
    if (m_groupFlags & QNGROUP_BORDER) {
        if (!target->Lock(4)) {
            return false;
        }
        // Right and bottom lie just outside the rectangle, so the lines run at r - 1 and b - 1:
        // for a width of 100 starting at 0, the right line is at x = 99.
        const i32 l = d.left, t = d.top, r = d.right, b = d.bottom;
        target->DrawLine(l, t, l, b - 1, m_borders[0], 1);
        target->DrawLine(l, t, r - 1, t, m_borders[1], 1);
        target->DrawLine(r - 1, t, r - 1, b - 1, m_borders[2], 1);
        target->DrawLine(l, b - 1, r - 1, b - 1, m_borders[3], 1);
        target->Unlock(4);
    }
    return true;
}

// The interface ---------------------------------------------------------------------------

cQNWin* cQNWinBtnGroup::GetWindow() {
    return this;
}

// The label is created or destroyed, or the group redrawn, only for a mask of exactly that one
// flag; a combined mask just stores its bits. The button caption flag is read in AddButton, so
// changing it affects buttons added later.
bool cQNWinBtnGroup::SetFlag(u32 mask, bool on) {
    SetGroupFlag(mask, on);
    if (mask == QNGROUP_LABEL) {
        if (on) {
            EnsureLabel();
        } else if (cQNWin* label = Label()) {
            DestroyWindow(label);
        }
    } else if (mask == QNGROUP_FILL || mask == QNGROUP_BORDER) {
        Invalidate();
    }
    return true;
}

bool cQNWinBtnGroup::SetSpacing(u8 horizontal, u8 vertical) {
    m_spacingX = horizontal;
    m_spacingY = vertical;
    return FitSize();
}

bool cQNWinBtnGroup::GetSpacing(u8* horizontal, u8* vertical) {
    *horizontal = m_spacingX;
    *vertical = m_spacingY;
    return true;
}

// The stored colours are not changed. A colour that matched the old font but not the new one
// therefore becomes a chosen colour, and the text keeps it.
bool cQNWinBtnGroup::SetLabelFont(cIQNFont* font) {
    QNHoldReference(m_labelFont, font);
    cIQNWinLabel* label = nullptr;
    if (QueryChildByID(kQNGroupLabelId, kIID_IQNWinLabel, reinterpret_cast<void**>(&label)) &&
        label) {
        label->SetFont(font);
        label->FitToText();
        label->Release();
    }
    UpdateLabelFlags();
    ApplyLabelColour();
    return true;
}

bool cQNWinBtnGroup::SetButtonFont(cIQNFont* font) {
    QNHoldReference(m_buttonFont, font);
    for (cQNWin* window : Buttons()) {
        ButtonOf(window)->SetFont(font);
    }
    UpdateButtonFlags();
    ApplyButtonColours();
    return true;
}

// Indices 0 and 1 belong to the label, 2 to 4 to the buttons; anything higher is refused.
bool cQNWinBtnGroup::SetColor(u32 index, u32 pixel) {
    if (index > 4) {
        return false;
    }
    m_colours[index] = pixel;
    if (index < 2) {
        UpdateLabelFlags();
        ApplyLabelColour();
    } else {
        UpdateButtonFlags();
        ApplyButtonColours();
    }
    return true;
}

// Storing the font's own colour makes the flag update clear the flag, so no separate reset is
// needed. Fails for an index above 4 or while the font in question is missing.
bool cQNWinBtnGroup::ResetColor(u32 index) {
    cIQNFont* font = index < 2 ? m_labelFont : (index < 5 ? m_buttonFont : nullptr);
    if (!font) {
        return false;
    }
    return SetColor(index, font->GetColor());
}

u32 cQNWinBtnGroup::GetSelected() {
    return m_selected;
}

// Unchecks the old button before checking the new one, so selecting the current button again
// leaves it checked. The change is posted in that case too.
bool cQNWinBtnGroup::Select(u32 id) {
    if (cIQNWinBtn* old = m_selected ? ButtonOf(GetChildByID(m_selected)) : nullptr) {
        old->SetStyle(QNBTN_CHECKED, false);
    }
    cIQNWinBtn* button = nullptr;
    if (!QueryChildByID(id, kIID_IQNWinBtn, reinterpret_cast<void**>(&button)) || !button) {
        return false;
    }
    m_selected = id;
    button->SetStyle(QNBTN_CHECKED, true);
    button->Release();
    PostMessage(GetNotifyTarget(), kQNEventNotify, kQNGroupSelChanged, cQNWin::GetID(), 0);
    return true;
}

bool cQNWinBtnGroup::AddButton(u32 id, cQNString& caption, u32 tag, cQNBuffer* image,
                               const sQNRect* rect) {
    // ID 0 stands for no selection in m_selected, and all lookups go by ID, so neither 0 nor an ID
    // already in use is accepted.
    if (id == 0 || GetChildByID(id) || !EnsureButtonFont()) {
        return false;
    }
    cQNWinResourceManager* resources = QNWinResources();
    if (!resources) {
        return false;
    }
    // The rectangle and the tag are passed on only together with an image.
    cIQNWinBtn* button = image ? resources->CreateRadioButton(id, &caption, image, rect, tag)
                               : resources->CreateRadioButton(id, &caption, nullptr, nullptr, 0);
    if (!button) {
        return false;
    }
    button->SetFont(m_buttonFont);
    button->SetStyle(QNBTN_CAPTION, (m_groupFlags & QNGROUP_BTNCAPTIONS) != 0);
    const bool added = AddChild(button->GetWindow());
    button->Release();
    ApplyButtonColours();
    // Places the new button within the current size; the group does not grow here, FitSize does
    // that.
    Layout(GetWidth(), GetHeight());
    Invalidate();
    return added;
}

bool cQNWinBtnGroup::RemoveButton(u32 id) {
    cQNWin* child = GetChildByID(id);
    if (!child) {
        return false;
    }
    DestroyWindow(child);
    // Back to no selection, so that Select does not go looking for a button that is gone.
    if (id == m_selected) {
        m_selected = 0;
    }
    Invalidate();
    return true;
}

// In the column modes the next Layout moves the button back into its column, so a position lasts
// only in mode 1.
bool cQNWinBtnGroup::MoveButton(u32 id, i32 x, i32 y) {
    cQNWin* child = GetChildByID(id);
    if (!child) {
        return false;
    }
    child->MoveTo(x, y);
    return true;
}

// In mode 0 the size lasts until GetSizeLimits next fits the buttons to their content.
bool cQNWinBtnGroup::SizeButton(u32 id, i32 width, i32 height) {
    cQNWin* child = GetChildByID(id);
    if (!child) {
        return false;
    }
    child->SetSize(width, height);
    return true;
}

// Unlike ButtonOf, this leaves the reference from the query with the caller, who has to release
// it.
bool cQNWinBtnGroup::QueryButton(u32 id, void** out) {
    return QueryChildByID(id, kIID_IQNWinBtn, out);
}

bool cQNWinBtnGroup::SetBackgroundImage(cQNBuffer* image) {
    QNHoldReference(m_background, image);
    return true;
}

bool cQNWinBtnGroup::SetBorderColors(u16 left, u16 top, u16 right, u16 bottom) {
    m_borders[0] = left;
    m_borders[1] = top;
    m_borders[2] = right;
    m_borders[3] = bottom;
    Invalidate();
    return true;
}

bool cQNWinBtnGroup::SetUserValue(u32 value) {
    m_userValue = value;
    return true;
}

bool cQNWinBtnGroup::ReservedA(u32) {
    return false;
}

bool cQNWinBtnGroup::ReservedB(u32) {
    return false;
}

// Only stores the values; the children move at the next sizing or Layout. In mode 0 a later change
// of size through SetRect replaces the column height.
bool cQNWinBtnGroup::SetLayout(u32 mode, i32 columnHeight) {
    m_layoutMode = mode;
    m_columnHeight = std::max(columnHeight, 1);
    return true;
}

cIQNUnknown* QNCreateWinBtnGroup() {
    auto* group = new (std::nothrow) cQNWinBtnGroup();
    // The class reaches cIQNUnknown through the window and through the interface, so the casts
    // have to name the side; here it is the interface.
    return group ? static_cast<cIQNWinBtnGroup*>(static_cast<cQNWinBtnGroupFlags*>(group))
                 : nullptr;
}

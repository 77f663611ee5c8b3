/*
 * Combines a child text edit, a drop-down button drawn by the combo itself and a list of strings.
 * The arrow keys and the drop-down list both choose through SetSelection, which checks the index,
 * copies the item's text into the edit and notifies the target. The drop-down list is a temporary
 * list box, filled from the combo's items and settings each time it opens and run modally until it
 * yields an index. Settings made before Init are kept; Init takes what is still unset from the
 * resource manager and then creates the edit from the result.
 */
#include "QNWinComboBox.h"

#include "QNWinListBox.h"
#include "QNWinManager.h"
#include "QNWinResourceManager.h"
#include "QNWinTextEdit.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"

#include <algorithm>
#include <new>

namespace {

// Marks a colour nobody has chosen: Init may replace it, and DropDown does not pass it to the list
// as a text colour.
constexpr u32 kUnset = 0xDEADBEEF;
constexpr i32 kNoLimit = 0x7FFFFFFF;

// The same values as the Windows virtual-key codes for the arrow keys.
enum : u32 {
    kKeyUp = 38,
    kKeyDown = 40,
};

} // namespace

cQNWinComboBox::cQNWinComboBox(bool editable) : m_editable(editable) {
    // Lets Init tell a background colour set by the owner from none at all.
    cQNWin::SetColor(kUnset);
}

cQNWinComboBox::~cQNWinComboBox() {
    cQNWinComboBox::Shutdown();
}

// The window ------------------------------------------------------------------------------

bool cQNWinComboBox::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinComboBox) {
        *out = static_cast<cIQNWinComboBox*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinComboBox::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinComboBox::Release() {
    return cQNWin::Release();
}

// Only the font is indispensable; without a resource manager Init still succeeds if the owner has
// set one. Each default is taken only where the value is still unset, so the setters may be called
// before Init.
bool cQNWinComboBox::Init() {
    if (IsInitialized()) {
        return true;
    }
    if (cQNWinResourceManager* resources = QNWinResources()) {
        if (!m_buttonImage) {
            SetButtonImage(resources->GetImage(10), nullptr);
        }
        if (m_buttonColour == kUnset) {
            m_buttonColour = resources->GetColor(11);
        }
        if (!m_font) {
            SetFont(resources->GetFont(0));
        }
        if (m_textColours[1] == kUnset) {
            m_textColours[1] = resources->GetColor(23);
        }
        if (m_textColours[2] == kUnset) {
            m_textColours[2] = resources->GetColor(24);
        }
        if (cQNWin::GetColor() == kUnset) {
            cQNWin::SetColor(resources->GetColor(21));
        }
        if (m_highlightColour == kUnset) {
            m_highlightColour = resources->GetColor(22);
        }
    }
    if (!m_font) {
        return false;
    }
    // Comes after the defaults because the edit copies the font, the background colour and the
    // margins when it is made.
    CreateTextEdit();
    // Sets the current state once more, so that the new edit takes it over and the matching button
    // part is chosen.
    SetFlags(QNWIN_ENABLED, IsEnabled());
    // Puts the text of an item selected before the edit existed into it, without telling the
    // target. With nothing selected the call changes nothing.
    SetSelection(m_selection, false);
    Layout(GetWidth(), GetHeight());
    return cQNWin::Init();
}

// The pointers are cleared after the release because the destructor calls this again.
bool cQNWinComboBox::Shutdown() {
    Hide();
    if (m_buttonImage) {
        m_buttonImage->Release();
        m_buttonImage = nullptr;
    }
    if (m_font) {
        m_font->Release();
        m_font = nullptr;
    }
    return cQNWin::Shutdown();
}

// The minimum is the button, the gap and the edit's own minimum side by side, and the taller of
// the two in height. A button of 16 by 16, a gap of 2 and an edit of at least 40 by 20 give 58 by
// 20.
bool cQNWinComboBox::GetSizeLimits(sQNRect* out) {
    i32 width = m_buttonImage ? m_buttonWidth : 16;
    i32 height = m_buttonImage ? m_buttonHeight : 8;
    if (cIQNWinTextEdit* edit = GetTextEditChild()) {
        sQNRect limits{};
        edit->GetSizeLimits(&limits);
        width += m_buttonGap + limits.left;
        height = std::max(height, limits.top);
    }
    *out = {width, height, kNoLimit, kNoLimit};
    return true;
}

// A rectangle that is too small grows to the right and downwards: with a minimum of 58 by 20, (10,
// 10, 40, 20) becomes (10, 10, 68, 30).
void cQNWinComboBox::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    sQNRect limits{};
    GetSizeLimits(&limits);
    const i32 w = std::max(right - left, limits.left);
    const i32 h = std::max(bottom - top, limits.top);
    if (w != GetWidth() || h != GetHeight()) {
        // Takes the new size as arguments, since the window still has the old one here.
        Layout(w, h);
    }
    cQNWin::SetRect(left, top, left + w, top + h);
}

u32 cQNWinComboBox::SetFlags(u32 mask, bool on) {
    // The enabled state is frozen while the list is open, and 0 is the answer. DropDown shows the
    // enabled button part when the list closes, which would not match a combo disabled in the
    // meantime.
    if (m_open && (mask & QNWIN_ENABLED)) {
        return 0;
    }
    const u32 flags = cQNWin::SetFlags(mask, on);
    if (mask == QNWIN_ENABLED) {
        if (cIQNWinTextEdit* edit = GetTextEditChild()) {
            edit->GetWindow()->SetFlags(mask, on);
        }
        // Part 0 is the disabled button, part 1 the normal one and part 2, used in DropDown, the
        // one with the list open.
        ShowPart(on ? 1 : 0);
        Invalidate();
    }
    return flags;
}

void cQNWinComboBox::SetColor(u32 colour) {
    cQNWin::SetColor(colour);
    if (cIQNWinTextEdit* edit = GetTextEditChild()) {
        edit->GetWindow()->SetColor(colour);
    }
}

// Up and down step through the items and are used up even at either end, where SetSelection
// refuses the index and nobody is notified. From a selection of -1, down picks item 0. With Alt,
// down opens the list; the other keys go to the notify target.
bool cQNWinComboBox::OnKeyDown(u32 key, u32 modifiers) {
    if (key == kKeyUp) {
        SetSelection(m_selection - 1, true);
        return true;
    }
    if (key == kKeyDown) {
        if (modifiers & kQNModAlt) {
            DropDown();
        } else {
            SetSelection(m_selection + 1, true);
        }
        return true;
    }
    return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
}

bool cQNWinComboBox::OnKeyUp(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyUp, key, modifiers, 0);
}

// The position does not matter: a press that reaches the combo itself opens the list, and the call
// returns after the list has closed.
bool cQNWinComboBox::OnLButtonDown(i32, i32, u32) {
    DropDown();
    return true;
}

// Turns code 9 into the combo's own notifications; the stored selection stays as it is.
bool cQNWinComboBox::OnNotify(u32 code, QNWord) {
    if (code == 9) {
        return NotifySelectionChanged();
    }
    return false;
}

// Children and layout ---------------------------------------------------------------------

cIQNWinTextEdit* cQNWinComboBox::GetTextEditChild() {
    cIQNWinTextEdit* edit = nullptr;
    if (!QueryChildByID(kQNComboEditId, kIID_IQNWinTextEdit, reinterpret_cast<void**>(&edit)) ||
        !edit) {
        return nullptr;
    }
    // The tree holds the child.
    edit->Release();
    return edit;
}

// Safe to call again, since an existing edit is kept. Returns false if the component system is not
// available, the edit cannot be made or it cannot be added.
bool cQNWinComboBox::CreateTextEdit() {
    if (GetTextEditChild()) {
        return true;
    }
    cIQNCOM* com = QNFramework() ? QNCOM() : nullptr;
    void* made = nullptr;
    if (!com || !com->CreateInstance(kCLSID_QNWinTextEdit, kIID_IQNWinTextEdit, &made) || !made) {
        return false;
    }
    auto* edit = static_cast<cIQNWinTextEdit*>(made);
    cQNWin* window = edit->GetWindow();
    // GetTextEditChild looks for this ID; without it the edit would never be found again.
    window->SetID(kQNComboEditId);
    window->MoveTo(0, 0);
    window->SetColor(cQNWin::GetColor());
    edit->SetFont(m_font);
    edit->SetEditable(m_editable);
    edit->SetMargins(m_marginX, m_marginY, m_marginX, m_marginY);
    if (cQNWinResourceManager* resources = QNWinResources()) {
        edit->SetBorderStyle(2);
        edit->SetBorderColorAt(0, resources->GetColor(19));
        edit->SetBorderColorAt(1, resources->GetColor(20));
    } else {
        edit->SetBorderStyle(1);
    }
    const bool added = AddChild(window);
    // Gives back the reference from CreateInstance on success and failure alike.
    edit->Release();
    return added;
}

// The button sits at the right edge, centred in height, and the edit takes the rest less the gap.
// For 120 by 24 with a button of 16 by 16 and a gap of 2, the button is at (104, 4) and the edit
// is 102 wide. Without an image the button takes the full height.
bool cQNWinComboBox::Layout(i32 width, i32 height) {
    if (!m_buttonImage) {
        m_buttonHeight = height;
    }
    m_buttonLeft = width - m_buttonWidth;
    m_buttonTop = (height - m_buttonHeight) / 2;
    if (cIQNWinTextEdit* edit = GetTextEditChild()) {
        edit->GetWindow()->SetSize(m_buttonLeft - m_buttonGap, height);
    }
    Invalidate();
    return true;
}

// Only moves the source position within the image; the caller has to invalidate.
void cQNWinComboBox::ShowPart(i32 part) {
    m_buttonPartX = m_sourceX + part * m_buttonWidth;
}

i32 cQNWinComboBox::GetButtonPart() const {
    // An image less than four pixels wide gives a part width of 0, which must not be divided by.
    return m_buttonWidth == 0 ? 0 : (m_buttonPartX - m_sourceX) / m_buttonWidth;
}

sQNRect cQNWinComboBox::GetButtonRect() const {
    return {m_buttonLeft, m_buttonTop, m_buttonLeft + m_buttonWidth, m_buttonTop + m_buttonHeight};
}

// Draws just the button, as the text belongs to the child edit. The button rectangle is relative
// to the window and is shifted to the draw rectangle's corner first.
bool cQNWinComboBox::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& d = GetDrawRectRef();
    const sQNRect button = QNOffsetRect(GetButtonRect(), {d.left, d.top});
    if (m_buttonImage) {
        if (!target->Lock(0x10)) {
            return false;
        }
        const sQNRect part{m_buttonPartX, m_sourceY, m_buttonPartX + m_buttonWidth,
                           m_sourceY + m_buttonHeight};
        target->Blit(m_buttonImage, &part, &button, nullptr);
        target->Unlock(0x10);
    } else {
        target->DrawBevel(&button, m_buttonColour, !m_open, true);
    }
    return true;
}

// The drop-down list ----------------------------------------------------------------------

bool cQNWinComboBox::DropDown() {
    if (m_open) {
        return false;
    }
    auto* list = new (std::nothrow) cQNWinListBox(true);
    if (!list) {
        return false;
    }
    // Keeps the list alive through the modal run and the Shutdown after it, until the Release
    // below.
    list->AddRef();
    // Set before the modal run, because input handled during it could otherwise open a second list
    // or change the enabled state.
    m_open = true;
    ShowPart(2);
    Invalidate();
    const sQNRect& abs = GetAbsRectRef();
    list->SetID(kQNComboListId);
    // Directly below the combo, in absolute coordinates and with the same width.
    list->SetRect(abs.left, abs.bottom, abs.right, abs.bottom + GetHeight());
    list->cQNWin::SetColor(cQNWin::GetColor());
    list->SetFont(m_font);
    for (u32 state = 0; state < 3; ++state) {
        // An unset colour is left out, so the list keeps its own for that state.
        if (m_textColours[state] != kUnset) {
            list->SetColor(state, m_textColours[state]);
        }
    }
    list->SetOutlineBorder(true);
    list->SetBorderColors(m_listBorderColour, m_listBorderColour);
    list->SetHighlightColor(m_highlightColour);
    list->SetHighlightAlpha(m_highlightAlpha);
    list->SetScrollBarGap(0, 0);
    list->SetMargins(m_marginX, m_marginY);
    for (cQNString& item : m_items) {
        list->InsertItem(item, -2);
    }
    list->SetSelection(m_selection, false);
    cQNWinManager* manager = GetWinManager();
    const u32 result = manager ? manager->DoModal(list) : 0xFFFFFFFF;
    // Without a manager the result 0xFFFFFFFF becomes -1, which SetSelection refuses, so the
    // selection stays and nobody is notified. A valid index is notified even if it was selected
    // before.
    SetSelection(static_cast<i32>(result), true);
    list->Shutdown();
    list->Release();
    m_open = false;
    ShowPart(1);
    Invalidate();
    return true;
}

// Tells the target twice, once with the window and once with the ID, so it can act on whichever it
// knows.
bool cQNWinComboBox::NotifySelectionChanged() {
    cQNWin* target = GetNotifyTarget();
    SendMessage(target, kQNEventNotify, kQNComboSelChanged,
                reinterpret_cast<QNWord>(static_cast<cQNWin*>(this)), 0);
    SendMessage(target, kQNEventNotify, kQNComboSelChangedId, cQNWin::GetID(), 0);
    return true;
}

// Items -----------------------------------------------------------------------------------

bool cQNWinComboBox::GetItemAt(i32 index, cQNString** out) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    *out = &m_items[static_cast<size_t>(index)];
    return true;
}

bool cQNWinComboBox::RemoveItem(i32 index) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    m_items.erase(m_items.begin() + index);
    return true;
}

// Removes the first equal item only. RemoveItem is not reached when nothing was found.
bool cQNWinComboBox::RemoveString(cIQNString* text) {
    i32 index = -1;
    return FindString(&index, text) && RemoveItem(index);
}

bool cQNWinComboBox::RemoveAll() {
    m_items.clear();
    // -1 means no selection.
    m_selection = -1;
    return true;
}

// Index -2 appends, and so does an index past the end: with three items, 7 inserts at 3. Other
// negative values are refused, and a null text becomes an empty item.
bool cQNWinComboBox::InsertString(const char* text, i32 index) {
    const i32 count = GetCount();
    if (index < 0 && index != -2) {
        return false;
    }
    const i32 at = (index == -2 || index >= count) ? count : index;
    m_items.insert(m_items.begin() + at, cQNString(text ? text : ""));
    return true;
}

// The one way to change to another item. An index out of range returns false before anything is
// touched, which the arrow keys and a cancelled list rely on. Setting the same index again still
// notifies if asked to.
bool cQNWinComboBox::SetSelection(i32 index, bool notify) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    m_selection = index;
    if (cIQNWinTextEdit* edit = GetTextEditChild()) {
        edit->SetText(m_items[static_cast<size_t>(index)]);
    }
    Invalidate();
    if (notify) {
        NotifySelectionChanged();
    }
    return true;
}

// Answers true even with no selection; the index is then -1 and the text is left as the caller
// passed it.
bool cQNWinComboBox::GetSelectedText(i32* index, cIQNString* out) {
    *index = m_selection;
    GetItemText(m_selection, out);
    return true;
}

i32 cQNWinComboBox::GetSelection() {
    return m_selection;
}

bool cQNWinComboBox::GetItemText(i32 index, cIQNString* out) {
    cQNString* item = nullptr;
    if (!GetItemAt(index, &item)) {
        return false;
    }
    out->Assign(item->Text().data(), item->Size());
    return true;
}

// Compares whole strings and stops at the first match; without one, the index is left untouched.
bool cQNWinComboBox::FindString(i32* index, cIQNString* text) {
    const cQNString wanted(text);
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].Text() == wanted.Text()) {
            *index = static_cast<i32>(i);
            return true;
        }
    }
    return false;
}

// The interface ---------------------------------------------------------------------------

cQNWin* cQNWinComboBox::GetWindow() {
    return this;
}

// Creates the edit if there is none yet, so the owner can set it up before Init. The pointer is
// borrowed and null if the edit could not be made.
cIQNWinTextEdit* cQNWinComboBox::GetTextEdit() {
    if (!GetTextEditChild()) {
        CreateTextEdit();
    }
    return GetTextEditChild();
}

bool cQNWinComboBox::SetFont(cIQNFont* font) {
    QNHoldReference(m_font, font);
    if (cIQNWinTextEdit* edit = GetTextEditChild()) {
        edit->SetFont(font);
    }
    return true;
}

// Accepts the states 0 to 2 and does nothing further when the colour is unchanged. The list takes
// these colours over the next time it opens.
bool cQNWinComboBox::SetColor(u32 state, u32 colour) {
    if (state > 2) {
        return false;
    }
    if (m_textColours[state] != colour) {
        m_textColours[state] = colour;
        Invalidate();
        if (cIQNWinTextEdit* edit = GetTextEditChild()) {
            edit->SetColor(state, colour);
        }
    }
    return true;
}

u32 cQNWinComboBox::GetColor(u32 state) {
    return state > 2 ? kUnset : m_textColours[state];
}

bool cQNWinComboBox::ResetColor(u32 state) {
    return SetColor(state, kUnset);
}

bool cQNWinComboBox::SetHighlightColor(u32 colour) {
    m_highlightColour = colour;
    if (cIQNWinTextEdit* edit = GetTextEditChild()) {
        edit->SetHighlightColor(colour);
    }
    return true;
}

// Limits the value to 0 to 1, so 1.5 is stored as 1, and hands the edit the limited value.
bool cQNWinComboBox::SetHighlightAlpha(float alpha) {
    m_highlightAlpha = alpha < 0 ? 0.0f : (alpha > 1 ? 1.0f : alpha);
    if (cIQNWinTextEdit* edit = GetTextEditChild()) {
        edit->SetHighlightAlpha(m_highlightAlpha);
    }
    return true;
}

bool cQNWinComboBox::IsEditable() {
    return m_editable;
}

// The flag is stored as well, for an edit that is created later.
bool cQNWinComboBox::SetEditable(bool on) {
    if (cIQNWinTextEdit* edit = GetTextEditChild()) {
        edit->SetEditable(on);
    }
    m_editable = on;
    return true;
}

bool cQNWinComboBox::SetListBorderColor(u32 colour) {
    m_listBorderColour = colour;
    return true;
}

bool cQNWinComboBox::GetListBorderColor(u32* out) {
    *out = m_listBorderColour;
    return true;
}

// The image holds four button parts side by side, so a strip 64 wide gives parts of 16. A source
// rectangle selects the strip within a larger image; without one the whole image is used. With no
// image the button is 16 wide and as high as the combo.
bool cQNWinComboBox::SetButtonImage(cQNBuffer* image, const sQNRect* source) {
    QNHoldReference(m_buttonImage, image);
    if (image && source) {
        m_sourceX = source->left;
        m_sourceY = source->top;
        m_buttonWidth = source->Width() / 4;
        m_buttonHeight = source->Height();
    } else if (image) {
        m_sourceX = 0;
        m_sourceY = 0;
        m_buttonWidth = static_cast<i32>(image->GetWidth()) / 4;
        m_buttonHeight = static_cast<i32>(image->GetHeight());
    } else {
        m_sourceX = 0;
        m_sourceY = 0;
        m_buttonWidth = 16;
        m_buttonHeight = GetHeight();
    }
    // Grows the combo where the button would not fit and never makes it smaller.
    SetSize(std::max(GetWidth(), m_buttonWidth), std::max(GetHeight(), m_buttonHeight));
    return true;
}

bool cQNWinComboBox::SetButtonColor(u32 colour) {
    m_buttonColour = colour;
    Invalidate();
    return true;
}

bool cQNWinComboBox::GetButtonColor(u32* out) {
    *out = m_buttonColour;
    return true;
}

bool cQNWinComboBox::SetButtonGap(i8 gap) {
    m_buttonGap = gap;
    Layout(GetWidth(), GetHeight());
    return true;
}

bool cQNWinComboBox::GetButtonGap(i8* out) {
    *out = m_buttonGap;
    return true;
}

bool cQNWinComboBox::SetMargins(i8 x, i8 y) {
    m_marginX = x;
    m_marginY = y;
    if (cIQNWinTextEdit* edit = GetTextEditChild()) {
        edit->SetMargins(x, y, x, y);
        // The edit's minimum enters the combo's own limits and may change with its margins, so the
        // size is set again.
        SetSize(GetWidth(), GetHeight());
    }
    return true;
}

bool cQNWinComboBox::GetMargins(i8* x, i8* y) {
    *x = m_marginX;
    *y = m_marginY;
    return true;
}

// Makes an editable combo, or answers null if the allocation fails. The cast names the window's
// side, since a plain conversion to cIQNUnknown would be ambiguous between the two bases.
cIQNUnknown* QNCreateWinComboBox() {
    auto* combo = new (std::nothrow) cQNWinComboBox(true);
    return combo ? static_cast<cIQNWin*>(combo) : nullptr;
}

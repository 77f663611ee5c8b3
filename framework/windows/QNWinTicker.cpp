/*
 * Scrolls text through an off-screen buffer that Draw copies to its target. Items wait in m_queue
 * and move to m_active when they start; m_current is the one whose characters are being drawn at
 * the right edge, while earlier ones only drift left. When the clock in Draw passes the interval,
 * Step shifts the pixels and item positions by m_step, drops finished items and draws the current
 * character again. SetFont must come before adding items or Init, since both need the font.
 */
#include "QNWinTicker.h"

#include "QNCursorManager.h"
#include "QNWinResourceManager.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNFontBase.h"

#include <new>

sQNTickerItem::~sQNTickerItem() {
    if (font) {
        font->Release();
    }
}

cQNWinTicker::cQNWinTicker() {
    if (cIQNDisplay* display = QNWinDisplay()) {
        if (!display->CreateBuffer(&m_buffer)) {
            m_buffer = nullptr;
        }
    }
}

cQNWinTicker::~cQNWinTicker() {
    cQNWinTicker::Shutdown();
}

bool cQNWinTicker::QueryInterface(u32 iid, void** out) {
    if (iid == kIID_IQNWinTicker) {
        if (!out) {
            return false;
        }
        *out = static_cast<cIQNWinTicker*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinTicker::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinTicker::Release() {
    return cQNWin::Release();
}

bool cQNWinTicker::Init() {
    if (IsInitialized()) {
        return true;
    }
    // Its height is its font's line: without one there is no ticker.
    if (!m_font || !m_buffer) {
        return false;
    }
    m_offset = 0;
    m_clock.Restart();
    // The font sets the height, so this must come before the buffer is sized from GetHeight.
    SetHeight(m_font->GetLineHeight());
    const i32 width = GetWidth();
    const i32 height = GetHeight();
    if (width <= 0 || height <= 0 ||
        !m_buffer->Init(static_cast<u32>(width), static_cast<u32>(height), sQNPixelFormat(4),
                        nullptr, sQNZFormat{0}, 0, false)) {
        return false;
    }
    m_keyColour = QNWinColorById(0);
    m_buffer->SetColorKey(m_keyColour);
    if (m_buffer->Lock(1)) {
        m_buffer->FillAll(GetColor(), nullptr);
        m_buffer->Unlock(1);
    }
    m_current = nullptr;
    if (cQNCursorManager* cursors = GetCursorManager()) {
        SetCursor(cursors->GetCursor(17), false);
    }
    return cQNWin::Init();
}

bool cQNWinTicker::Shutdown() {
    // Clear comes first because it still repaints the buffer released below. Afterwards m_buffer
    // stays null, as only the constructor creates it, and Init requires it.
    Clear();
    if (m_font) {
        m_font->Release();
        m_font = nullptr;
    }
    if (m_buffer) {
        m_buffer->Release();
        m_buffer = nullptr;
    }
    return cQNWin::Shutdown();
}

void cQNWinTicker::SetCaption(cIQNString*) {}

bool cQNWinTicker::OnKeyDown(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
}

bool cQNWinTicker::OnKeyUp(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyUp, key, modifiers, 0);
}

cQNWin* cQNWinTicker::GetWindow() {
    return this;
}

sQNTickerItem* cQNWinTicker::NewItem(cIQNString* text, u32 colour, u32 background, u32 style) {
    if (!m_font) {
        return nullptr;
    }
    auto* item = new (std::nothrow) sQNTickerItem();
    if (!item) {
        return nullptr;
    }
    // Ids start at 1, which leaves 0 free for the callers to report failure.
    item->id = ++m_lastId;
    item->style = style;
    item->text = cQNString(text);
    // The item takes its own reference, given back in its destructor, so it does not depend on
    // m_font.
    item->font = m_font;
    m_font->AddRef();
    item->colour = colour;
    item->background = background;
    m_queue.push_back(item);
    return item;
}

u32 cQNWinTicker::AddMessageItem(cIQNString* text, u32 colour, u32 background, u32 style,
                                 const sQNMessage* message) {
    sQNTickerItem* item = NewItem(text, colour, background, style);
    if (!item) {
        return 0;
    }
    // Without a message the id stays 0, and OnLButtonDown then posts nothing.
    if (message) {
        item->message = *message;
    }
    return item->id;
}

u32 cQNWinTicker::AddCallbackItem(cIQNString* text, u32 colour, u32 background, u32 style,
                                  QNTickerCallback callback, QNWord user) {
    sQNTickerItem* item = NewItem(text, colour, background, style);
    if (!item) {
        return 0;
    }
    item->callback = callback;
    item->user = user;
    return item->id;
}

bool cQNWinTicker::RemoveItem(u32 id) {
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if ((*it)->id == id) {
            delete *it;
            m_queue.erase(it);
            return true;
        }
    }
    return false;
}

void cQNWinTicker::Clear() {
    for (sQNTickerItem* item : m_queue) {
        delete item;
    }
    for (sQNTickerItem* item : m_active) {
        delete item;
    }
    m_queue.clear();
    m_active.clear();
    // These were borrowed from the items just deleted, so Step must not find them again.
    m_current = nullptr;
    m_currentFont = nullptr;
    if (m_buffer && m_buffer->IsInitialized() && m_buffer->Lock(1)) {
        m_buffer->FillAll(GetColor(), nullptr);
        m_buffer->Unlock(1);
    }
}

bool cQNWinTicker::SetFont(cIQNFont* font) {
    if (m_font || !font) {
        return false;
    }
    font->AddRef();
    m_font = font;
    return true;
}

void cQNWinTicker::SetStep(i32 pixels) {
    m_step = pixels;
}

void cQNWinTicker::SetInterval(u32 milliseconds) {
    m_interval = milliseconds;
}

void cQNWinTicker::StartNext() {
    if (m_queue.empty()) {
        return;
    }
    sQNTickerItem* item = m_queue.front();
    m_queue.pop_front();
    Activate(item);
}

void cQNWinTicker::Activate(sQNTickerItem* item) {
    if (!item) {
        return;
    }
    // Items start 20 pixels beyond the right edge, the same gap NextItem builds into m_offset with
    // -20.
    const i32 start = GetWidth() + 20;
    item->left = start;
    item->right =
        start + (m_font ? m_font->GetTextWidth(item->text.Data(), item->text.Length()) : 0);
    m_active.push_back(item);
    if (!m_currentFont) {
        m_currentFont = item->font;
        m_currentStyle = item->style;
        m_currentColour = item->colour;
    }
}

// Makes the newest active item current, from its first character. Positions are set again because
// with an empty queue the item may be one that has already run. With m_offset at -20 the first
// character belongs at width + 20, equal to left, and slides in as m_offset grows.
void cQNWinTicker::NextItem() {
    StartNext();
    if (m_active.empty()) {
        m_current = nullptr;
        m_currentChar = 0;
        return;
    }
    // The one just started, or with an empty queue the last drawn, which runs again.
    m_current = m_active.back();
    m_currentFont = m_current->font;
    m_currentStyle = m_current->style;
    m_currentColour = m_current->colour;
    m_currentChar = 0;
    const i32 start = GetWidth() + 20;
    m_current->left = start;
    m_current->right =
        start + m_current->font->GetTextWidth(m_current->text.Data(), m_current->text.Length());
    m_offset = -20;
}

// NextItem may append to m_active during this loop; a std::list keeps its iterators valid then. It
// has to run before the delete, because it moves m_current and m_currentFont off the item that is
// going.
void cQNWinTicker::MoveItems() {
    for (auto it = m_active.begin(); it != m_active.end();) {
        sQNTickerItem* item = *it;
        item->left -= m_step;
        item->right -= m_step;
        if (item->right >= 0) {
            ++it;
            continue;
        }
        if (item == m_current) {
            NextItem();
        }
        if (item == m_current) {
            // It ran again: keep it.
            ++it;
            continue;
        }
        delete item;
        it = m_active.erase(it);
    }
}

// The current character is drawn again at each step, m_offset pixels from the right edge, so more
// of it shows each time. With an advance of 7 and a step of 2, m_offset goes 2, 4, 6, 8; the next
// character then begins with the remaining 1, so no pixels are lost between characters.
void cQNWinTicker::Step() {
    if (!m_buffer || !m_buffer->IsInitialized()) {
        return;
    }
    const i32 w = static_cast<i32>(m_buffer->GetWidth());
    const i32 h = static_cast<i32>(m_buffer->GetHeight());
    const i32 s = m_step;
    // For a width of 200 and a step of 2, the pixels from 2 to 200 move to 0 to 198, and the strip
    // from 198 is cleared for new text.
    if (s > 0 && s < w && m_buffer->Lock(0x10)) {
        const sQNRect from{s, 0, w, h};
        const sQNRect to{0, 0, w - s, h};
        m_buffer->Blit(m_buffer, &from, &to, nullptr);
        m_buffer->Unlock(0x10);
    }
    if (m_buffer->Lock(1)) {
        const sQNRect strip{w - s, 0, w, h};
        m_buffer->FillRect(GetColor(), &strip, nullptr);
        m_buffer->Unlock(1);
    }
    m_offset += s;
    MoveItems();
    if (m_active.empty()) {
        NextItem();
    }
    if (!m_current || m_currentChar >= m_current->text.Length() || !m_currentFont) {
        NextItem();
        return;
    }
    // Unsigned, so codes above 127 do not turn negative.
    const u8 c = static_cast<u8>(m_current->text.Data()[m_currentChar]);
    const i32 advance = m_currentFont->GetAdvance(c);
    // A background equal to the key colour means no box behind the text.
    if (m_current->background != m_keyColour && m_buffer->Lock(1)) {
        const sQNRect behind{w - m_offset - 1, 0, w, h};
        m_buffer->FillRect(m_current->background, &behind, nullptr);
        m_buffer->Unlock(1);
    }
    if ((m_currentStyle & QNTICKER_UNDERLINE) && m_buffer->Lock(4)) {
        m_buffer->DrawLine(w - m_offset - 1, h - 1, w + 1, h - 1, m_currentColour, 1);
        m_buffer->Unlock(4);
    }
    if (m_currentFont->LockTarget(m_buffer)) {
        cQNString one(reinterpret_cast<const char*>(&c), 1);
        m_currentFont->DrawString(m_buffer, w - m_offset, 0, &one, m_currentColour);
        m_currentFont->UnlockTarget(m_buffer);
    }
    if (m_offset >= advance) {
        ++m_currentChar;
        m_offset -= advance;
    }
}

bool cQNWinTicker::Draw() {
    // A late call still makes one step only: after 200 ms with the defaults the text moves 2
    // pixels.
    if (m_clock.GetElapsed() > m_interval) {
        Step();
        m_clock.Restart();
        MarkDirty();
    }
    cQNBuffer* target = GetDrawTarget();
    if (target && m_buffer && m_buffer->IsInitialized() && target->Lock(0x10)) {
        sQNRect all{0, 0, 0, 0};
        m_buffer->GetRect(&all);
        target->Blit(m_buffer, &all, &GetDrawRectRef(), nullptr);
        target->Unlock(0x10);
    }
    return true;
}

sQNTickerItem* cQNWinTicker::ItemAtX(i32 x) {
    for (sQNTickerItem* item : m_active) {
        // The right end is excluded, so items that touch do not both claim the same x.
        if (item->left <= x && x < item->right) {
            return item;
        }
    }
    return nullptr;
}

bool cQNWinTicker::OnLButtonDown(i32 x, i32, u32) {
    if (sQNTickerItem* item = ItemAtX(x)) {
        if (item->callback) {
            item->callback(item->id, item->user);
        }
        if (item->message.id != 0) {
            if (cQNMessageServer* server = QNWinMessageServer()) {
                server->Post(&item->message);
            }
        }
    }
    return true;
}

cIQNUnknown* QNCreateWinTicker() {
    auto* ticker = new (std::nothrow) cQNWinTicker();
    // Goes through cIQNWin because the class has two cIQNUnknown bases.
    return ticker ? static_cast<cIQNWin*>(ticker) : nullptr;
}

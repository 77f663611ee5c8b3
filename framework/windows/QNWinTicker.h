// A one-line news ticker: queued text items crawl from right to left through the ticker's
// own pixels, drawn character by character at the right edge; with an empty queue the last
// item runs again. A click on an item calls its callback and posts its message.
#pragma once

#include "QNWin.h"

#include "framework/core/QNStopwatch.h"

#include <list>

class cIQNFont;

enum : u32 {
    kCLSID_QNWinTicker = 0xE32F0B31,
    kIID_IQNWinTicker = 0x032F0B3C,
    QNTICKER_UNDERLINE = 0x1,
};

using QNTickerCallback = void (*)(u32 id, QNWord user);

struct sQNTickerItem {
    u32 id = 0;
    u32 style = 0;
    cQNString text;
    cIQNFont* font = nullptr; // one reference
    i32 left = 0;
    i32 right = 0;
    u32 colour = 0;
    u32 background = 0;
    sQNMessage message{0, 0, 0, 0};
    QNTickerCallback callback = nullptr;
    QNWord user = 0;

    sQNTickerItem() = default;
    sQNTickerItem(const sQNTickerItem&) = delete;
    sQNTickerItem& operator=(const sQNTickerItem&) = delete;
    ~sQNTickerItem();
};

class cIQNWinTicker : public cIQNUnknown {
public:
    // 0 while no font is set; else the queued item's id.
    virtual u32 AddMessageItem(cIQNString* text, u32 colour, u32 background, u32 style,
                               const sQNMessage* message) = 0;
    virtual u32 AddCallbackItem(cIQNString* text, u32 colour, u32 background, u32 style,
                                QNTickerCallback callback, QNWord user) = 0;
    // Only queued items can go.
    virtual bool RemoveItem(u32 id) = 0;
    virtual void Clear() = 0;
    // Once only: false when a font is set.
    virtual bool SetFont(cIQNFont* font) = 0;
    virtual void SetStep(i32 pixels) = 0;
    virtual void SetInterval(u32 milliseconds) = 0;
    virtual cQNWin* GetWindow() = 0;
    virtual void StartNext() = 0;
    virtual void Activate(sQNTickerItem* item) = 0;

protected:
    ~cIQNWinTicker() = default;
};

// The interface comes first in the object, the window after it.
class cQNWinTicker : public cIQNWinTicker, public cQNWin {
public:
    cQNWinTicker();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    void SetCaption(cIQNString* caption) override;
    bool Draw() override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    ~cQNWinTicker() override;

    u32 AddMessageItem(cIQNString* text, u32 colour, u32 background, u32 style,
                       const sQNMessage* message) override;
    u32 AddCallbackItem(cIQNString* text, u32 colour, u32 background, u32 style,
                        QNTickerCallback callback, QNWord user) override;
    bool RemoveItem(u32 id) override;
    void Clear() override;
    bool SetFont(cIQNFont* font) override;
    void SetStep(i32 pixels) override;
    void SetInterval(u32 milliseconds) override;
    cQNWin* GetWindow() override;
    void StartNext() override;
    void Activate(sQNTickerItem* item) override;

    const std::list<sQNTickerItem*>& GetActiveItems() const { return m_active; }
    const std::list<sQNTickerItem*>& GetQueue() const { return m_queue; }
    cQNBuffer* GetBuffer() const { return m_buffer; }
    i32 GetCharacterOffset() const { return m_offset; }
    sQNTickerItem* GetCurrentItem() const { return m_current; }

private:
    sQNTickerItem* NewItem(cIQNString* text, u32 colour, u32 background, u32 style);
    void Step();
    void MoveItems();
    void NextItem();
    sQNTickerItem* ItemAtX(i32 x);

    cQNStopwatch m_clock{kQNStopwatchMilliseconds, 0};
    i32 m_offset = 0;
    cQNBuffer* m_buffer = nullptr;
    u32 m_currentStyle = 0;
    sQNTickerItem* m_current = nullptr;
    u32 m_currentChar = 0; // index into the current item's text
    u32 m_lastId = 0;
    cIQNFont* m_font = nullptr;
    cIQNFont* m_currentFont = nullptr;
    u32 m_currentColour = 0;
    std::list<sQNTickerItem*> m_active;
    std::list<sQNTickerItem*> m_queue;
    i32 m_step = 2;
    u32 m_interval = 50;
    u32 m_keyColour = 0;
};

cIQNUnknown* QNCreateWinTicker();

// The progress popup: a small frame with a caption and a sunken bar, made while the
// program is busy outside its message loop. It holds the mouse capture and the keyboard
// focus and swallows all input while it is up, and every change repaints and presents a
// frame at once. There is at most one.
#pragma once

#include "framework/core/QNString.h"
#include "framework/windows/IUIFrameWin.h"

class cPopupHandler : public cIQNWinHandler {
public:
    cPopupHandler(const cPopupHandler&) = delete;
    cPopupHandler& operator=(const cPopupHandler&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    // Both move the module's live count; the last Release deletes the handler.
    u32 AddRef() override;
    u32 Release() override;
    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override;
    virtual ~cPopupHandler();

    // The popup that is up, or null.
    static cPopupHandler* Current();
    // Opens the popup unless one is up, then sets its range and caption.
    static void Show(u32 minimum, u32 maximum, const cQNString* caption);
    static void Close();

    void SetRange(u32 minimum, u32 maximum);
    void SetValue(u32 value);
    void SetCaption(const cQNString& text);

    // Window ids inside the popup.
    enum : u32 {
        kBarPanelID = 1,
        kFilledID = 2,
        kEmptyID = 3,
        kLowerPanelID = 4,
    };
    // The right edge of the filled part for a value: 31 to 236.
    static i32 BarX(u32 minimum, u32 maximum, u32 value);
    cIUIFrameWin* GetFrame() const { return m_frame; }
    bool IsFlippingSuspended() const { return m_flippingSuspended; }

private:
    cPopupHandler();
    static bool Open();
    bool Build();
    bool Teardown();
    void UpdateBar();
    void Refresh();

    cIUIFrameWin* m_frame = nullptr;
    u32 m_minimum = 0;
    u32 m_maximum = 100;
    u32 m_value = 0;
    cQNString* m_caption = nullptr;
    bool m_flippingSuspended = false;
    u32 m_count = 0;
};

// The toolkit's own message box: the caption, the text and a row of result buttons in a
// box centred on the root window, run modally; a click, Enter, Esc or Alt+F4 ends the run
// with the button's result.
#pragma once

#include "QNWinModal.h"

class cIQNWinBtn;
class cIQNWinLabel;

enum : u32 {
    kCLSID_QNWinStdMsgBox = 0x593,
    kIID_IQNWinStdMsgBox = 0x57C,
};

// Results of message boxes.
enum : u32 {
    kQNResultAbort = 0x53018146,
    kQNResultCancel = 0x53018147,
    kQNResultIgnore = 0x53018148,
    kQNResultNo = 0x53018149,
    kQNResultOK = 0x5301814A,
    kQNResultRetry = 0x5301814B,
    kQNResultYes = 0x5301814C,
    kQNResultNoBox = 0xFFFFFFFF,
};

class cIQNWinStdMsgBox : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    virtual bool SetText(cIQNString* text, u32 style) = 0;
    virtual bool Setup(cIQNString* text, cIQNString* caption, u32 style) = 0;
    virtual bool Shutdown() = 0;
    virtual void SetCaptionColorRGB(u8 r, u8 g, u8 b) = 0;
    virtual void SetCaptionColor(u32 pixel) = 0;

protected:
    ~cIQNWinStdMsgBox() = default;
};

class cQNWinStdMsgBox : public cQNWinModal, public cIQNWinStdMsgBox {
public:
    cQNWinStdMsgBox();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    bool Draw() override;
    bool OnChar(u8 character) override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    bool OnNotify(u32 code, QNWord sender) override;
    ~cQNWinStdMsgBox() override;

    cQNWin* GetWindow() override;
    bool SetText(cIQNString* text, u32 style) override;
    bool Setup(cIQNString* text, cIQNString* caption, u32 style) override;
    void SetCaptionColorRGB(u8 r, u8 g, u8 b) override;
    void SetCaptionColor(u32 pixel) override;

    // One result button, with the caller's reference; null for a result that has none.
    cIQNWinBtn* AddResultButton(u32 result);

    cIQNWinBtn* GetFirstButton() const { return m_first; }
    cIQNWinBtn* GetLastButton() const { return m_last; }
    cIQNWinLabel* GetCaptionLabel() const { return m_captionLabel; }
    cIQNWinLabel* GetTextLabel() const { return m_textLabel; }
    u32 GetStyle() const { return m_style; }

private:
    // Gives up the box's own references on its children and forgets the background.
    void ForgetChildren();
    bool Widen(i32* width, i32* height);

    cQNString m_text;
    u32 m_style = 0;
    u32 m_captionColour = 0;
    cIQNWinBtn* m_first = nullptr;
    cIQNWinBtn* m_last = nullptr;
    cIQNWinLabel* m_captionLabel = nullptr;
    cIQNWinLabel* m_textLabel = nullptr;
    cQNBuffer* m_background = nullptr;
    u32 m_light = 0;
    u32 m_dark = 0;
};

cIQNUnknown* QNCreateWinStdMsgBox();

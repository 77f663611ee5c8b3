// A container for dialogs: a framed window with a centred title, a picture or a plain
// colour behind its controls; it can be dragged, makes every standard control as its child
// in one call, and hands its children's notifications to one callback of its owner. A
// button with the ID 0 inside it ends the dialog's modal run.
#pragma once

#include "QNWin.h"

class cIQNFont;

enum : u32 {
    kIID_IQNWinDialog = 0x20FEDAA6,
};

// Background modes.
enum : u32 {
    kQNDialogFramed = 0,
    kQNDialogPicture = 1,
    kQNDialogColour = 2,
};

// (notification code, the notification's b word, the owner's value).
using QNDialogCallback = void (*)(u32 code, QNWord sender, QNWord user);

// Every create operation answers the control's window (owned by the dialog through the
// tree: no reference for the caller), or null when it could not be made or added.
class cIQNWinDialog : public cIQNUnknown {
public:
    virtual bool SetControlFont(cIQNFont* font) = 0;
    virtual cQNWin* CreateListBox(const sQNRect& rect) = 0;
    virtual cQNWin* CreateBitmap(const sQNRect& rect, cQNBuffer* buffer) = 0;
    virtual cQNWin* CreateButton(const sQNRect& rect, cIQNString* caption) = 0;
    virtual cQNWin* CreateComboBox(const sQNRect& rect, u32 style) = 0;
    virtual cQNWin* CreateTextEdit(const sQNRect& rect) = 0;
    virtual cQNWin* CreateSlider(const sQNRect& rect, i32 minimum, i32 maximum, i32 value,
                                 u32 orientation) = 0;
    virtual cQNWin* CreateScrollBar(const sQNRect& rect, i32 minimum, i32 maximum, i32 value,
                                    u32 orientation) = 0;
    virtual cQNWin* CreateSpinBox(const sQNRect& rect, i32 minimum, i32 maximum, i32 value) = 0;
    virtual cQNWin* CreateLabel(const sQNRect& rect, cIQNString* caption, u32 alignment,
                                u8 transparent) = 0;
    virtual cQNWin* CreateTextBox(const sQNRect& rect, cIQNString* text) = 0;
    virtual cQNWin* CreateCheckBox(const sQNRect& rect, cIQNString* caption) = 0;
    virtual cQNWin* CreateButtonGroup(const sQNRect& rect, cIQNString* caption) = 0;
    virtual cQNWin* CreateLineGraph(const sQNRect& rect) = 0;
    virtual cQNWin* CreateBarGraph(const sQNRect& rect) = 0;
    virtual cQNWin* CreateXYGraph(const sQNRect& rect) = 0;
    virtual void GetFrameInsets(sQNRect* out) = 0;
    virtual u32 GetMode() = 0;
    virtual void SetNotifyCallback(QNDialogCallback callback, QNWord user) = 0;

protected:
    ~cIQNWinDialog() = default;
};

class cQNWinDialog : public cQNWin, public cIQNWinDialog {
public:
    explicit cQNWinDialog(u32 mode);

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    bool Draw() override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    bool OnNotify(u32 code, QNWord sender) override;
    ~cQNWinDialog() override;

    bool SetControlFont(cIQNFont* font) override;
    cQNWin* CreateListBox(const sQNRect& rect) override;
    cQNWin* CreateBitmap(const sQNRect& rect, cQNBuffer* buffer) override;
    cQNWin* CreateButton(const sQNRect& rect, cIQNString* caption) override;
    cQNWin* CreateComboBox(const sQNRect& rect, u32 style) override;
    cQNWin* CreateTextEdit(const sQNRect& rect) override;
    cQNWin* CreateSlider(const sQNRect& rect, i32 minimum, i32 maximum, i32 value,
                         u32 orientation) override;
    cQNWin* CreateScrollBar(const sQNRect& rect, i32 minimum, i32 maximum, i32 value,
                            u32 orientation) override;
    cQNWin* CreateSpinBox(const sQNRect& rect, i32 minimum, i32 maximum, i32 value) override;
    cQNWin* CreateLabel(const sQNRect& rect, cIQNString* caption, u32 alignment,
                        u8 transparent) override;
    cQNWin* CreateTextBox(const sQNRect& rect, cIQNString* text) override;
    cQNWin* CreateCheckBox(const sQNRect& rect, cIQNString* caption) override;
    cQNWin* CreateButtonGroup(const sQNRect& rect, cIQNString* caption) override;
    cQNWin* CreateLineGraph(const sQNRect& rect) override;
    cQNWin* CreateBarGraph(const sQNRect& rect) override;
    cQNWin* CreateXYGraph(const sQNRect& rect) override;
    void GetFrameInsets(sQNRect* out) override;
    u32 GetMode() override;
    void SetNotifyCallback(QNDialogCallback callback, QNWord user) override;

    // A derived class (or the owner) sets the frame or picture before Init; one reference.
    void SetFrameImage(cQNBuffer* image);
    cQNBuffer* GetFrameImage() const { return m_frameImage; }
    cIQNFont* GetControlFont() const { return m_controlFont; }
    cIQNFont* GetCaptionFont() const { return m_captionFont; }

private:
    // Gives the control its ID and rect and adds it; the caller's one reference on the
    // window is handed over. A refused child is destroyed: null.
    cQNWin* Adopt(cQNWin* control, const sQNRect& rect);
    // A control the dialog constructs itself.
    template <class T> cQNWin* Construct(const sQNRect& rect);

    cIQNFont* m_controlFont = nullptr;
    cIQNFont* m_captionFont = nullptr;
    cQNBuffer* m_frameImage = nullptr;
    sQNRect m_insets{0, 0, 0, 0};
    QNDialogCallback m_callback = nullptr;
    QNWord m_user = 0;
    u32 m_mode;
};

// The next control ID of the run: never 0, never given twice.
u32 QNNextDialogControlID();

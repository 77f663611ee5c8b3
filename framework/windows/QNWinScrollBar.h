// A slider framed by a decrease and an increase arrow: the value moves by line steps on the
// arrows (repeating while held), by page steps on the track either side of the thumb, and
// follows the dragged thumb. It draws plain fills or a strip of twelve parts, six for a
// horizontal bar and six for a vertical one.
#pragma once

#include "QNWinSlider.h"
#include "framework/core/QNStopwatch.h"

enum : u32 {
    kCLSID_QNWinScrollBar = 0x61325A2E,
    kIID_IQNWinScrollBar = 0x61325A2D,
};

// Parts of a scroll bar.
enum : i32 {
    kQNScrollNone = 0,
    kQNScrollLineDecrease = 1,
    kQNScrollLineIncrease = 2,
    kQNScrollPageDecrease = 3,
    kQNScrollPageIncrease = 4,
    kQNScrollThumb = 5,
};

// Unless said, every operation answers true.
class cIQNWinScrollBar : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    // The same object's slider interface, no reference added.
    virtual cIQNWinSlider* GetSlider() = 0;
    virtual bool SetValue(i32 value) = 0;
    virtual i32 GetValue() = 0;
    virtual bool SetRange(i32 minimum, i32 maximum) = 0;
    virtual bool GetRange(i32* minimum, i32* maximum) = 0;
    // 1 and 2 are kept, anything else becomes 0.
    virtual bool SetOrientation(i32 orientation) = 0;
    virtual i32 GetOrientation() = 0;
    // A step of 0 answers false.
    virtual bool SetPageStep(i32 step) = 0;
    virtual u32 GetPageStep() = 0;
    virtual bool SetLineStep(i32 step) = 0;
    virtual u32 GetLineStep() = 0;
    // A line count of 0 spans the range by ones; a page count of 0 is the line count.
    virtual void SetStepCounts(u32 lineCount, u32 pageCount) = 0;
    // Only the second argument is used: the image.
    virtual bool SetImage(u32 unused, cQNBuffer* image, u32 unused2) = 0;
    // out = {min width, min height, max width, max height}; false unless horizontal or
    // vertical.
    virtual bool GetSizeLimits(sQNRect* out) = 0;

protected:
    ~cIQNWinScrollBar() = default;
};

// The scroll bar's SetOrientation answers a bool where the slider's answers nothing; one
// class cannot override both under one name, so the bar's goes through this step.
class cQNWinScrollBarInterface : public cIQNWinScrollBar {
public:
    bool SetOrientation(i32 orientation) final { return SetBarOrientation(orientation); }

protected:
    ~cQNWinScrollBarInterface() = default;
    virtual bool SetBarOrientation(i32 orientation) = 0;
};

class cQNWinScrollBar : public cQNWinSlider, public cQNWinScrollBarInterface {
public:
    cQNWinScrollBar();

    using cQNWinSlider::SetRect;

    // The window's operations.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Draw() override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    ~cQNWinScrollBar() override;
    void Layout() override;
    // After the slider's.
    virtual void LineDecrease();
    virtual void LineIncrease();
    virtual void PageDecrease();
    virtual void PageIncrease();
    virtual bool PartFromPoint(i32* part, i32 x, i32 y);
    virtual i32 GetArrowWidth();
    virtual i32 GetArrowHeight();
    virtual u32 GetLineIndex();
    virtual i32 GetLineValue(u32 index);
    virtual u32 GetPageIndex();
    virtual i32 GetPageValue(u32 index);

    // The slider interface's, where the bar has its own.
    bool SetImage(cQNBuffer* image, const sQNRect* source) override;

    // The bar's interface.
    cQNWin* GetWindow() override;
    cIQNWinSlider* GetSlider() override;
    bool SetValue(i32 value) override;
    i32 GetValue() override;
    bool SetRange(i32 minimum, i32 maximum) override;
    bool GetRange(i32* minimum, i32* maximum) override;
    i32 GetOrientation() override;
    bool SetPageStep(i32 step) override;
    u32 GetPageStep() override;
    bool SetLineStep(i32 step) override;
    u32 GetLineStep() override;
    void SetStepCounts(u32 lineCount, u32 pageCount) override;
    bool SetImage(u32 unused, cQNBuffer* image, u32 unused2) override;
    bool GetSizeLimits(sQNRect* out) override;

    u32 GetLineCount() const { return m_lineCount; }
    u32 GetPageCount() const { return m_pageCount; }
    i32 GetPressedPart() const { return m_pressedPart; }
    bool IsRepeatActive() const { return m_repeatActive; }

protected:
    bool SetBarOrientation(i32 orientation) override;

private:
    // The range's width in 64 bits: it may span all of i32.
    i64 Span() const { return static_cast<i64>(m_maximum) - m_minimum; }
    void StepBy(i64 delta);
    void RunPart(i32 part);
    u32 IndexOf(u32 count);
    i32 ValueOf(u32 count, u32 index);

    u32 m_lineCount = 32;
    u32 m_pageCount = 32;
    cQNStopwatch m_repeatTimer{kQNStopwatchMilliseconds, 0};
    i32 m_pressedPart = kQNScrollNone;
    bool m_repeatActive = true;
};

// The class registry's creation function: the bar's interface, with no reference yet.
cIQNUnknown* QNCreateWinScrollBar();

// A small progress window on the root: a line of text over a bar that fills as the work
// goes on. Made, moved on and closed by the progress box manager.
#pragma once

#include "QNWin.h"

class cIQNFont;

class cQNWinProgressBox : public cQNWin {
public:
    // Joins the manager's list (newest first); leaves it when destroyed.
    cQNWinProgressBox();

    using cQNWin::SetRect;

    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    bool Draw() override;
    ~cQNWinProgressBox() override;

    // One reference; the image's magenta is transparent.
    void SetImage(cQNBuffer* image);
    void SetValue(u32 value);

    // The text is borrowed: the caller keeps it alive while the box exists. A maximum of
    // 0 counts as 1.
    void SetText(cIQNString* text) { m_text = text; }
    void SetMaximum(u32 maximum) { m_maximum = maximum == 0 ? 1 : maximum; }
    void SetBarColors(u32 bar, u32 remainder) {
        m_barColour = bar;
        m_remainderColour = remainder;
    }
    void SetWaiting(bool on) { m_waiting = on; }
    bool IsWaiting() const { return m_waiting; }
    float GetPixelsPerUnit() const { return m_pixelsPerUnit; }
    u32 GetValue() const { return m_value; }
    // The filled part of the bar in the draw target's coordinates.
    sQNRect GetBarRect();

private:
    u32 m_maximum = 1;
    u32 m_value = 0;
    bool m_waiting = false;
    cIQNString* m_text = nullptr;
    cIQNFont* m_font = nullptr; // borrowed from the window resources
    i32 m_marginX = 3;
    i32 m_marginY = 3;
    i32 m_barWidth = 1;
    float m_pixelsPerUnit = 0;
    u32 m_barColour = 0;
    u32 m_remainderColour = 0;
    cQNBuffer* m_image = nullptr;
};

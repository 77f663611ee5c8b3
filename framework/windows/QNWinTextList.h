// A read-only list of two-column entries, each text wrapped into display lines in its
// column's font; it scrolls by lines and adds or removes its own vertical scroll bar.
#pragma once

#include "QNWin.h"

#include <vector>

class cIQNFont;
class cIQNWinScrollBar;

enum : u32 {
    kCLSID_QNWinTextList = 0x62FA8FD0,
    kIID_IQNWinTextList = 0x82FA8FD9,
    kQNTextListBarId = 0x5367C23D,
};

// Used in two ways: in m_entries it holds an entry's whole texts, in m_lines one display row, with
// a piece of each text or an empty string, and the entry's colours copied in.
struct sQNTextListItem {
    cQNString left;
    cQNString right;
    u32 leftColour = 0;
    u32 rightColour = 0;
};

class cIQNWinTextList : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    // An index at or past the number of entries appends; null texts count as empty.
    virtual void AddEntry(const char* left, const char* right, u32 leftColour, u32 rightColour,
                          u32 index) = 0;
    virtual void AddEntryDefault(const char* left, const char* right, u32 index) = 0;
    virtual void SetFonts(cIQNFont* left, cIQNFont* right) = 0;
    virtual void SetRightAlign(bool on) = 0;
    virtual void SetFillBackground(bool on) = 0;
    // x is where the right column starts, measured from the window's left edge; -1 divides the
    // width into near halves.
    virtual void SetSplit(i32 x) = 0;
    virtual void LineUp() = 0;
    virtual void LineDown() = 0;
    virtual void ScrollToTop() = 0;
    virtual void ScrollToBottom() = 0;
    virtual void PageUp() = 0;
    virtual void PageDown() = 0;
    virtual bool IsLineVisible(i32 line) = 0;
    virtual void EnsureLineVisible(i32 line) = 0;
    virtual void SetTopLine(i32 line) = 0;
    virtual i32 GetLineCount() = 0;
    virtual i32 GetTopLine() = 0;
    virtual void SetFrame(bool on) = 0;
    virtual void SetFrameColors(u32 topLeft, u32 bottomRight) = 0;
    // For RemoveEntry, GetEntry and the SetEntry methods index counts entries, and one out of
    // range returns false and changes nothing.
    virtual bool RemoveEntry(u32 index) = 0;
    virtual void Clear() = 0;
    virtual bool GetEntry(cIQNString* left, cIQNString* right, u32 index) = 0;
    virtual bool SetEntryText(const char* text, u32 index, bool leftColumn) = 0;
    virtual bool SetEntryColor(u32 colour, u32 index, bool leftColumn) = 0;
    virtual bool ReservedA(u32 a, u32 b) = 0;
    virtual u32 ReservedB() = 0;
    // Needed after InsertEntry or SetFonts, which leave the display lines as they were.
    virtual void Layout() = 0;
    virtual void InsertEntry(u32 index, cIQNString* left, cIQNString* right, u32 leftColour,
                             u32 rightColour) = 0;
    virtual bool AddScrollBar(bool on, u32 unused) = 0;
    virtual void RemoveScrollBar(bool on) = 0;
    virtual void UpdateScrollBar() = 0;
    virtual void PlaceScrollBar() = 0;

protected:
    // Neither virtual nor public: objects are let go through Release, not by deleting this
    // interface.
    ~cIQNWinTextList() = default;
};

// The interface comes first in the object, the window after it.
class cQNWinTextList : public cIQNWinTextList, public cQNWin {
public:
    cQNWinTextList();

    using cQNWin::SetRect;

    // Both bases declare this method and the next two; one override serves both, so the object has
    // a single reference count.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    bool Draw() override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    ~cQNWinTextList() override;

    cQNWin* GetWindow() override;
    void AddEntry(const char* left, const char* right, u32 leftColour, u32 rightColour,
                  u32 index) override;
    void AddEntryDefault(const char* left, const char* right, u32 index) override;
    void SetFonts(cIQNFont* left, cIQNFont* right) override;
    void SetRightAlign(bool on) override;
    void SetFillBackground(bool on) override;
    void SetSplit(i32 x) override;
    void LineUp() override;
    void LineDown() override;
    void ScrollToTop() override;
    void ScrollToBottom() override;
    void PageUp() override;
    void PageDown() override;
    bool IsLineVisible(i32 line) override;
    void EnsureLineVisible(i32 line) override;
    void SetTopLine(i32 line) override;
    i32 GetLineCount() override;
    i32 GetTopLine() override;
    void SetFrame(bool on) override;
    void SetFrameColors(u32 topLeft, u32 bottomRight) override;
    bool RemoveEntry(u32 index) override;
    void Clear() override;
    bool GetEntry(cIQNString* left, cIQNString* right, u32 index) override;
    bool SetEntryText(const char* text, u32 index, bool leftColumn) override;
    bool SetEntryColor(u32 colour, u32 index, bool leftColumn) override;
    bool ReservedA(u32 a, u32 b) override;
    u32 ReservedB() override;
    void Layout() override;
    void InsertEntry(u32 index, cIQNString* left, cIQNString* right, u32 leftColour,
                     u32 rightColour) override;
    bool AddScrollBar(bool on, u32 unused) override;
    void RemoveScrollBar(bool on) override;
    void UpdateScrollBar() override;
    void PlaceScrollBar() override;

    // The next Layout or Clear empties this vector, so don't keep pointers into it.
    const std::vector<sQNTextListItem>& GetDisplayLines() const { return m_lines; }
    i32 GetVisibleLines() const { return m_visible; }
    // The scroll-bar child, borrowed; null without one.
    cIQNWinScrollBar* GetScrollBar();

private:
    void FillFonts();
    // Pieces of the text as the font breaks it for the width; a break of nothing ends the
    // cutting, the rest a piece of its own.
    std::vector<cQNString> Cut(cIQNFont* font, cQNString& text, i32 width, bool keepEmpty);

    std::vector<sQNTextListItem> m_entries;
    // Built from m_entries by Layout, so a change made only here is lost at the next one.
    std::vector<sQNTextListItem> m_lines;
    // Each non-null font holds one reference, taken and dropped through Hold.
    cIQNFont* m_leftFont = nullptr;
    cIQNFont* m_rightFont = nullptr;
    // Full rows that fit: height 105 with rows of 10 gives 10. It is 0 while nothing can be laid
    // out.
    i32 m_visible = 0;
    // Index into m_lines of the first row shown; with a bar present, Draw refreshes it from the
    // bar.
    i32 m_top = 0;
    i32 m_lineHeight = 10;
    i32 m_split = -1;
    bool m_rightAlign = false;
    bool m_fill = false;
    bool m_frame = false;
    // The first colour draws the top and left edges, the second the bottom and right.
    u32 m_frameColours[2] = {0, 0};
};

cIQNUnknown* QNCreateWinTextList();

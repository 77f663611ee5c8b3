// The handler of a message box's frame. It keeps only its count: what the box shows and
// answers is in a record that the frame carries as its user data.
#pragma once

#include "framework/core/QNString.h"
#include "framework/windows/IUIFrameWin.h"

enum : u32 { kIID_MsgBoxHandler = 0x5370D1A5 };

// Answer ids: also the window ids of the buttons and the ids of their captions.
enum : u32 {
    kMsgBoxAbort = 0x53018146,
    kMsgBoxCancel = 0x53018147,
    kMsgBoxIgnore = 0x53018148,
    kMsgBoxNo = 0x53018149,
    kMsgBoxOK = 0x5301814A,
    kMsgBoxRetry = 0x5301814B,
    kMsgBoxYes = 0x5301814C,
};

// Window ids inside the box.
enum : u32 {
    kMsgBoxTextID = 0x53743817,
    kMsgBoxIconID = 0x53743818,
    kMsgBoxTextPanelID = 0x53743819,
    kMsgBoxButtonBarID = 0x5374381A,
};

struct sMsgBoxRecord {
    cQNString text;
    cQNString caption;
    u32 style = 0;
    u32 enterAnswer = 0;
    u32 escAnswer = 0;
    u32 buttons[3] = {0, 0, 0};
    // Measured once the box is built.
    i32 textWidth = 0;
    i32 textHeight = 0;
    i32 iconWidth = 0;
    i32 iconHeight = 0;
    i32 cellWidth = 100;
    i32 cellHeight = 24;
    u32 buttonCount = 0;
    u32 widenSteps = 0;
};

class cMsgBoxHandler : public cIQNWinHandler {
public:
    cMsgBoxHandler() = default;
    cMsgBoxHandler(const cMsgBoxHandler&) = delete;
    cMsgBoxHandler& operator=(const cMsgBoxHandler&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    // Both move the module's live count; the last Release deletes the handler.
    u32 AddRef() override;
    u32 Release() override;
    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override;
    // Runs the box modally; false when it cannot be made. A button set above 5 shows
    // nothing and answers 0x80000000, outside every button's id.
    virtual bool Show(u32* answer, const cQNString& text, const cQNString& caption, u32 style);
    virtual ~cMsgBoxHandler() = default;

    // Fills the record's answers and buttons from the style; false for a set above 5.
    static bool FillRecord(sMsgBoxRecord* record, u32 style);
    // The icon cell of the style (0 to 3), or -1 for none.
    static i32 IconCell(u32 style);

private:
    static sMsgBoxRecord* RecordOf(cQNWin* window);
    bool Build(cQNWin* window, sMsgBoxRecord* record);
    void MeasureText(cQNWin* window, sMsgBoxRecord* record);
    bool FillLimits(cQNWin* window, sMsgBoxRecord* record, sUIFrameLimits* limits);
    void Layout(cQNWin* window, sMsgBoxRecord* record, const sQNRect& client);
    void Place(cQNWin* window);
    void End(cQNWin* window, u32 answer);

    u32 m_count = 0;
};

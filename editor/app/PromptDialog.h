// The new-building prompt: the small modal dialog in which the user picks the lot size of a
// new building. OK makes an empty building of that size with its ground layer, makes it
// the current building and asks for the editor screen; Cancel closes it, and asks for the
// menu screen only while the editor is starting.
#pragma once

#include "EditorHandler.h"

class cBuilding;
class cQNString;

enum : u32 {
    kPromptDialogID = 0x63CC678E,
    kPromptCancelButton = 0xA3CCA1C6,
    kPromptOKButton = 0xA2FBB0B4,
    kPromptLotGroup = 0xA2FBB0B6,
    kPromptLot1 = 0xA3CCA1C7, // to kPromptLot1 + 3
};

class cPromptDialog : public cEditorHandler {
public:
    cPromptDialog();
    ~cPromptDialog() override;

    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override;

    // The first call makes the window; later calls hand out the same one. The window comes
    // with one reference for the caller.
    virtual bool CreateWindow(cQNWin** out);
    bool OnCreate(cQNWin* window);
    bool OnDestroy();
    bool EndDialog(cQNWin* window, u32 result);
    bool IsBuilt() const { return m_built; }

    // Cells a side and height limit of a lot-size option; 16 and 16 for anything else.
    static void LotOf(u32 option, u32* N, u32* H);

protected:
    // Makes the new building the application's current one, forgetting the file path.
    virtual bool MakeCurrent(cBuilding* building);

private:
    bool OnOK(cQNWin* window);
    bool AddButton(cQNWin* window, u32 id, i32 x, i32 y, const cQNString& caption);
    void AddLabel(cQNWin* window, i32 x, i32 y, i32 width, i32 height, const cQNString& text,
                  u32 alignment);

    cIUIFrameWin* m_frame = nullptr;
    bool m_built = false;
};

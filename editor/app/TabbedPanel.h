// A window of pages (item grids) of which one is shown at a time, chosen in a combo box
// above them, on a coloured background with a framed page area. It passes its pages' item
// choices on to its owner and finds the page that holds an item.
#pragma once

#include "framework/windows/QNWin.h"

#include <vector>

class cItemGridPanel;
class cQNWinComboBox;

enum : u32 {
    kTabMsgPageColor = 0x64286797,   // a = 0xRRGGBB
    kTabMsgBackground = 0xE42867AA,  // a = 0xRRGGBB
    kTabMsgCornerImage = 0xE4286AC9, // a = image instance, b = group
    kTabMsgIgnored = 0x44498AD5,
    kTabMsgChoice = 0x843B6F72, // {id, panel id, item id & 0xFFFF, 0}
    kTabComboId = 0xA434D42C,
};

struct sTabPage {
    cQNWin* window = nullptr; // the grid, one reference
    cQNString name;
};

class cTabbedPanel : public cQNWin {
public:
    cTabbedPanel() = default;
    ~cTabbedPanel() override;

    using cQNWin::SetRect;

    bool DoMessage(const sQNMessage* event) override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    bool Draw() override;

    // Always true; a null window adds only its name to the combo box.
    virtual bool AddPage(cQNWin* page, const cQNString& name);
    // Shows and selects the page whose grid holds the item: a texture key carries its
    // page in the top byte.
    virtual bool SelectItem(u32 key);

    cQNWinComboBox* GetComboBox() const { return m_combo; }
    const std::vector<sTabPage>& GetPages() const { return m_pages; }
    const sQNRect& GetPageAreaRect() const { return m_pageArea; }
    const sQNRect& GetImageRect() const { return m_imageRect; }
    const sQNRect& GetFrameLineRect() const { return m_frameLines; }
    cQNBuffer* GetCornerImage() const { return m_cornerImage; }

protected:
    // With its background set, Draw fills the whole buffer.
    bool DrawCoversOwnBuffer() override;

private:
    static cItemGridPanel* Grid(const sTabPage& page);
    void PlaceChildren();
    void ShowSelectedPage();

    u32 m_fillFlags = 0;
    u16 m_pageColor = 0;
    u16 m_background = 0;
    u16 m_upperLine = 0;
    u16 m_lowerLine = 0;
    sQNRect m_pageArea{0, 0, 0, 0};
    sQNRect m_whole{0, 0, 0, 0};
    sQNRect m_imageRect{0, 0, 0, 0};
    sQNRect m_frameLines{0, 0, 0, 0};
    cQNBuffer* m_cornerImage = nullptr; // one reference
    sQNRect m_cornerSource{0, 0, 0, 0};
    cQNWinComboBox* m_combo = nullptr; // one reference
    std::vector<sTabPage> m_pages;
};

// The editor's accordion of button groups: item containers whose header buttons stand in one
// column, at most one container open at a time with its items left of the headers. Every
// button click inside goes on to the panel's notify target, so the owner acts on the ids.
#pragma once

#include "framework/windows/QNWin.h"

#include <vector>

class cIQNWinBtn;

enum : u32 {
    kIID_IFormPanel = 0x84037517,
    kIID_IItemContainer = 0x240374FF,
};

class cIItemContainer : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    // Releases the previous header and keeps the new one.
    virtual bool SetHeader(cIQNWinBtn* button) = 0;
    virtual cIQNWinBtn* GetHeader() = 0;
    // False for null; items must be added before the container is initialised.
    virtual bool AddItem(cIQNWinBtn* button) = 0;
    virtual u32 ItemCount() = 0;
    virtual bool IsVisible() = 0;
    virtual void SetVisible(bool on) = 0;

protected:
    ~cIItemContainer() = default;
};

// The panel's width and height mean the header column's x and the header stack's height,
// not the window's size; the window's operations of the same names go through this step.
class cIFormPanel : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    i32 GetWidth() { return GetColumnX(); }
    i32 GetHeight() { return GetStackHeight(); }
    virtual i32 GetColumnX() = 0;
    virtual i32 GetStackHeight() = 0;
    virtual void Deselect() = 0;
    virtual cIItemContainer* GetSelected() = 0;
    // False for null or a container without a window; only those added before Init are
    // laid out.
    virtual bool AddContainer(cIItemContainer* container) = 0;

protected:
    ~cIFormPanel() = default;
};

class cItemContainer : public cQNWin, public cIItemContainer {
public:
    cItemContainer() = default;
    ~cItemContainer() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override { return cQNWin::AddRef(); }
    u32 Release() override { return cQNWin::Release(); }
    bool DoMessage(const sQNMessage* event) override;
    bool Init() override;
    bool Shutdown() override;

    cQNWin* GetWindow() override { return this; }
    bool SetHeader(cIQNWinBtn* button) override;
    cIQNWinBtn* GetHeader() override { return m_header; }
    bool AddItem(cIQNWinBtn* button) override;
    u32 ItemCount() override { return static_cast<u32>(m_items.size()); }
    bool IsVisible() override { return cQNWin::IsVisible(); }
    void SetVisible(bool on) override { SetFlags(QNWIN_VISIBLE, on); }

private:
    void ReleaseAll();

    cIQNWinBtn* m_header = nullptr;
    std::vector<cIQNWinBtn*> m_items;
};

class cFormPanel : public cQNWin, public cIFormPanel {
public:
    cFormPanel() = default;
    ~cFormPanel() override;

    using cQNWin::GetHeight;
    using cQNWin::GetWidth;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override { return cQNWin::AddRef(); }
    u32 Release() override { return cQNWin::Release(); }
    bool DoMessage(const sQNMessage* event) override;
    bool Init() override;
    bool Shutdown() override;

    cQNWin* GetWindow() override { return this; }
    i32 GetColumnX() override { return m_columnX; }
    i32 GetStackHeight() override { return m_stackHeight; }
    void Deselect() override;
    cIItemContainer* GetSelected() override { return m_selected; }
    bool AddContainer(cIItemContainer* container) override;

private:
    void ReleaseContainers();

    cIItemContainer* m_selected = nullptr;
    std::vector<cIItemContainer*> m_containers;
    i32 m_columnX = 0;
    i32 m_stackHeight = 0;
};

/*
 * Arranges containers of buttons beside a column of header buttons and opens the container whose
 * header is checked. cItemContainer stacks its buttons and sizes itself to them; cFormPanel::Init
 * reads those sizes, so they have to be set by then. A click on an item travels through its
 * container to the panel, while a click on a header reaches the panel directly. The panel compares
 * the sender's id with its headers, switches containers on a match, and passes the click on in
 * either case. Both classes hold references to what is added and drop them in Shutdown or the
 * destructor.
 */
#include "FormPanel.h"

#include "framework/windows/QNWinBtn.h"

#include <algorithm>

// Item container ------------------------------------------------------------------------

cItemContainer::~cItemContainer() {
    ReleaseAll();
}

bool cItemContainer::QueryInterface(u32 iid, void** out) {
    // The cast selects the interface's base inside the object, whose address can differ from the
    // window's. A successful query hands the caller a reference to release.
    if (iid == kIID_IItemContainer && out) {
        *out = static_cast<cIItemContainer*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

bool cItemContainer::DoMessage(const sQNMessage* event) {
    if (!event || event->id != kQNEventNotify) {
        return false;
    }
    if (static_cast<u32>(event->a) != kQNBtnClicked) {
        return false;
    }
    SendMessage(GetNotifyTarget(), kQNEventNotify, event->a, event->b, event->c);
    return true;
}

bool cItemContainer::Init() {
    if (!cQNWin::Init()) {
        return false;
    }
    i32 y = 0;
    i32 w = 0;
    for (cIQNWinBtn* item : m_items) {
        cQNWin* window = item->GetWindow();
        AddChild(window);
        window->MoveTo(0, y);
        window->SetNotifyTarget(this);
        y += window->GetHeight();
        w = std::max(w, window->GetWidth());
    }
    // Buttons 20 and 30 high stand at y 0 and 20 and give a height of 50; the width is that of the
    // widest button.
    SetSize(w, y);
    return true;
}

bool cItemContainer::Shutdown() {
    ReleaseAll();
    return cQNWin::Shutdown();
}

// Clearing the header and the list lets the destructor run this again after Shutdown without a
// second release.
void cItemContainer::ReleaseAll() {
    if (m_header) {
        m_header->Release();
        m_header = nullptr;
    }
    for (cIQNWinBtn* item : m_items) {
        item->Release();
    }
    m_items.clear();
}

bool cItemContainer::SetHeader(cIQNWinBtn* button) {
    QNHoldReference(m_header, button);
    return true;
}

bool cItemContainer::AddItem(cIQNWinBtn* button) {
    if (!button) {
        return false;
    }
    button->AddRef();
    m_items.push_back(button);
    return true;
}

// Form panel ----------------------------------------------------------------------------

cFormPanel::~cFormPanel() {
    ReleaseContainers();
}

bool cFormPanel::QueryInterface(u32 iid, void** out) {
    if (iid == kIID_IFormPanel && out) {
        *out = static_cast<cIFormPanel*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

bool cFormPanel::AddContainer(cIItemContainer* container) {
    if (!container || !container->GetWindow()) {
        return false;
    }
    container->AddRef();
    m_containers.push_back(container);
    return true;
}

bool cFormPanel::Init() {
    if (!cQNWin::Init()) {
        return false;
    }
    i32 maxContent = 0;
    i32 maxRow = 0;
    for (cIItemContainer* container : m_containers) {
        i32 hw = 0;
        if (cIQNWinBtn* header = container->GetHeader()) {
            cQNWin* window = header->GetWindow();
            AddChild(window);
            window->SetNotifyTarget(this);
            hw = window->GetWidth();
            header->Uncheck();
        }
        cQNWin* content = container->GetWindow();
        AddChild(content);
        content->SetNotifyTarget(this);
        const i32 cw = content->GetWidth();
        maxContent = std::max(maxContent, cw);
        maxRow = std::max(maxRow, hw + cw);
    }
    // Headers start where the widest content ends: contents 100 and 80 wide put every header at x
    // 100.
    m_columnX = maxContent;
    i32 y = 0;
    i32 bottom = 0;
    for (cIItemContainer* container : m_containers) {
        cIQNWinBtn* header = container->GetHeader();
        const i32 hh = header ? header->GetWindow()->GetHeight() : 0;
        cQNWin* content = container->GetWindow();
        content->MoveTo(0, y);
        content->SetFlags(QNWIN_VISIBLE, false);
        // A header 20 high at y 40 with content 100 high asks for 40 + 10 + 100 = 150.
        bottom = std::max(bottom, y + hh / 2 + content->GetHeight());
        if (header) {
            header->GetWindow()->MoveTo(m_columnX, y);
        }
        y += hh;
    }
    m_stackHeight = y;
    SetSize(maxRow, bottom);
    return true;
}

bool cFormPanel::Shutdown() {
    // m_selected holds no reference of its own, so it is cleared before the containers are
    // released.
    m_selected = nullptr;
    ReleaseContainers();
    return cQNWin::Shutdown();
}

void cFormPanel::ReleaseContainers() {
    for (cIItemContainer* container : m_containers) {
        container->Release();
    }
    m_containers.clear();
}

void cFormPanel::Deselect() {
    if (!m_selected) {
        return;
    }
    if (cIQNWinBtn* header = m_selected->GetHeader()) {
        header->Uncheck();
    }
    m_selected->SetVisible(false);
    m_selected = nullptr;
}

bool cFormPanel::DoMessage(const sQNMessage* event) {
    if (!event || event->id != kQNEventNotify || static_cast<u32>(event->a) != kQNBtnClicked) {
        return false;
    }
    const u32 id = static_cast<u32>(event->b);
    for (cIItemContainer* container : m_containers) {
        cIQNWinBtn* header = container->GetHeader();
        if (!header || header->GetWindow()->GetID() != id) {
            continue;
        }
        if (!header->IsChecked()) {
            Deselect();
        } else {
            // Deselect also unchecks the clicked header if its container was the open one, so
            // Check has to come after it.
            Deselect();
            header->Check();
            m_selected = container;
            container->SetVisible(true);
        }
        break;
    }
    SendMessage(GetNotifyTarget(), kQNEventNotify, event->a, event->b, event->c);
    return true;
}

/*
 * Creates progress boxes under the root window and, at each report, runs the message queue until
 * the box's drawing message arrives. Create hands the box to the root and then reports 0, so a new
 * box is waited for as well. The list holds bare pointers that Join and Leave maintain, and ids
 * are looked up in it. Waiting dispatches other messages, which may destroy the box, so its
 * validity is tested again after each dispatch.
 */
#include "QNProgressBoxManager.h"

#include "QNWinManager.h"
#include "QNWinProgressBox.h"

#include "framework/core/QNFramework.h"
#include "platform/PlatQueue.h"
#include "platform/PlatTime.h"

#include <algorithm>
#include <new>

cQNProgressBoxManager* cQNProgressBoxManager::GetInstance() {
    static cQNProgressBoxManager instance;
    return &instance;
}

bool cQNProgressBoxManager::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != 1 && iid != kIID_IQNProgressBoxManager)) {
        return false;
    }
    *out = static_cast<cIQNProgressBoxManager*>(this);
    AddRef();
    return true;
}

u32 cQNProgressBoxManager::AddRef() {
    return static_cast<u32>(++m_refCount);
}

u32 cQNProgressBoxManager::Release() {
    if (m_refCount > 0) {
        --m_refCount;
    }
    return static_cast<u32>(m_refCount);
}

void cQNProgressBoxManager::Join(cQNWinProgressBox* box) {
    m_boxes.insert(m_boxes.begin(), box);
}

void cQNProgressBoxManager::Leave(cQNWinProgressBox* box) {
    m_boxes.erase(std::remove(m_boxes.begin(), m_boxes.end(), box), m_boxes.end());
}

cQNWinProgressBox* cQNProgressBoxManager::Find(u32 id) {
    for (cQNWinProgressBox* box : m_boxes) {
        if (box->GetID() == id) {
            return box;
        }
    }
    return nullptr;
}

u32 cQNProgressBoxManager::Create(cIQNString* text, u32 maximum, cQNBuffer* image) {
    cQNWinManager* manager = cQNWinManager::GetInstance();
    cQNWin* root = manager->GetRoot();
    if (!root) {
        return 0;
    }
    auto* box = new (std::nothrow) cQNWinProgressBox();
    if (!box) {
        return 0;
    }
    // Create's own reference keeps the box alive through the setup and through a refusal by
    // AddChild.
    box->AddRef();
    const i32 n = static_cast<i32>(m_boxes.size());
    const u32 id = ++m_lastId;
    box->SetID(id);
    box->SetText(text);
    box->SetMaximum(maximum);
    // The boxes cascade: n = 1 gives the corner 8,16 and n = 4 gives 32,64, while n = 5 goes back
    // to x 8 at y 80.
    box->MoveTo(((n - 1) & 3) * 8 + 8, n * 16);
    box->SetSize(root->GetWidth() - 40, 0);
    box->SetColor(box->MakeColor(192, 192, 192));
    box->SetBarColors(box->MakeColor(0, 0, 192), box->MakeColor(0, 0, 96));
    box->SetImage(image);
    const bool added = root->AddChild(box);
    // The tree holds the box now; a refused one goes with this last reference.
    box->Release();
    if (!added) {
        return 0;
    }
    SetProgress(id, 0);
    return id;
}

bool cQNProgressBoxManager::SetProgress(u32 id, u32 value) {
    cQNWinProgressBox* box = Find(id);
    if (!box) {
        return false;
    }
    box->SetValue(value);
    // Set before the loop starts; Wait clears it once the drawing is reported or when nothing is
    // left to wait for.
    box->SetWaiting(true);
    return Wait(box);
}

bool cQNProgressBoxManager::Wait(cQNWinProgressBox* box) {
    cQNWinManager* manager = cQNWinManager::GetInstance();
    if (!manager->IsValidWindow(box)) {
        return false;
    }
    // The drawing message carries the box's address in wParam. It is only compared as a number, so
    // the test works even when the box is gone.
    const QNWord self = reinterpret_cast<QNWord>(box);
    // A box nobody can see is never drawn: nothing to wait for.
    for (cQNWin* w = box; w; w = w->GetParent()) {
        if (!w->IsVisible()) {
            box->SetWaiting(false);
            return true;
        }
    }
    u32 empties = 0;
    for (;;) {
        plat::Message message;
        if (plat::PeekMessage(&message, nullptr, 0, 0, true)) {
            if (message.message == plat::kMsgQuit) {
                // The peek took the quit message off the queue; it is posted again so that the
                // outer loop still sees it.
                plat::PostMessage(message.window, message.message, message.wParam, message.lParam);
                return false;
            }
            if (message.message == kQNWinMsgProgress) {
                if (message.wParam == self) {
                    if (manager->IsValidWindow(box)) {
                        box->SetWaiting(false);
                    }
                    return true;
                }
                continue; // another box's drawing
            }
            plat::TranslateMessage(&message);
            plat::DispatchMessage(&message);
            if (!manager->IsValidWindow(box)) {
                return false;
            }
            continue;
        }
        if (cIQNFramework* framework = QNFramework()) {
            framework->Idle();
        }
        // The first empty pass goes straight on; from the second on, the thread offers the rest of
        // its time slice to others.
        if (++empties >= 2) {
            plat::Sleep(0);
        }
        // A tick that drew nothing (a minimised or suspended display) never will: done.
        if (plat::GetQueuedMessageCount() == 0) {
            if (manager->IsValidWindow(box)) {
                box->SetWaiting(false);
            }
            return true;
        }
    }
}

void cQNProgressBoxManager::Close(u32 id) {
    cQNWinProgressBox* box = Find(id);
    cQNWin* root = cQNWinManager::GetInstance()->GetRoot();
    if (box && root) {
        root->DestroyWindow(box);
    }
}

cIQNUnknown* QNCreateProgressBoxManager() {
    return cQNProgressBoxManager::GetInstance();
}

/*
 * Provides the base window of the toolkit: a tree whose child lists run from front to back,
 * rectangles in parent and absolute coordinates, flags with side effects, event dispatch and
 * painting. The manager answers whether a window pointer is still valid, holds focus and capture,
 * and carries out destruction, sometimes deferred. SetRect refreshes the absolute and drawing
 * rectangles of the whole subtree, and SetOwnBuffer and LendOwnBuffer find the draw targets again.
 * Invalidate marks a window and its ancestors dirty, and Paint works down from the top.
 */
#include "QNWin.h"

#include "QNCursor.h"
#include "QNCursorManager.h"
#include "QNWinManager.h"
#include "QNWinResourceManager.h"

#include "framework/core/QNFramework.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"

#include <algorithm>

namespace {

// Keeps the sign of a coordinate held in the low 16 bits: 0xFFFF becomes -1, a point just left of
// or above the window.
i32 Signed16(QNWord word) {
    return static_cast<i16>(static_cast<u16>(word & 0xFFFF));
}

cQNWin* WindowIn(QNWord word) {
    return reinterpret_cast<cQNWin*>(word);
}

bool ById(cQNWin* a, cQNWin* b, QNWord) {
    return a->GetID() < b->GetID();
}

} // namespace

// Null when there is no framework, as with the lookups below, so callers test the result before
// use.
cQNWinManager* QNWinFrameworkManager() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetWinManager() : nullptr;
}

cIQNDisplay* QNWinDisplay() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetDisplay() : nullptr;
}

cQNWinResourceManager* QNWinResources() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetWinResourceManager() : nullptr;
}

cQNSoundSystem* QNWinSoundSystem() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetSoundSystem() : nullptr;
}

cQNMessageServer* QNWinMessageServer() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetMessageServer() : nullptr;
}

u32 QNWinColorById(u32 id) {
    cQNWinResourceManager* resources = QNWinResources();
    return resources ? resources->GetColor(id) : 0;
}

// Construction ---------------------------------------------------------------------------

cQNWin::cQNWin() : m_manager(QNWinFrameworkManager()) {
    // Registered from the start, because AddChild and the send and post methods ask the manager
    // whether a window is valid.
    if (m_manager) {
        m_keyboard = m_manager->GetKeyboardState();
        m_manager->RegisterWindow(this);
    }
}

cQNWin::cQNWin(cQNWinManager* manager, cQNKeyboardState* keyboard)
    : m_manager(manager), m_keyboard(keyboard) {
    if (m_manager) {
        m_manager->RegisterWindow(this);
    }
}

cQNWin::~cQNWin() {
    SetEventHandler(nullptr);
    // A window being deleted takes its children along now, also while destruction is
    // deferred: they cannot outlive the list that holds them.
    DestroyChildrenNow();
    // Overrides of derived classes no longer run inside this destructor, so a derived class has to
    // undo its own work before it gets here.
    cQNWin::Shutdown();
    if (m_cursor) {
        m_cursor->Release();
        m_cursor = nullptr;
    }
    if (m_manager) {
        m_manager->ForgetWindow(this);
        // Unregistering comes last, since the steps above still work through the manager.
        m_manager->UnregisterWindow(this);
    }
}

bool cQNWin::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid == kIID_IQNUnknown || iid == kIID_IQNWinBase || iid == kIID_IQNWin) {
        *out = static_cast<cIQNWin*>(this);
        AddRef();
        return true;
    }
    return false;
}

u32 cQNWin::AddRef() {
    return QNCountedAddRef(m_refCount);
}

u32 cQNWin::Release() {
    const u32 count = QNCountedRelease(m_refCount);
    if (count == 0) {
        delete this;
    }
    return count;
}

// Events ---------------------------------------------------------------------------------

bool cQNWin::DoMessage(const sQNMessage* event) {
    if (!event) {
        return false;
    }
    switch (event->id) {
    case kQNEventDestroy:
        return DestroyWindow(WindowIn(event->a));
    case kQNEventNotify:
        return OnNotify(static_cast<u32>(event->a), event->b);
    case kQNEventChar:
        return OnChar(static_cast<u8>(event->a & 0xFF));
    case kQNEventKeyDown:
    case kQNEventKeyUp: {
        const u32 key = static_cast<u32>(event->a);
        const u32 modifiers = static_cast<u32>(event->b);
        const bool used =
            event->id == kQNEventKeyDown ? OnKeyDown(key, modifiers) : OnKeyUp(key, modifiers);
        // Key events the window did not use get a second chance with the attached handler; the
        // other events handled here are not forwarded.
        if (!used && m_eventHandler) {
            return ForwardToHandler(event);
        }
        return used;
    }
    case kQNEventLButtonDown:
        return OnLButtonDown(Signed16(event->a), Signed16(event->b), static_cast<u32>(event->c));
    case kQNEventRButtonDown:
        return OnRButtonDown(Signed16(event->a), Signed16(event->b), static_cast<u32>(event->c));
    case kQNEventLButtonUp:
        return OnLButtonUp(Signed16(event->a), Signed16(event->b), static_cast<u32>(event->c));
    case kQNEventRButtonUp:
        return OnRButtonUp(Signed16(event->a), Signed16(event->b), static_cast<u32>(event->c));
    case kQNEventMouseMove:
        return OnMouseMove(Signed16(event->a), Signed16(event->b), static_cast<u32>(event->c));
    case kQNEventMouseWheel: {
        const u32 c = static_cast<u32>(event->c);
        // The word c holds two halves: 0x0004FF88 passes 4 as the third argument and -120 as the
        // fourth.
        return OnMouseWheel(QNWinNumber(event->a), QNWinNumber(event->b), c >> 16, Signed16(c));
    }
    case kQNEventKillFocus:
        return OnKillFocus(WindowIn(event->a));
    case kQNEventSetFocus:
        return OnSetFocus(WindowIn(event->a));
    case kQNEventCaptureLost:
        return OnCaptureLost(WindowIn(event->a));
    case kQNEventMouseEnter:
        return OnMouseEnter(WindowIn(event->a));
    case kQNEventMouseLeave:
        return OnMouseLeave(WindowIn(event->a));
    default:
        return false;
    }
}

bool cQNWin::OnChar(u8) {
    return false;
}

bool cQNWin::OnKeyDown(u32, u32) {
    return false;
}

bool cQNWin::OnKeyUp(u32, u32) {
    return false;
}

bool cQNWin::OnSetFocus(cQNWin*) {
    // A hidden window does not keep the focus.
    if (!IsVisible()) {
        FocusWindow(m_notifyTarget);
    }
    return false;
}

bool cQNWin::OnKillFocus(cQNWin*) {
    return false;
}

bool cQNWin::OnLButtonDown(i32, i32, u32) {
    return false;
}

bool cQNWin::OnRButtonDown(i32, i32, u32) {
    return false;
}

bool cQNWin::OnLButtonUp(i32, i32, u32) {
    return false;
}

bool cQNWin::OnRButtonUp(i32, i32, u32) {
    return false;
}

bool cQNWin::OnMouseMove(i32, i32, u32) {
    return false;
}

bool cQNWin::OnMouseWheel(i32, i32, u32, i32) {
    return false;
}

bool cQNWin::OnCaptureLost(cQNWin*) {
    return false;
}

bool cQNWin::OnMouseEnter(cQNWin*) {
    return false;
}

bool cQNWin::OnMouseLeave(cQNWin*) {
    return false;
}

bool cQNWin::OnNotify(u32, QNWord) {
    return false;
}

bool cQNWin::OnReservedA(u32, u32) {
    return false;
}

bool cQNWin::OnReservedB(u32, u32) {
    return false;
}

bool cQNWin::OnReservedC(u32) {
    return false;
}

// Manager and state ----------------------------------------------------------------------

cQNWinManager* cQNWin::GetWinManager() {
    return m_manager;
}

// Only the pointer changes: the window is neither registered with the new manager nor removed from
// the old one.
void cQNWin::SetWinManager(cQNWinManager* manager) {
    m_manager = manager;
}

cQNKeyboardState* cQNWin::GetKeyboardState() {
    return m_keyboard;
}

void cQNWin::SetKeyboardState(cQNKeyboardState* state) {
    m_keyboard = state;
}

cQNWin* cQNWin::GetRootWindow() {
    return m_manager ? m_manager->GetRoot() : nullptr;
}

bool cQNWin::Init() {
    m_flags |= QNWIN_INITIALIZED;
    // The flag may have been set while the window was hidden, when no buffer is made; a visible
    // window gets it here.
    if ((m_flags & QNWIN_OWNBUFFER) && (m_flags & QNWIN_VISIBLE)) {
        SetOwnBuffer(true);
    }
    // A window without a buffer draws into that of an ancestor, which can be found because
    // AddChild sets the parent before it calls Init.
    ResolveDrawTargets();
    return true;
}

bool cQNWin::Shutdown() {
    // Hiding comes first, so that a held focus passes to the notify target while the children and
    // the parent are still in place.
    Hide();
    DestroyAllChildren();
    // LendOwnBuffer does not set QNWIN_OWNBUFFER, so without that flag Hide leaves a lent buffer
    // alone and this call drops it.
    SetOwnBuffer(false);
    m_flags &= ~QNWIN_INITIALIZED;
    return true;
}

// The tree ---------------------------------------------------------------------------------

cQNWin* cQNWin::GetParent() {
    return m_parent;
}

bool cQNWin::SetParent(cQNWin* parent) {
    // The notify target follows the parent until another one is chosen: if both are A, a move to B
    // changes both, while a separate target C stays.
    if (!m_notifyTarget || m_notifyTarget == m_parent) {
        m_notifyTarget = parent;
    }
    m_parent = parent;
    return true;
}

bool cQNWin::AddChild(cQNWin* child) {
    // A window is never its own ancestor: the tree would have no end.
    if (!IsValidWindow(child) || child == this || IsDescendantOf(child) ||
        std::find(m_children.begin(), m_children.end(), child) != m_children.end()) {
        return false;
    }
    child->SetParent(this);
    // Init runs before the child enters the list, so a child that fails is never painted or hit
    // and only its parent has to be undone.
    if (!child->Init()) {
        child->Shutdown();
        child->SetParent(nullptr);
        return false;
    }
    // New children go to the front, where they are hit first and painted last.
    m_children.insert(m_children.begin(), child);
    // This reference belongs to the list; RemoveChild gives it back.
    child->AddRef();
    child->UpdateAbsRects();
    return true;
}

bool cQNWin::RemoveChild(cQNWin* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) {
        return false;
    }
    // Up to here the child is only compared as a pointer, so an entry for a window that no longer
    // exists can still be taken out. The steps below touch the child only if it is valid.
    m_children.erase(it);
    if (IsValidWindow(child)) {
        if (m_manager) {
            m_manager->ForgetWindow(child);
        }
        child->SetParent(nullptr);
        child->Release();
    }
    return true;
}

bool cQNWin::DestroyWindow(cQNWin* window) {
    return m_manager && m_manager->DestroyWindow(window);
}

bool cQNWin::DestroyChild(cQNWin* child) {
    const bool registered = IsValidWindow(child);
    bool shutDown = false;
    if (registered) {
        // RemoveChild gives up the list's reference; this one keeps the child alive until the
        // manager has dealt with it.
        child->AddRef();
        shutDown = child->Shutdown();
    }
    const bool removed = RemoveChild(child);
    if (m_manager) {
        m_manager->DestroyWindow(child);
    }
    if (registered) {
        child->Release();
    }
    return removed && shutDown;
}

bool cQNWin::DestroyAllChildren() {
    // One walk over the children as they are now: while destruction is deferred a child
    // stays in the list until the deferral ends, so waiting for the list to empty would
    // never end.
    const std::vector<cQNWin*> children = m_children;
    bool all = true;
    for (cQNWin* child : children) {
        // Destroying one child may take others with it, so a pointer from the copy is used only
        // while it is still in the list.
        if (std::find(m_children.begin(), m_children.end(), child) == m_children.end()) {
            continue;
        }
        // The call stands before the &&, so the remaining children are destroyed even after one
        // has failed.
        all = (m_manager ? m_manager->DestroyWindow(child) : DestroyChild(child)) && all;
    }
    return all;
}

// Calls DestroyChild directly instead of asking the manager, which may defer the work, so that
// each child leaves the list now.
void cQNWin::DestroyChildrenNow() {
    const std::vector<cQNWin*> children = m_children;
    for (cQNWin* child : children) {
        if (std::find(m_children.begin(), m_children.end(), child) != m_children.end()) {
            DestroyChild(child);
        }
    }
    m_children.clear();
}

bool cQNWin::HasChildWithID(u32 id) {
    return GetChildByID(id) != nullptr;
}

bool cQNWin::IsChild(cQNWin* window) {
    return IsValidWindow(window) &&
           std::find(m_children.begin(), m_children.end(), window) != m_children.end();
}

bool cQNWin::BringToFront() {
    return m_parent && m_parent->MoveChildToFront(this);
}

bool cQNWin::SendToBack() {
    return m_parent && m_parent->MoveChildToBack(this);
}

bool cQNWin::MoveChildToFrontByID(u32 id) {
    return MoveChildToFront(GetChildByID(id));
}

bool cQNWin::MoveChildToFront(cQNWin* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end() || !IsValidWindow(child)) {
        return false;
    }
    // The whole chain of ancestors comes forward, whatever becomes of the child.
    if (m_parent) {
        m_parent->MoveChildToFront(this);
    }
    if (!child->TestFlags(QNWIN_REORDERABLE)) {
        return false;
    }
    // Only this child moves and the others keep their order: A, B, C with C chosen becomes C, A,
    // B.
    std::rotate(m_children.begin(), it, it + 1);
    return true;
}

bool cQNWin::MoveChildToBack(cQNWin* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end() || !IsValidWindow(child) || !child->TestFlags(QNWIN_REORDERABLE)) {
        return false;
    }
    // The opposite turn: A, B, C with A chosen becomes B, C, A.
    std::rotate(it, it + 1, m_children.end());
    return true;
}

bool cQNWin::IsDescendantOf(cQNWin* window) {
    for (cQNWin* parent = m_parent; parent; parent = parent->m_parent) {
        if (parent == window) {
            return true;
        }
    }
    return false;
}

// Searches the whole subtree and only compares the given pointer, never reads it. IsDescendantOf
// answers the reverse question by climbing the parents, which takes fewer steps.
bool cQNWin::IsAncestorOf(cQNWin* window) {
    for (cQNWin* child : m_children) {
        if (child == window || child->IsAncestorOf(window)) {
            return true;
        }
    }
    return false;
}

u32 cQNWin::GetChildCount() {
    return static_cast<u32>(m_children.size());
}

bool cQNWin::EnumChildren(u32 iid, QNWinEnumCallback callback, QNWord user) {
    // False can thus mean that there was nothing to call, as well as that a callback answered
    // false.
    if (!callback || m_children.empty()) {
        return false;
    }
    // Callbacks may change the list: walk it as it was, skipping windows that died.
    const std::vector<cQNWin*> children = m_children;
    bool all = true;
    for (cQNWin* child : children) {
        if (!IsValidWindow(child)) {
            continue;
        }
        if (iid == kIID_IQNWin) {
            // The child is passed without an extra reference, so a callback that wants to keep it
            // must add its own.
            all = callback(this, child->GetID(), static_cast<cIQNWin*>(child), user) && all;
            continue;
        }
        void* part = nullptr;
        if (!child->QueryInterface(iid, &part) || !part) {
            continue;
        }
        const u32 id = child->GetID();
        all = callback(this, id, part, user) && all;
        // Gives back the reference from QueryInterface. The cast from a plain pointer relies on
        // the interface starting with cIQNUnknown.
        static_cast<cIQNUnknown*>(part)->Release();
    }
    return all;
}

// Sorts the child list in place, by ascending id when no comparison is given, so the lowest id
// ends up in front. The ids 3, 1, 2 become 1, 3, 2 after the first move and 1, 2, 3 after the
// second; a third pass finds nothing to move and ends the loop. The comparison must be strict: one
// that is true for equal windows would keep moving them until the cap.
bool cQNWin::SortChildren(QNWinCompare compare, QNWord user, bool includeReorderable) {
    if (m_children.size() < 2) {
        return false;
    }
    if (!compare) {
        compare = ById;
    }
    // Each move takes a window in front of one it must precede; the cap only guards an
    // order that contradicts itself.
    const size_t cap = m_children.size() * m_children.size() + 1;
    for (size_t moves = 0; moves < cap; ++moves) {
        bool moved = false;
        for (size_t i = 1; i < m_children.size(); ++i) {
            cQNWin* previous = m_children[i - 1];
            cQNWin* current = m_children[i];
            // Such a window is not moved itself, but others may still be placed in front of it.
            if (!includeReorderable && current->TestFlags(QNWIN_REORDERABLE)) {
                continue;
            }
            if (!compare(current, previous, user)) {
                continue;
            }
            m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
            auto place = std::find_if(m_children.begin(), m_children.end(),
                                      [&](cQNWin* w) { return compare(current, w, user); });
            m_children.insert(place, current);
            moved = true;
            // The positions have shifted, so the next pass starts again from the front.
            break;
        }
        if (!moved) {
            break;
        }
    }
    return true;
}

// If several children share the id, the front-most one is returned.
cQNWin* cQNWin::GetChildByID(u32 id) {
    for (cQNWin* child : m_children) {
        if (child->GetID() == id) {
            return child;
        }
    }
    return nullptr;
}

// Goes depth first and looks at this window last, so the window itself is returned only when
// nothing below it has the id.
cQNWin* cQNWin::GetDescendantByID(u32 id) {
    for (cQNWin* child : m_children) {
        if (cQNWin* found = child->GetDescendantByID(id)) {
            return found;
        }
    }
    return m_id == id ? this : nullptr;
}

// A successful query hands the caller a reference that it must release.
bool cQNWin::QueryChildByID(u32 id, u32 iid, void** out) {
    cQNWin* child = GetChildByID(id);
    return child && child->QueryInterface(iid, out);
}

bool cQNWin::QueryDescendantByID(u32 id, u32 iid, void** out) {
    cQNWin* window = GetDescendantByID(id);
    return window && window->QueryInterface(iid, out);
}

cQNWin* cQNWin::FindChildByTag(u32 low, u32 high) {
    for (cQNWin* child : m_children) {
        if (child->HasTag(low, high)) {
            return child;
        }
    }
    return nullptr;
}

cQNWin* cQNWin::WindowFromPoint(i32 x, i32 y) {
    return m_manager ? m_manager->WindowFromPoint(x, y) : nullptr;
}

// Children are asked without testing their own rectangles first, so a grandchild that sticks out
// of its parent is still found. DispatchMouseEvent is stricter and enters only children that are
// hit themselves.
cQNWin* cQNWin::ChildFromPoint(i32 x, i32 y) {
    for (cQNWin* child : m_children) {
        if (child->IsVisible()) {
            if (cQNWin* found = child->ChildFromPoint(x, y)) {
                return found;
            }
        }
    }
    return HitTest(x, y) ? this : nullptr;
}

// Geometry -------------------------------------------------------------------------------

i32 cQNWin::GetWidth() {
    return m_relRect.Width();
}

i32 cQNWin::GetHeight() {
    return m_relRect.Height();
}

i32 cQNWin::GetLeft() {
    return m_relRect.left;
}

i32 cQNWin::GetTop() {
    return m_relRect.top;
}

i32 cQNWin::GetRight() {
    return m_relRect.right;
}

i32 cQNWin::GetBottom() {
    return m_relRect.bottom;
}

sQNRect* cQNWin::GetRect(sQNRect* out) {
    if (out) {
        *out = m_relRect;
    }
    return out;
}

const sQNRect& cQNWin::GetRectRef() {
    return m_relRect;
}

sQNRect* cQNWin::GetAbsRect(sQNRect* out) {
    if (out) {
        *out = m_absRect;
    }
    return out;
}

const sQNRect& cQNWin::GetAbsRectRef() {
    return m_absRect;
}

void cQNWin::SetWidth(i32 width) {
    SetRect(m_relRect.left, m_relRect.top, m_relRect.left + width, m_relRect.bottom);
}

void cQNWin::SetHeight(i32 height) {
    SetRect(m_relRect.left, m_relRect.top, m_relRect.right, m_relRect.top + height);
}

void cQNWin::SetSize(i32 width, i32 height) {
    SetRect(m_relRect.left, m_relRect.top, m_relRect.left + width, m_relRect.top + height);
}

void cQNWin::SetSize(const sQNPoint& size) {
    SetSize(size.x, size.y);
}

void cQNWin::SetRect(const sQNRect& rect) {
    SetRect(rect.left, rect.top, rect.right, rect.bottom);
}

void cQNWin::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    const i32 width = GetWidth();
    const i32 height = GetHeight();
    m_relRect = {left, top, right, bottom};
    // Only a change of size concerns the buffer; a move keeps its contents. The new rectangle is
    // already stored here, because SetOwnBuffer reads the size from it.
    if ((GetWidth() != width || GetHeight() != height) && (m_flags & QNWIN_OWNBUFFER)) {
        SetOwnBuffer(true);
    }
    UpdateDrawRects();
    UpdateAbsRects();
}

void cQNWin::MoveTo(i32 x, i32 y) {
    SetRect(x, y, x + GetWidth(), y + GetHeight());
}

void cQNWin::MoveBy(i32 dx, i32 dy) {
    SetRect(m_relRect.left + dx, m_relRect.top + dy, m_relRect.right + dx, m_relRect.bottom + dy);
}

// The rectangle is in the parent's coordinates: a window 40 wide centred in 10 to 110 gets its
// left edge at 10 + (100 - 40) / 2 = 40.
void cQNWin::CenterInRect(const sQNRect& rect) {
    const i32 left = rect.left + (rect.Width() - GetWidth()) / 2;
    const i32 top = rect.top + (rect.Height() - GetHeight()) / 2;
    MoveTo(left, top);
}

void cQNWin::Center(const sQNRect* rect) {
    if (rect) {
        CenterInRect(*rect);
    }
}

bool cQNWin::FitRect(sQNRect* rect, i32 margin) {
    if (!rect) {
        return false;
    }
    const i32 w = GetWidth();
    const i32 h = GetHeight();
    if (rect->left < 0) {
        rect->left = margin;
    }
    if (rect->top < 0) {
        rect->top = margin;
    }
    if (rect->right > w) {
        // Moves the rectangle back inside without changing its width: in a window 100 wide with
        // margin 5, 80 to 120 shifts by 25 and becomes 55 to 95.
        const i32 shift = rect->right - (w - margin);
        rect->left -= shift;
        rect->right -= shift;
    }
    if (rect->bottom > h) {
        const i32 shift = rect->bottom - (h - margin);
        rect->top -= shift;
        rect->bottom -= shift;
    }
    return margin - rect->left + rect->right <= w && margin - rect->top + rect->bottom <= h;
}

void cQNWin::LocalToRoot(i32& x, i32& y) {
    // The loop ends at the window without a parent and leaves out its offset, so the result is
    // relative to the root's own corner.
    for (cQNWin* window = this; window && window->m_parent; window = window->m_parent) {
        x += window->m_relRect.left;
        y += window->m_relRect.top;
    }
}

void cQNWin::RootToLocal(i32& x, i32& y) {
    i32 dx = 0;
    i32 dy = 0;
    // Mapping the point 0,0 gives the sum of the offsets, which is then taken off.
    LocalToRoot(dx, dy);
    x -= dx;
    y -= dy;
}

// Goes by way of root coordinates, so both windows should belong to the same tree.
bool cQNWin::MapPoint(cQNWin* other, i32& x, i32& y) {
    if (!other) {
        return false;
    }
    LocalToRoot(x, y);
    other->RootToLocal(x, y);
    return true;
}

// A missing buffer or a failed lock also gives false, and the hit tests then count the point as
// hit. The upper limits are not tested here: the callers have already compared the point with the
// window's size.
bool cQNWin::KeyedPixelAt(i32 x, i32 y) {
    if (!m_ownBuffer || x < 0 || y < 0 || !m_ownBuffer->Lock(0x80)) {
        return false;
    }
    const bool keyed = m_ownBuffer->IsKeyPixel(static_cast<u32>(x), static_cast<u32>(y));
    m_ownBuffer->Unlock(0x80);
    return keyed;
}

bool cQNWin::HitTest(i32 x, i32 y) {
    // The right and bottom edges lie outside: a window from 0 to 10 is hit at 0 to 9, so
    // neighbours that touch never share a point.
    if (x < m_absRect.left || x >= m_absRect.right || y < m_absRect.top || y >= m_absRect.bottom) {
        return false;
    }
    if ((m_flags & QNWIN_PIXELHIT) && m_ownBuffer) {
        return !KeyedPixelAt(x - m_absRect.left, y - m_absRect.top);
    }
    return true;
}

bool cQNWin::HitTestLocal(i32 x, i32 y) {
    if (x < 0 || x >= GetWidth() || y < 0 || y >= GetHeight()) {
        return false;
    }
    if ((m_flags & QNWIN_PIXELHIT) && m_ownBuffer) {
        return !KeyedPixelAt(x, y);
    }
    return true;
}

bool cQNWin::ContainsPoint(i32 x, i32 y) {
    return x >= m_relRect.left && x < m_relRect.right && y >= m_relRect.top && y < m_relRect.bottom;
}

// Flags and properties -------------------------------------------------------------------

u32 cQNWin::GetID() {
    return m_id;
}

void cQNWin::SetID(u32 id) {
    m_id = id;
}

// True when at least one bit of the mask is set, not only when all of them are.
bool cQNWin::TestFlags(u32 mask) {
    return (m_flags & mask) != 0;
}

u32 cQNWin::SetFlags(u32 mask, bool on) {
    if (on) {
        m_flags |= mask;
    } else {
        m_flags &= ~mask;
    }
    // The side effects belong to single flags: a mask that combines several matches no case and
    // only changes the bits.
    switch (mask) {
    case QNWIN_VISIBLE:
        if (m_flags & QNWIN_OWNBUFFER) {
            // Hiding gives up the buffer but keeps the QNWIN_OWNBUFFER flag, so the next Show
            // makes a new one.
            SetOwnBuffer(on);
        }
        if (!on && GetFocusWindow() == this) {
            FocusWindow(m_notifyTarget);
        }
        break;
    case QNWIN_ENABLED:
        if (!on) {
            // A disabled window must not go on holding the mouse or the keyboard, so it lets go of
            // both.
            if (HasCapture()) {
                ReleaseCapture();
            }
            if (GetFocusWindow() == this) {
                FocusWindow(m_notifyTarget);
            }
        }
        break;
    case QNWIN_OWNBUFFER:
        if (!on) {
            SetOwnBuffer(false);
        } else if (m_flags & QNWIN_VISIBLE) {
            SetOwnBuffer(true);
        }
        break;
    case QNWIN_KEYED:
        if ((m_flags & QNWIN_OWNBUFFER) && m_ownBuffer) {
            if (on) {
                m_ownBuffer->SetColorKey(QNWinColorById(0));
            } else {
                m_ownBuffer->ColorKeyOff();
            }
            Invalidate();
        }
        break;
    default:
        break;
    }
    return m_flags;
}

void cQNWin::Show() {
    SetFlags(QNWIN_VISIBLE, true);
}

void cQNWin::Hide() {
    SetFlags(QNWIN_VISIBLE, false);
}

bool cQNWin::IsVisible() {
    return (m_flags & QNWIN_VISIBLE) != 0;
}

bool cQNWin::IsEnabled() {
    return (m_flags & QNWIN_ENABLED) != 0;
}

cQNString& cQNWin::GetCaption() {
    return m_caption;
}

void cQNWin::SetCaption(cIQNString* caption) {
    if (caption) {
        m_caption.AssignFrom(caption);
    } else {
        m_caption.Assign("");
    }
}

cIQNWinEventHandler* cQNWin::GetEventHandler() {
    return m_eventHandler;
}

void cQNWin::SetEventHandler(cIQNWinEventHandler* handler) {
    if (handler) {
        // The new handler is referenced before the old one is released, so setting the same
        // handler again cannot delete it in between.
        handler->AddRef();
    }
    if (m_eventHandler) {
        m_eventHandler->Release();
    }
    m_eventHandler = handler;
}

bool cQNWin::ForwardToHandler(const sQNMessage* event) {
    return m_eventHandler && m_eventHandler->HandleEvent(event);
}

u32 cQNWin::GetTag() {
    return m_tag;
}

void cQNWin::SetTag(u32 tag) {
    m_tag = tag;
}

// The low half is cut to 16 bits: low 0x12345 with high 2 gives 0x22345.
u32 cQNWin::MakeTag(u32 low, u32 high) {
    return (high << 16) | (low & 0xFFFF);
}

bool cQNWin::HasTag(u32 low, u32 high) {
    return m_tag == MakeTag(low, high);
}

// The target is stored without a reference; FocusWindow asks the manager whether it is still valid
// before using it.
void cQNWin::SetNotifyTarget(cQNWin* target) {
    m_notifyTarget = target;
}

cQNWin* cQNWin::GetNotifyTarget() {
    return m_notifyTarget;
}

void cQNWin::SetColor(u32 colour) {
    m_colour = colour;
}

u32 cQNWin::GetColor() {
    return m_colour;
}

// The draw target's pixel format comes first, then the display's; with neither the result is 0.
// The value is cut to 16 bits.
u32 cQNWin::MakeColor(u8 r, u8 g, u8 b) {
    if (m_drawTarget) {
        return m_drawTarget->RGBToPixel(r, g, b) & 0xFFFF;
    }
    if (cIQNDisplay* display = QNWinDisplay()) {
        return display->MakeColor(r, g, b) & 0xFFFF;
    }
    return 0;
}

// Mouse routing and cursors --------------------------------------------------------------

bool cQNWin::DispatchMouseEvent(sQNMessage* event) {
    if (!event) {
        return false;
    }
    const u32 type = event->id;
    const i32 x = QNWinNumber(event->a);
    const i32 y = QNWinNumber(event->b);
    for (cQNWin* child : m_children) {
        // The hit test first: most children are missed, and it reads only their rects.
        if (!child->HitTest(x, y) || !child->IsVisible()) {
            continue;
        }
        // A disabled child sees only moves; other events go on to the windows behind it.
        if (type == kQNEventMouseMove || child->IsEnabled()) {
            // The front-most child that qualifies settles the event: even if it answers false, the
            // windows behind it are not asked.
            return child->DispatchMouseEvent(event);
        }
    }
    if (!IsVisible()) {
        return false;
    }
    const bool enabled = IsEnabled();
    if (!enabled && type != kQNEventMouseMove) {
        return false;
    }
    // A press raises and focuses the window before it sees the event. Reordering the lists is
    // harmless to the loops of the ancestors, which return straight after this call.
    if (enabled && (type == kQNEventLButtonDown || type == kQNEventRButtonDown)) {
        BringToFront();
        SetFocus();
    }
    i32 localX = x;
    i32 localY = y;
    RootToLocal(localX, localY);
    // The event is changed in place, so on return the caller finds local coordinates in it instead
    // of the ones it passed.
    event->a = QNWinWord(localX);
    event->b = QNWinWord(localY);
    if (enabled && type == kQNEventMouseMove) {
        ApplyCursor();
    }
    if (m_manager) {
        m_manager->SetHoverWindow(this);
    }
    return DoMessage(event);
}

void cQNWin::ApplyCursor() {
    if (!m_cursor) {
        if (cQNCursorManager* cursors = GetCursorManager()) {
            // A window without a cursor takes the one with id 0 at its first use and keeps a
            // reference to it.
            if (cQNCursor* arrow = cursors->GetCursor(0)) {
                arrow->AddRef();
                m_cursor = arrow;
            }
        }
    }
    if (m_cursor) {
        m_cursor->Activate();
    }
}

void cQNWin::SetCursor(cQNCursor* cursor, bool apply) {
    // The window keeps its cursor alive: the manager may replace or drop the one it had.
    if (cursor) {
        cursor->AddRef();
    }
    if (m_cursor) {
        m_cursor->Release();
    }
    m_cursor = cursor;
    // With a null cursor, applying makes the window fall back to the default one.
    if (apply) {
        ApplyCursor();
    }
}

// Drawing --------------------------------------------------------------------------------

bool cQNWin::Draw() {
    return true;
}

bool cQNWin::DrawCoversOwnBuffer() {
    return false;
}

bool cQNWin::Paint() {
    if (!(m_flags & QNWIN_VISIBLE)) {
        return false;
    }
    // A clean window skips its own drawing and its children, but its stored picture is still
    // copied to the parent below.
    if (m_dirty) {
        if (m_ownBuffer) {
            if (m_parent) {
                // Only a window with a buffer and a parent becomes clean; one that draws into an
                // ancestor's buffer stores no picture and draws at each Paint. Clearing the mark
                // before Draw lets an Invalidate made during drawing survive.
                m_dirty = false;
            }
            // Fills the buffer with the key colour, so that pixels of the last drawing do not
            // remain where Draw leaves gaps.
            if ((m_flags & QNWIN_KEYED) && (m_flags & QNWIN_CLEARBEFOREDRAW) &&
                !DrawCoversOwnBuffer() && m_ownBuffer->Lock(1)) {
                u32 key = 0;
                if (m_ownBuffer->GetColorKey(&key)) {
                    m_ownBuffer->FillRect(key, &m_drawRect, nullptr);
                }
                m_ownBuffer->Unlock(1);
            }
        }
        Draw();
        // Back to front: the front-most child is drawn last. By index, so that a child
        // that changes the list while it draws cannot send the walk astray. Hidden children
        // paint nothing: they are passed over without a call, as a long list's out of view
        // items are.
        for (size_t i = m_children.size(); i-- > 0;) {
            if (i < m_children.size() && (m_children[i]->m_flags & QNWIN_VISIBLE)) {
                m_children[i]->Paint();
            }
        }
    }
    // The top window has no parent to copy into, so its buffer stays as it is here.
    if (m_ownBuffer && m_parent) {
        if (cQNBuffer* target = m_parent->GetDrawTarget()) {
            if (target->Lock(0x10)) {
                target->Blit(m_ownBuffer, &m_drawRect, &m_blitRect, nullptr);
                target->Unlock(0x10);
            }
        }
    }
    return true;
}

void cQNWin::UpdateAbsRects() {
    m_absRect = m_relRect;
    if (m_parent) {
        const sQNRect& parent = m_parent->m_absRect;
        // The parent's absolute rectangle must be current, which is why the update runs downwards:
        // 10 to 30 inside a parent at 100 becomes 110 to 130.
        m_absRect = {m_relRect.left + parent.left, m_relRect.top + parent.top,
                     m_relRect.right + parent.left, m_relRect.bottom + parent.top};
    }
    for (cQNWin* child : m_children) {
        child->UpdateAbsRects();
    }
}

// Marks this window alone; a clean ancestor would still keep Paint from reaching it.
void cQNWin::MarkDirty() {
    m_dirty = true;
}

void cQNWin::Invalidate() {
    // The ancestors are marked as well, because Paint does not go down into the children of a
    // clean window.
    for (cQNWin* window = this; window; window = window->m_parent) {
        window->m_dirty = true;
    }
}

cQNBuffer* cQNWin::GetDrawTarget() {
    return m_drawTarget;
}

cQNBuffer* cQNWin::GetOwnBuffer() {
    return m_ownBuffer;
}

// Takes the window's own buffer or else that of the nearest ancestor that has one; the target
// stays null when there is none up to the top.
void cQNWin::ResolveDrawTarget() {
    m_drawTarget = m_ownBuffer;
    for (cQNWin* parent = m_parent; parent && !m_drawTarget; parent = parent->m_parent) {
        m_drawTarget = parent->m_ownBuffer;
    }
    UpdateDrawRects();
}

void cQNWin::ResolveDrawTargets() {
    ResolveDrawTarget();
    for (cQNWin* child : m_children) {
        child->ResolveDrawTargets();
    }
}

void cQNWin::UpdateDrawRect() {
    // Offsets of the ancestors up to the nearest one with a buffer of its own.
    sQNRect rect = m_relRect;
    bool buffered = false;
    for (cQNWin* parent = m_parent; parent; parent = parent->m_parent) {
        if (parent->m_ownBuffer) {
            buffered = true;
            break;
        }
        // Adds up the offsets of the unbuffered ancestors: a window at 10,10 in an unbuffered
        // parent at 20,5, whose own parent has a buffer, is drawn at 30,15.
        rect.left += parent->m_relRect.left;
        rect.top += parent->m_relRect.top;
        rect.right += parent->m_relRect.left;
        rect.bottom += parent->m_relRect.top;
    }
    if (m_ownBuffer) {
        // With a buffer of its own the window draws from 0,0, and the summed position becomes the
        // place where Paint copies the result.
        m_drawRect = {0, 0, GetWidth(), GetHeight()};
        m_blitRect = rect;
    } else {
        m_drawRect = buffered ? rect : m_relRect;
    }
}

void cQNWin::UpdateDrawRects() {
    UpdateDrawRect();
    for (cQNWin* child : m_children) {
        child->UpdateDrawRects();
    }
}

void cQNWin::ReleaseOwnBuffer() {
    if (!m_ownBuffer) {
        return;
    }
    // A lent buffer belongs to its owner: it is only forgotten.
    if (!m_ownBufferLent) {
        if (m_ownBuffer->IsInitialized()) {
            m_ownBuffer->Shutdown();
        }
        m_ownBuffer->Release();
    }
    m_ownBuffer = nullptr;
    m_ownBufferLent = false;
}

// No reference is taken, so the lender must keep the buffer alive until the loan ends; passing
// null ends it.
void cQNWin::LendOwnBuffer(cQNBuffer* buffer) {
    ReleaseOwnBuffer();
    m_ownBuffer = buffer;
    m_ownBufferLent = buffer != nullptr;
    m_drawTarget = buffer;
    ResolveDrawTargets();
    Invalidate();
}

bool cQNWin::SetOwnBuffer(bool on) {
    bool result = false;
    if (!on) {
        ReleaseOwnBuffer();
        result = true;
    } else if (m_ownBufferLent) {
        return true;
    } else {
        cIQNDisplay* display = QNWinDisplay();
        if (!display) {
            return false;
        }
        const i32 width = GetWidth();
        const i32 height = GetHeight();
        // An empty window cannot have a buffer: an existing one is released, the result is false,
        // and the draw targets are still resolved below.
        const bool usable = width > 0 && height > 0;
        bool make = false;
        if (!m_ownBuffer) {
            make = usable && display->CreateBuffer(&m_ownBuffer) && m_ownBuffer;
            if (!make) {
                m_ownBuffer = nullptr;
            }
        } else if (!usable) {
            ReleaseOwnBuffer();
        } else if (m_ownBuffer->IsInitialized()) {
            // A buffer of the right size is kept with its contents, and the children are left
            // alone.
            if (static_cast<i32>(m_ownBuffer->GetWidth()) == width &&
                static_cast<i32>(m_ownBuffer->GetHeight()) == height) {
                return true;
            }
            m_ownBuffer->Shutdown();
            make = true;
        } else {
            make = true;
        }
        if (make) {
            sQNPixelFormat format;
            display->GetPixelFormat(&format);
            const sQNZFormat z{(m_flags & QNWIN_ZBUFFER) ? 16u : 0u};
            if (!m_ownBuffer->Init(static_cast<u32>(width), static_cast<u32>(height), format,
                                   nullptr, z, 0, false)) {
                m_ownBuffer->Release();
                m_ownBuffer = nullptr;
            } else {
                m_flags |= QNWIN_OWNBUFFER;
                if (m_flags & QNWIN_KEYED) {
                    m_ownBuffer->SetColorKey(QNWinColorById(0));
                }
                // Setting the same rectangle again works out the drawing rectangles for the new
                // buffer. The size has not changed, so SetRect does not call back into this
                // method.
                SetRect(m_relRect);
                result = true;
            }
        }
    }
    // Descendants may still point to the buffer just released, so the targets are renewed before
    // anything draws.
    ResolveDrawTargets();
    const std::vector<cQNWin*> children = m_children;
    for (cQNWin* child : children) {
        // Children with buffers of their own follow: all of them when turning off, but only the
        // visible ones when turning on, since a hidden one gets its buffer when it is shown.
        if (child->TestFlags(QNWIN_OWNBUFFER) && (!on || child->IsVisible())) {
            child->SetOwnBuffer(on);
        }
    }
    if (on) {
        for (cQNWin* child : children) {
            child->MoveTo(child->GetLeft(), child->GetTop());
        }
    }
    Invalidate();
    return result;
}

// Plain operations -----------------------------------------------------------------------

cQNWin* cQNWin::SetFocus() {
    return m_manager ? m_manager->SetFocus(this) : nullptr;
}

bool cQNWin::FocusWindow(cQNWin* window) {
    if (!IsValidWindow(window)) {
        return false;
    }
    // IsValidWindow is false without a manager, so the pointer is set here.
    m_manager->SetFocus(window);
    return true;
}

cQNWin* cQNWin::GetFocusWindow() {
    return m_manager ? m_manager->GetFocus() : nullptr;
}

bool cQNWin::SetCapture() {
    return m_manager && m_manager->SetCapture(this);
}

bool cQNWin::ReleaseCapture() {
    return m_manager && m_manager->ReleaseCapture(this);
}

bool cQNWin::HasCapture() {
    return m_manager && m_manager->GetCapture() == this;
}

bool cQNWin::IsValidWindow(cQNWin* window) {
    return m_manager && m_manager->IsValidWindow(window);
}

cQNCursorManager* cQNWin::GetCursorManager() {
    return m_manager ? m_manager->GetCursorManager() : nullptr;
}

// Hands the event to the manager's PostEvent, so the result tells only whether the target was
// valid, not what it did with the event.
bool cQNWin::PostMessage(cQNWin* target, u32 type, QNWord a, QNWord b, QNWord c) {
    if (!IsValidWindow(target)) {
        return false;
    }
    m_manager->PostEvent(target, type, a, b, c);
    return true;
}

bool cQNWin::SendMessage(cQNWin* target, u32 type, QNWord a, QNWord b, QNWord c) {
    const sQNMessage event{type, a, b, c};
    return SendMessage(target, &event);
}

bool cQNWin::SendMessage(cQNWin* target, const sQNMessage* event) {
    // Calls the target directly and returns its answer; false can also mean that the window is no
    // longer valid.
    return IsValidWindow(target) && target->DoMessage(event);
}

bool cQNWin::IsInitialized() {
    return (m_flags & QNWIN_INITIALIZED) != 0;
}

// Sets only the flag; neither Init nor Shutdown runs.
void cQNWin::SetInitialized(bool on) {
    if (on) {
        m_flags |= QNWIN_INITIALIZED;
    } else {
        m_flags &= ~QNWIN_INITIALIZED;
    }
}

void cQNWin::SetDragPoint(i32 x, i32 y) {
    m_dragX = x;
    m_dragY = y;
}

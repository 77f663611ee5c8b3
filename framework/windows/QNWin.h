// The window base of the toolkit: a rectangle in the one window tree whose root is the main
// window, drawing into the framework's pixel buffers and answering window events.
#pragma once

#include "framework/core/QNMessageServer.h"
#include "framework/core/QNString.h"
#include "framework/graphics/QNRect.h"

#include <vector>

// Sets up a tree of reference-counted windows that draw into pixel buffers and react to events.
// cIQNWin fixes the table of operations, and cQNWin implements it over the tree links, rectangles,
// buffers and flags that it keeps. Events arrive as records through DoMessage, while the On
// methods take the separate values such as a key or a point; key events that those leave can go on
// to a cIQNWinEventHandler. Focus, capture and messages to other windows go through the window
// manager. The helpers at the end swap counted references and carry signed numbers in event words.
class cIQNDisplay;
class cQNBuffer;
class cQNCursor;
class cQNCursorManager;
class cQNKeyboardState;
class cQNWin;
class cQNWinManager;
class cQNWinResourceManager;
class cQNSoundSystem;

enum : u32 {
    // Interface ids for the iid arguments of QueryInterface, EnumChildren and the Query methods.
    // The result comes back as an untyped pointer, so the id asked for and the type the caller
    // casts to have to agree.
    kIID_IQNWin = 0x22BA0121,
    kIID_IQNWinBase = 1421,
};

// Window flags.
enum : u32 {
    // Each flag is a single bit, so several can be joined into one mask for TestFlags and
    // SetFlags. A new flag needs a bit that no other one uses, since they all share the 32 bits of
    // m_flags.
    QNWIN_VISIBLE = 0x1,
    QNWIN_ENABLED = 0x2,
    QNWIN_MOVABLE = 0x100,
    QNWIN_DRAGGING = 0x400,
    QNWIN_REORDERABLE = 0x800,
    QNWIN_MODAL = 0x1000,
    QNWIN_MAINWINDOW = 0x2000,
    QNWIN_INITIALIZED = 0x4000,
    QNWIN_OWNBUFFER = 0x10000,
    QNWIN_KEYED = 0x20000,
    QNWIN_CLEARBEFOREDRAW = 0x40000,
    QNWIN_PIXELHIT = 0x80000,
    QNWIN_ZBUFFER = 0x100000,
};

// Window event types (the id of the event record).
enum : u32 {
    // Destroy, ModalResult, ProgressDrawn and ActivateApp have no On method named after them in
    // the window interface, so a window that wants to react to them does so where the whole record
    // arrives, in DoMessage.
    kQNEventDestroy = 1,
    kQNEventNotify = 3,
    kQNEventChar = 4,
    kQNEventKeyDown = 5,
    kQNEventKeyUp = 6,
    kQNEventLButtonDown = 7,
    kQNEventRButtonDown = 8,
    kQNEventLButtonUp = 9,
    kQNEventRButtonUp = 10,
    kQNEventMouseMove = 11,
    kQNEventMouseWheel = 12,
    kQNEventModalResult = 13,
    kQNEventKillFocus = 14,
    kQNEventSetFocus = 15,
    kQNEventCaptureLost = 16,
    kQNEventMouseEnter = 17,
    kQNEventMouseLeave = 18,
    kQNEventProgressDrawn = 19,
    // Lies far outside the run of small ids above, which goes from 1 to 19 and leaves out 2. Code
    // must therefore not use an event id as an index into a table sized by that run.
    kQNEventActivateApp = 0x4348B111,
};

// Modifier bits of key events and button bits of mouse events.
enum : u32 {
    // The modifier and button bits do not overlap, so a single word can hold both kinds: Shift
    // with the left button is 0x1 | 0x10 = 0x11. Test them with a mask and not by equality,
    // because the repeat bit may be set as well.
    kQNModShift = 0x1,
    kQNModControl = 0x2,
    kQNModAlt = 0x4,
    kQNModRepeat = 0x40000000,
    kQNButtonLeft = 0x10,
    kQNButtonRight = 0x20,
};

// Receives the key events that a window's own handlers leave (the hotkey dispatcher).
class cIQNWinEventHandler : public cIQNUnknown {
public:
    // The record is const, so a handler can read the event but has to copy it before changing
    // anything.
    virtual bool HandleEvent(const sQNMessage* event) = 0;

protected:
    // Protected, so code that holds only this interface cannot delete the object through it; a
    // holder gives up its reference instead.
    ~cIQNWinEventHandler() = default;
};

// EnumChildren's callback: (parent, child id, the child's interface, user value).
using QNWinEnumCallback = bool (*)(cQNWin* parent, u32 childId, void* child, QNWord user);
// SortChildren's order: true when a goes before b.
using QNWinCompare = bool (*)(cQNWin* a, cQNWin* b, QNWord user);

// The window interface: every window's table of operations, in this order; subclasses
// append theirs after it.
class cIQNWin : public cIQNMessageTarget {
public:
    // The place of a declaration in this list decides its place in the virtual table. Inserting,
    // removing or moving one shifts those after it, so everything that calls through the interface
    // has to be rebuilt together.
    virtual cQNWinManager* GetWinManager() = 0;
    virtual void SetWinManager(cQNWinManager* manager) = 0;
    virtual cQNKeyboardState* GetKeyboardState() = 0;
    virtual void SetKeyboardState(cQNKeyboardState* state) = 0;
    virtual cQNWin* GetRootWindow() = 0;
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual cQNWin* GetParent() = 0;
    virtual bool SetParent(cQNWin* parent) = 0;
    virtual bool AddChild(cQNWin* child) = 0;
    virtual bool RemoveChild(cQNWin* child) = 0;
    virtual bool DestroyWindow(cQNWin* window) = 0;
    virtual bool DestroyChild(cQNWin* child) = 0;
    virtual bool DestroyAllChildren() = 0;
    virtual bool HasChildWithID(u32 id) = 0;
    virtual bool IsChild(cQNWin* window) = 0;
    virtual bool BringToFront() = 0;
    virtual bool SendToBack() = 0;
    virtual bool MoveChildToFrontByID(u32 id) = 0;
    virtual bool MoveChildToFront(cQNWin* child) = 0;
    virtual bool MoveChildToBack(cQNWin* child) = 0;
    virtual bool IsDescendantOf(cQNWin* window) = 0;
    virtual bool IsAncestorOf(cQNWin* window) = 0;
    virtual u32 GetChildCount() = 0;
    // The callback receives each child as a void pointer to the interface that iid names. It has
    // to cast to that same interface: with several bases, another type could mean another address.
    virtual bool EnumChildren(u32 iid, QNWinEnumCallback callback, QNWord user) = 0;
    virtual bool SortChildren(QNWinCompare compare, QNWord user, bool includeReorderable) = 0;
    virtual cQNWin* GetChildByID(u32 id) = 0;
    virtual cQNWin* GetDescendantByID(u32 id) = 0;
    virtual bool QueryChildByID(u32 id, u32 iid, void** out) = 0;
    virtual bool QueryDescendantByID(u32 id, u32 iid, void** out) = 0;
    virtual cQNWin* WindowFromPoint(i32 x, i32 y) = 0;
    virtual cQNWin* ChildFromPoint(i32 x, i32 y) = 0;
    virtual i32 GetWidth() = 0;
    virtual i32 GetHeight() = 0;
    virtual i32 GetLeft() = 0;
    virtual i32 GetTop() = 0;
    virtual i32 GetRight() = 0;
    virtual i32 GetBottom() = 0;
    virtual sQNRect* GetRect(sQNRect* out) = 0;
    virtual const sQNRect& GetRectRef() = 0;
    virtual sQNRect* GetAbsRect(sQNRect* out) = 0;
    virtual const sQNRect& GetAbsRectRef() = 0;
    virtual void SetWidth(i32 width) = 0;
    virtual void SetHeight(i32 height) = 0;
    virtual void SetSize(i32 width, i32 height) = 0;
    virtual void SetRect(const sQNRect& rect) = 0;
    virtual void SetRect(i32 left, i32 top, i32 right, i32 bottom) = 0;
    virtual void MoveTo(i32 x, i32 y) = 0;
    virtual void MoveBy(i32 dx, i32 dy) = 0;
    virtual bool FitRect(sQNRect* rect, i32 margin) = 0;
    // Both coordinates are references and are converted in place, as they are in LocalToRoot and
    // MapPoint. A caller that still needs the point it started from must copy it first.
    virtual void RootToLocal(i32& x, i32& y) = 0;
    virtual void LocalToRoot(i32& x, i32& y) = 0;
    virtual bool MapPoint(cQNWin* other, i32& x, i32& y) = 0;
    virtual bool HitTest(i32 x, i32 y) = 0;
    virtual u32 GetID() = 0;
    virtual void SetID(u32 id) = 0;
    virtual bool TestFlags(u32 mask) = 0;
    virtual u32 SetFlags(u32 mask, bool on) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() = 0;
    virtual bool IsEnabled() = 0;
    // Hands out a reference that is not const, so a write through it changes the string without
    // passing through SetCaption and whatever an override does there.
    virtual cQNString& GetCaption() = 0;
    virtual void SetCaption(cIQNString* caption) = 0;
    virtual cIQNWinEventHandler* GetEventHandler() = 0;
    virtual void SetEventHandler(cIQNWinEventHandler* handler) = 0;
    virtual bool ForwardToHandler(const sQNMessage* event) = 0;
    virtual u32 GetTag() = 0;
    virtual void SetTag(u32 tag) = 0;
    virtual bool HasTag(u32 low, u32 high) = 0;
    virtual u32 MakeTag(u32 low, u32 high) = 0;
    virtual cQNWin* FindChildByTag(u32 low, u32 high) = 0;
    // Unlike DoMessage and ForwardToHandler, this takes a record that is not const, so an
    // implementation may alter it on the way. A caller that needs the first values afterwards
    // keeps a copy.
    virtual bool DispatchMouseEvent(sQNMessage* event) = 0;
    virtual void ApplyCursor() = 0;
    virtual void SetCursor(cQNCursor* cursor, bool apply) = 0;
    virtual void SetNotifyTarget(cQNWin* target) = 0;
    virtual cQNWin* GetNotifyTarget() = 0;
    virtual bool Draw() = 0;
    virtual bool Paint() = 0;
    virtual void UpdateAbsRects() = 0;
    virtual void MarkDirty() = 0;
    virtual void Invalidate() = 0;
    virtual cQNBuffer* GetDrawTarget() = 0;
    virtual void ResolveDrawTarget() = 0;
    virtual void ResolveDrawTargets() = 0;
    virtual void UpdateDrawRect() = 0;
    virtual void UpdateDrawRects() = 0;
    virtual cQNBuffer* GetOwnBuffer() = 0;
    virtual bool SetOwnBuffer(bool on) = 0;
    virtual void SetColor(u32 colour) = 0;
    virtual u32 GetColor() = 0;
    virtual u32 MakeColor(u8 r, u8 g, u8 b) = 0;
    // This and the next two hold slots in the middle of the table. Dropping one would move the
    // operations declared after it.
    virtual bool OnReservedA(u32 a, u32 b) = 0;
    virtual bool OnReservedB(u32 a, u32 b) = 0;
    virtual bool OnReservedC(u32 a) = 0;
    // An overload of the SetSize above that takes two numbers. A subclass that overrides just one
    // of the two hides the other for calls made through the subclass type, unless it adds a using
    // declaration; the two SetRect forms behave the same way.
    virtual void SetSize(const sQNPoint& size) = 0;
    virtual void CenterInRect(const sQNRect& rect) = 0;
    virtual void Center(const sQNRect* rect) = 0;
    virtual bool HitTestLocal(i32 x, i32 y) = 0;
    virtual bool ContainsPoint(i32 x, i32 y) = 0;
    virtual bool OnChar(u8 character) = 0;
    // A key dealt with here does not get to the hotkey dispatcher, which receives only the key
    // events that the window's own handlers leave.
    virtual bool OnKeyDown(u32 key, u32 modifiers) = 0;
    virtual bool OnKeyUp(u32 key, u32 modifiers) = 0;
    virtual bool OnSetFocus(cQNWin* previous) = 0;
    virtual bool OnKillFocus(cQNWin* next) = 0;
    virtual bool OnLButtonDown(i32 x, i32 y, u32 buttons) = 0;
    virtual bool OnRButtonDown(i32 x, i32 y, u32 buttons) = 0;
    virtual bool OnLButtonUp(i32 x, i32 y, u32 buttons) = 0;
    virtual bool OnRButtonUp(i32 x, i32 y, u32 buttons) = 0;
    virtual bool OnMouseMove(i32 x, i32 y, u32 buttons) = 0;
    virtual bool OnMouseWheel(i32 x, i32 y, u32 buttons, i32 amount) = 0;
    virtual bool OnCaptureLost(cQNWin* next) = 0;
    virtual bool OnMouseEnter(cQNWin* previous) = 0;
    virtual bool OnMouseLeave(cQNWin* next) = 0;
    virtual bool OnNotify(u32 code, QNWord sender) = 0;
    // Virtual, so deleting through an interface pointer runs the destructor of the real window
    // class. Standing last, it leaves the slots of the operations before it alone.
    virtual ~cIQNWin() = default;
};

// The concrete base that controls derive from. Its fields are private, so a subclass works through
// the methods and the few protected helpers, which keeps the tree links, buffer ownership and
// dirty mark under this class's control.
class cQNWin : public cIQNWin {
public:
    // Takes the framework's window manager and its keyboard state, and registers.
    cQNWin();
    // The same with the two given (no manager: the window is never registered).
    cQNWin(cQNWinManager* manager, cQNKeyboardState* keyboard);
    // A copy would share the raw buffer and child pointers, carry a cursor pointer without a
    // reference of its own, and repeat a serial that must be unique.
    cQNWin(const cQNWin&) = delete;
    cQNWin& operator=(const cQNWin&) = delete;

    // The override keyword makes the compiler refuse a signature that has drifted from the
    // interface, so a change to an operation has to be made in both classes.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool DoMessage(const sQNMessage* event) override;
    cQNWinManager* GetWinManager() override;
    void SetWinManager(cQNWinManager* manager) override;
    cQNKeyboardState* GetKeyboardState() override;
    void SetKeyboardState(cQNKeyboardState* state) override;
    cQNWin* GetRootWindow() override;
    bool Init() override;
    bool Shutdown() override;
    cQNWin* GetParent() override;
    bool SetParent(cQNWin* parent) override;
    bool AddChild(cQNWin* child) override;
    bool RemoveChild(cQNWin* child) override;
    bool DestroyWindow(cQNWin* window) override;
    bool DestroyChild(cQNWin* child) override;
    bool DestroyAllChildren() override;
    bool HasChildWithID(u32 id) override;
    bool IsChild(cQNWin* window) override;
    bool BringToFront() override;
    bool SendToBack() override;
    bool MoveChildToFrontByID(u32 id) override;
    bool MoveChildToFront(cQNWin* child) override;
    bool MoveChildToBack(cQNWin* child) override;
    bool IsDescendantOf(cQNWin* window) override;
    bool IsAncestorOf(cQNWin* window) override;
    u32 GetChildCount() override;
    bool EnumChildren(u32 iid, QNWinEnumCallback callback, QNWord user) override;
    bool SortChildren(QNWinCompare compare, QNWord user, bool includeReorderable) override;
    cQNWin* GetChildByID(u32 id) override;
    cQNWin* GetDescendantByID(u32 id) override;
    bool QueryChildByID(u32 id, u32 iid, void** out) override;
    bool QueryDescendantByID(u32 id, u32 iid, void** out) override;
    cQNWin* WindowFromPoint(i32 x, i32 y) override;
    cQNWin* ChildFromPoint(i32 x, i32 y) override;
    i32 GetWidth() override;
    i32 GetHeight() override;
    i32 GetLeft() override;
    i32 GetTop() override;
    i32 GetRight() override;
    i32 GetBottom() override;
    sQNRect* GetRect(sQNRect* out) override;
    const sQNRect& GetRectRef() override;
    sQNRect* GetAbsRect(sQNRect* out) override;
    const sQNRect& GetAbsRectRef() override;
    void SetWidth(i32 width) override;
    void SetHeight(i32 height) override;
    void SetSize(i32 width, i32 height) override;
    void SetRect(const sQNRect& rect) override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    void MoveTo(i32 x, i32 y) override;
    void MoveBy(i32 dx, i32 dy) override;
    bool FitRect(sQNRect* rect, i32 margin) override;
    void RootToLocal(i32& x, i32& y) override;
    void LocalToRoot(i32& x, i32& y) override;
    bool MapPoint(cQNWin* other, i32& x, i32& y) override;
    bool HitTest(i32 x, i32 y) override;
    u32 GetID() override;
    void SetID(u32 id) override;
    bool TestFlags(u32 mask) override;
    u32 SetFlags(u32 mask, bool on) override;
    void Show() override;
    void Hide() override;
    bool IsVisible() override;
    bool IsEnabled() override;
    cQNString& GetCaption() override;
    void SetCaption(cIQNString* caption) override;
    cIQNWinEventHandler* GetEventHandler() override;
    void SetEventHandler(cIQNWinEventHandler* handler) override;
    bool ForwardToHandler(const sQNMessage* event) override;
    u32 GetTag() override;
    void SetTag(u32 tag) override;
    bool HasTag(u32 low, u32 high) override;
    u32 MakeTag(u32 low, u32 high) override;
    cQNWin* FindChildByTag(u32 low, u32 high) override;
    bool DispatchMouseEvent(sQNMessage* event) override;
    void ApplyCursor() override;
    void SetCursor(cQNCursor* cursor, bool apply) override;
    void SetNotifyTarget(cQNWin* target) override;
    cQNWin* GetNotifyTarget() override;
    bool Draw() override;
    bool Paint() override;
    void UpdateAbsRects() override;
    void MarkDirty() override;
    void Invalidate() override;
    cQNBuffer* GetDrawTarget() override;
    void ResolveDrawTarget() override;
    void ResolveDrawTargets() override;
    void UpdateDrawRect() override;
    void UpdateDrawRects() override;
    cQNBuffer* GetOwnBuffer() override;
    bool SetOwnBuffer(bool on) override;
    void SetColor(u32 colour) override;
    u32 GetColor() override;
    u32 MakeColor(u8 r, u8 g, u8 b) override;
    bool OnReservedA(u32 a, u32 b) override;
    bool OnReservedB(u32 a, u32 b) override;
    bool OnReservedC(u32 a) override;
    void SetSize(const sQNPoint& size) override;
    void CenterInRect(const sQNRect& rect) override;
    void Center(const sQNRect* rect) override;
    bool HitTestLocal(i32 x, i32 y) override;
    bool ContainsPoint(i32 x, i32 y) override;
    bool OnChar(u8 character) override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnSetFocus(cQNWin* previous) override;
    bool OnKillFocus(cQNWin* next) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnRButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnRButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    bool OnMouseWheel(i32 x, i32 y, u32 buttons, i32 amount) override;
    bool OnCaptureLost(cQNWin* next) override;
    bool OnMouseEnter(cQNWin* previous) override;
    bool OnMouseLeave(cQNWin* next) override;
    bool OnNotify(u32 code, QNWord sender) override;
    ~cQNWin() override;

    // Plain operations, through the window manager.
    cQNWin* SetFocus();
    // These operations are not virtual and are missing from cIQNWin: they need a cQNWin pointer,
    // and a subclass method of the same name hides them without replacing them for calls made
    // through the base.
    bool FocusWindow(cQNWin* window);
    cQNWin* GetFocusWindow();
    bool SetCapture();
    bool ReleaseCapture();
    bool HasCapture();
    bool IsValidWindow(cQNWin* window);
    cQNCursorManager* GetCursorManager();
    // The three words are the event's payload. Pack a signed number with QNWinWord and read it
    // back with QNWinNumber, so that negative values survive the trip.
    bool PostMessage(cQNWin* target, u32 type, QNWord a, QNWord b, QNWord c);
    bool SendMessage(cQNWin* target, u32 type, QNWord a, QNWord b, QNWord c);
    bool SendMessage(cQNWin* target, const sQNMessage* event);
    bool IsInitialized();
    void SetInitialized(bool on);
    void SetDragPoint(i32 x, i32 y);

    // Beyond the design's fields: the number the window manager gave the window when it
    // registered (never given twice), and the children in list order (front first).
    u64 GetSerial() const { return m_serial; }
    // Stores the number unchecked, so keeping it unique is up to the manager. A window reads 0
    // until this is called.
    void SetSerial(u64 serial) { m_serial = serial; }
    // Returns the live list and not a copy. Adding, removing or reordering children during a loop
    // over it can invalidate the iterators, so a loop whose body may change the tree should run
    // over a copy.
    const std::vector<cQNWin*>& GetChildren() const { return m_children; }
    // Takes no reference for the caller. The pointer is good only while the window keeps this
    // cursor, so anyone who stores it longer must add a reference.
    cQNCursor* GetCursor() const { return m_cursor; }
    bool IsDirty() const { return m_dirty; }
    // Refers to the field itself, so the values change when the window updates it. Copy the
    // rectangle to compare old with new.
    const sQNRect& GetDrawRectRef() const { return m_drawRect; }
    const sQNRect& GetBlitRectRef() const { return m_blitRect; }
    i32 GetDragX() const { return m_dragX; }
    i32 GetDragY() const { return m_dragY; }

protected:
    // A buffer lent by its owner (the display buffer of the root): the window draws into
    // it but never shuts it down or releases it, and forgets it when it drops its own.
    void LendOwnBuffer(cQNBuffer* buffer);
    // True when Draw sets every pixel of the own buffer: the clear before it is then left
    // out, since it would only be painted over.
    virtual bool DrawCoversOwnBuffer();

    // One entry of a control's table of colours: false past its end; a change redraws.
    template <size_t N> bool SetColorEntry(u32 (&table)[N], u32 index, u32 colour) {
        // N is deduced from the array, so the limit follows the table's real size: with 4 entries,
        // index 3 passes and 4 is refused. The index is unsigned, so a negative number passed in
        // turns into a huge one and is refused too.
        if (index >= N) {
            return false;
        }
        // Setting the colour that is already there skips Invalidate, so repeated calls with the
        // same value cost no redraw.
        if (table[index] != colour) {
            table[index] = colour;
            Invalidate();
        }
        // True means that the index was valid, not that the colour changed.
        return true;
    }
    template <size_t N> static bool GetColorEntry(const u32 (&table)[N], u32 index, u32* out) {
        // Past the end, out is left as it was, so the caller has to check the result or preset the
        // value.
        if (index >= N) {
            return false;
        }
        *out = table[index];
        return true;
    }

private:
    // Null is a permitted state, since the two-argument constructor accepts having no manager.
    // Code that goes through this pointer has to allow for that.
    cQNWinManager* m_manager = nullptr;
    cQNKeyboardState* m_keyboard = nullptr;
    // Starts at 0 and not 1, so this initial value does not count the creator as a holder.
    u32 m_refCount = 0;
    u32 m_id = 0;
    // All the rectangles start with every edge at 0, so a window has no extent until it is given
    // one.
    sQNRect m_absRect{0, 0, 0, 0};
    sQNRect m_drawRect{0, 0, 0, 0};
    // Front window first, so index 0 is the topmost child. The vector holds plain pointers:
    // clearing it frees the list but neither destroys nor releases the windows.
    std::vector<cQNWin*> m_children;
    cQNWin* m_parent = nullptr;
    cQNWin* m_notifyTarget = nullptr;
    cQNString m_caption;
    // May belong to the window or be lent to it; m_ownBufferLent tells which, so read the two
    // together.
    cQNBuffer* m_ownBuffer = nullptr;
    // Kept apart from m_ownBuffer because that one may be null while the window still needs
    // somewhere to draw.
    cQNBuffer* m_drawTarget = nullptr;
    // Starts true, so a new window counts as needing a draw before anything has marked it.
    bool m_dirty = true;
    cQNCursor* m_cursor = nullptr; // one reference held
    cIQNWinEventHandler* m_eventHandler = nullptr;
    u32 m_colour = 0;
    u32 m_tag = 0;
    i32 m_dragX = 0;
    i32 m_dragY = 0;
    sQNRect m_relRect{0, 0, 0, 0};
    sQNRect m_blitRect{0, 0, 0, 0};
    // The starting value is 0x1 | 0x2 | 0x100 | 0x800 = 0x903. QNWIN_INITIALIZED is not in it and
    // has to be set later, and QNWIN_OWNBUFFER is left out in keeping with the null m_ownBuffer.
    u32 m_flags = QNWIN_VISIBLE | QNWIN_ENABLED | QNWIN_MOVABLE | QNWIN_REORDERABLE;
    u64 m_serial = 0;
    // Has to change together with m_ownBuffer. Left false for a lent buffer, the window would
    // release something its lender still owns; left true for its own buffer, nobody would release
    // it.
    bool m_ownBufferLent = false;

    void DestroyChildrenNow();
    void ReleaseOwnBuffer();
    bool KeyedPixelAt(i32 x, i32 y);
};

// The framework's window manager, display, window resources, sound system and message
// server, or null without a framework.
cQNWinManager* QNWinFrameworkManager();
cIQNDisplay* QNWinDisplay();
cQNWinResourceManager* QNWinResources();
cQNSoundSystem* QNWinSoundSystem();
cQNMessageServer* QNWinMessageServer();
// The window resources' colour of the id (0, the key colour, when there are none).
u32 QNWinColorById(u32 id);

// A held object set anew: the new one's reference is taken before the old one's goes, so
// setting the same object again keeps it; null releases the old one.
template <class T> void QNHoldReference(T*& field, T* value) {
    // Setting the object already held, with a count of 1, takes the count to 2 and back to 1.
    // Releasing first would pass through 0 and could destroy the object that is about to be
    // stored.
    if (value) {
        value->AddRef();
    }
    // Reads the old pointer, so the field must have been initialised, to null if nothing is held
    // yet.
    if (field) {
        field->Release();
    }
    // The field changes only after the old object's Release has returned, so code run by that call
    // still sees the old pointer. Afterwards the field owes one Release, which a later call with
    // null pays.
    field = value;
}

// Event words as the 32-bit numbers they carry.
inline i32 QNWinNumber(QNWord word) {
    // Cuts the word to its low 32 bits before reading them as signed, so 0xFFFFFFFF gives -1
    // whatever a wider word holds above them.
    return static_cast<i32>(static_cast<u32>(word));
}
// Goes through u32 so that a negative number is not sign-extended in a wider word: -1 becomes
// 0xFFFFFFFF with the upper bits zero, and QNWinNumber turns it back into -1.
inline QNWord QNWinWord(i32 value) {
    return static_cast<QNWord>(static_cast<u32>(value));
}

// The main thread's message queue and window procedures.
#pragma once

#include "PlatTypes.h"

namespace plat {

enum : u32 {
    kMsgQuit = 0x12,
};

struct Message {
    WindowHandle window; // null for a thread message
    u32 message;
    Word wParam;
    Word lParam;
    bool input = false; // made by the layer from a key or button of the user
};

using WindowProc = Word (*)(WindowHandle window, u32 message, Word wParam, Word lParam);

// Any thread may post; records keep the order in which they were posted.
bool PostMessage(WindowHandle window, u32 message, Word wParam, Word lParam);

// Key and button messages that the layer made from the user's input: taking one from the
// queue moves the key state that GetKeyState answers.
bool PostInputMessage(WindowHandle window, u32 message, Word wParam, Word lParam);

// Queues the record before every waiting one (the characters of a translated key come
// before the input that follows it).
bool PostMessageAtFront(WindowHandle window, u32 message, Word wParam, Word lParam);

// Removes every waiting record for the window with this number and wParam, keeping the
// others in order; answers how many went.
u32 RemoveMessages(WindowHandle window, u32 message, Word wParam);

// Queues {no window, quit, code, 0} behind what waits.
void PostQuitMessage(i32 code);

// Takes (or, without remove, copies) the first record that matches. A null window
// matches every record, thread messages too; the range (0, 0) matches every number.
// A quit message passes every filter. Never waits. The system's waiting events are
// turned into records first (the pump, on the thread that set it).
bool PeekMessage(Message* out, WindowHandle window, u32 first, u32 last, bool remove);

// A key-down (0x100) makes its control character as a character message (0x102) at the
// front of the queue: Enter 13, Backspace 8, Esc 27, Tab 9 without Ctrl, Ctrl+letter 1 to
// 26 without Alt. Printable characters come from the text the user typed, never from here.
// Answers whether a character was queued.
bool TranslateMessage(const Message* message);

// Calls the procedure registered for the record's window; a record for no window or
// an unknown one is dropped (answers 0). No queue lock is held while the procedure runs.
Word DispatchMessage(const Message* message);

void RegisterWindowProc(WindowHandle window, WindowProc proc);

// The display's event pump: runs at each PeekMessage of the calling thread; null removes it.
void SetMessagePump(void (*pump)());
void UnregisterWindowProc(WindowHandle window);

// Number of records waiting.
u32 GetQueuedMessageCount();

// Drops every waiting record (tests).
void ClearMessageQueue();

} // namespace plat

/*
 * Keeps one process-wide queue of messages and a table from window to procedure, each behind its
 * own mutex. Posts from any thread add a record at the back or the front; PeekMessage first lets
 * the pump turn waiting events into posts, then picks the first match under the queue lock.
 * DispatchMessage looks up the procedure of the record's window and calls it. The pump and the
 * procedures run with neither lock held, so both are free to post or peek.
 */
#include "PlatQueue.h"

#include "PlatKeyboard.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace plat {

namespace {

struct Queue {
    std::mutex lock;
    std::deque<Message> records;
};

Queue& TheQueue() {
    static Queue* queue = new Queue; // outlives static destruction: posts may come late
    return *queue;
}

std::mutex g_procsLock;
std::unordered_map<WindowHandle, WindowProc>& Procs() {
    static auto* procs = new std::unordered_map<WindowHandle, WindowProc>;
    return *procs;
}

std::atomic<void (*)()> g_pump{nullptr};
std::thread::id g_pumpThread;

// The quit test comes first, so a filter for one window or range cannot hide a quit. The range
// includes both ends: (0x100, 0x102) accepts 0x102 and refuses 0x103. Without the (0, 0) case that
// pair would match message 0 alone.
bool Matches(const Message& m, WindowHandle window, u32 first, u32 last) {
    if (m.message == kMsgQuit) {
        return true;
    }
    if (window && m.window != window) {
        return false;
    }
    if (first == 0 && last == 0) {
        return true;
    }
    return m.message >= first && m.message <= last;
}

} // namespace

bool PostMessage(WindowHandle window, u32 message, Word wParam, Word lParam) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    q.records.push_back(Message{window, message, wParam, lParam});
    return true;
}

bool PostInputMessage(WindowHandle window, u32 message, Word wParam, Word lParam) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    q.records.push_back(Message{window, message, wParam, lParam, true});
    return true;
}

bool PostMessageAtFront(WindowHandle window, u32 message, Word wParam, Word lParam) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    q.records.push_front(Message{window, message, wParam, lParam});
    return true;
}

u32 RemoveMessages(WindowHandle window, u32 message, Word wParam) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    const size_t before = q.records.size();
    std::erase_if(q.records, [&](const Message& m) {
        return m.window == window && m.message == message && m.wParam == wParam;
    });
    return static_cast<u32>(before - q.records.size());
}

void PostQuitMessage(i32 code) {
    // Going through u32 keeps a negative code from being sign-extended where Word is wider: -1 is
    // stored as 0xFFFFFFFF.
    PostMessage(nullptr, kMsgQuit, static_cast<Word>(static_cast<u32>(code)), 0);
}

void SetMessagePump(void (*pump)()) {
    // Written before the atomic store, so a thread that sees the first pump set also sees which
    // thread it belongs to.
    g_pumpThread = std::this_thread::get_id();
    g_pump.store(pump);
}

bool PeekMessage(Message* out, WindowHandle window, u32 first, u32 last, bool remove) {
    if (void (*pump)() = g_pump.load()) {
        if (std::this_thread::get_id() == g_pumpThread) {
            // Must run before the queue lock is taken: the pump's posts take the same lock, which
            // is not recursive.
            pump();
        }
    }
    Message taken;
    {
        Queue& q = TheQueue();
        std::lock_guard<std::mutex> lock(q.lock);
        auto it = q.records.begin();
        // A shortcut for a match at the front; the search below would reach the same record.
        if (it == q.records.end() || !Matches(*it, window, first, last)) {
            it = std::find_if(q.records.begin(), q.records.end(),
                              [&](const Message& m) { return Matches(m, window, first, last); });
        }
        if (it == q.records.end()) {
            return false;
        }
        // Copied while the lock is held, since the erase below, or another thread's change after
        // unlocking, invalidates the iterator.
        taken = *it;
        if (remove) {
            q.records.erase(it);
        }
    }
    if (out) {
        *out = taken;
    }
    // A peek that leaves the record in place does not count, so the key state moves when the
    // record is really taken.
    if (remove && taken.input) {
        NoteInputMessageTaken(taken);
    }
    return true;
}

bool TranslateMessage(const Message* message) {
    return message && TranslateKeyMessage(*message);
}

Word DispatchMessage(const Message* message) {
    if (!message || !message->window) {
        return 0;
    }
    WindowProc proc = nullptr;
    {
        // The lock covers the lookup alone, so a procedure can register or unregister windows
        // without blocking on itself.
        std::lock_guard<std::mutex> lock(g_procsLock);
        auto it = Procs().find(message->window);
        if (it != Procs().end()) {
            proc = it->second;
        }
    }
    if (!proc) {
        return 0;
    }
    return proc(message->window, message->message, message->wParam, message->lParam);
}

void RegisterWindowProc(WindowHandle window, WindowProc proc) {
    std::lock_guard<std::mutex> lock(g_procsLock);
    // Registering a window again replaces its procedure.
    Procs()[window] = proc;
}

void UnregisterWindowProc(WindowHandle window) {
    std::lock_guard<std::mutex> lock(g_procsLock);
    Procs().erase(window);
}

u32 GetQueuedMessageCount() {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    return static_cast<u32>(q.records.size());
}

void ClearMessageQueue() {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    q.records.clear();
}

} // namespace plat

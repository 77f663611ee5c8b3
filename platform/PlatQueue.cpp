#include "PlatQueue.h"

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

void PostQuitMessage(i32 code) {
    PostMessage(nullptr, kMsgQuit, static_cast<Word>(static_cast<u32>(code)), 0);
}

void SetMessagePump(void (*pump)()) {
    g_pumpThread = std::this_thread::get_id();
    g_pump.store(pump);
}

bool PeekMessage(Message* out, WindowHandle window, u32 first, u32 last, bool remove) {
    if (void (*pump)() = g_pump.load()) {
        if (std::this_thread::get_id() == g_pumpThread) {
            pump();
        }
    }
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    if (!q.records.empty() && Matches(q.records.front(), window, first, last)) {
        if (out) {
            *out = q.records.front();
        }
        if (remove) {
            q.records.pop_front();
        }
        return true;
    }
    for (auto it = q.records.begin(); it != q.records.end(); ++it) {
        if (Matches(*it, window, first, last)) {
            if (out) {
                *out = *it;
            }
            if (remove) {
                q.records.erase(it);
            }
            return true;
        }
    }
    return false;
}

bool TranslateMessage(const Message*) {
    return false;
}

Word DispatchMessage(const Message* message) {
    if (!message || !message->window) {
        return 0;
    }
    WindowProc proc = nullptr;
    {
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

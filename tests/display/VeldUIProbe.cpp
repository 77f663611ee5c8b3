// The editor's start-up on the default pack beside the program, then the boxes and the
// progress popup of "VeldUI.dll" (or, without the library, the toolkit's boxes) on a real
// window titled "veldui_probe". Started like the editor (veldui_probe -w -r800x600); it logs
// on standard output:
//   library VeldUI.so|none        whether the library is mapped
//   box CLASS L T R B             each box once it is up (CLASS 0xA2A79FD0 or 0x00000593),
//   part NAME L T R B             then its parts (caption, text, bar, icon, label, ok, cancel),
//   ready                         and then this
//   moved L T R B                 whenever the box has moved
//   result 0x........             each box's answer; two boxes of style 1 | 0x20000
//   popup L T R B | popup none    the popup over 0..160, with "capture popup"
//   value N                       after each step of 0, 80 and 160; the next step waits
//                                 for the file "step-1", "step-2", "step-3" in the folder
//                                 $VELDUI_PROBE_STEPS (without it, a second)
//   closed                        after the popup closed
//   input down|up|key|keyup ...   every click and key the window behind the popup gets
// Runs until the quit message (SIGTERM).
#include "editor/app/EditorApp.h"

#include "framework/core/IQNCommand.h"
#include "framework/core/QNApp.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNHandlerChain.h"
#include "framework/core/QNMessageServer.h"
#include "framework/core/QNVariant.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/IUIFrameWin.h"
#include "framework/windows/QNWin.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinStdMsgBox.h"
#include "platform/PlatSystem.h"
#include "platform/PlatTime.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

constexpr u32 kWatch = 0x7E000011;
constexpr u32 kPopupCommand = 0x035EE501;
constexpr u32 kBoxCancel = 0x53018147;
constexpr u32 kBoxOK = 0x5301814A;
constexpr u32 kBoxQuit = 0x80000001;

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

void PrintRect(const char* what, const char* name, cQNWin* window) {
    const sQNRect& r = window->GetAbsRectRef();
    Print("%s %s %d %d %d %d\n", what, name, r.left, r.top, r.right, r.bottom);
}

bool LibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/VeldUI.so") != std::string::npos;
}

// The class of a box: the library's frame tells its own; the toolkit's box is 0x593.
u32 BoxClass(cQNWin* window) {
    void* frame = nullptr;
    if (window->QueryInterface(kIID_IUIFrameWin, &frame) && frame) {
        const u32 id = static_cast<cIUIFrameWin*>(frame)->GetClassID();
        static_cast<cIUIFrameWin*>(frame)->Release();
        return id;
    }
    return dynamic_cast<cQNWinStdMsgBox*>(window) ? u32{kCLSID_QNWinStdMsgBox} : 0;
}

// The window the popup stands over: a plain fill that logs the input it is given, and the
// place where the boxes are watched from while they run.
class cGround : public cQNWin {
public:
    bool Draw() override {
        cQNBuffer* target = GetDrawTarget();
        if (target && target->Lock(1)) {
            target->FillRect(MakeColor(30, 60, 30), &GetDrawRectRef(), nullptr);
            target->Unlock(1);
        }
        return true;
    }
    bool OnKeyDown(u32 key, u32) override {
        Print("input key %u\n", static_cast<unsigned>(key));
        return true;
    }
    bool OnKeyUp(u32 key, u32) override {
        Print("input keyup %u\n", static_cast<unsigned>(key));
        return true;
    }
    bool OnLButtonDown(i32 x, i32 y, u32) override {
        Print("input down %d %d\n", x, y);
        return true;
    }
    bool OnLButtonUp(i32 x, i32 y, u32) override {
        Print("input up %d %d\n", x, y);
        return true;
    }
    bool DoMessage(const sQNMessage* event) override {
        if (event->id != kWatch) {
            return cQNWin::DoMessage(event);
        }
        if (!watching) {
            return true;
        }
        cQNWinManager* manager = cQNWinManager::GetInstance();
        cQNWin* box = manager->GetModalWindow();
        if (box && box->GetSerial() != m_seen) {
            m_seen = box->GetSerial();
            m_at = box->GetAbsRectRef();
            const sQNRect& r = m_at;
            Print("box 0x%08" PRIX32 " %d %d %d %d\n", BoxClass(box), r.left, r.top, r.right,
                  r.bottom);
            const std::pair<const char*, u32> parts[] = {{"caption", kUIFrameCaptionBarID},
                                                         {"text", 0x53743819},
                                                         {"bar", 0x5374381A},
                                                         {"icon", 0x53743818},
                                                         {"label", 0x53743817},
                                                         {"ok", kBoxOK},
                                                         {"cancel", kBoxCancel}};
            for (const auto& [name, id] : parts) {
                if (cQNWin* part = box->GetDescendantByID(id)) {
                    PrintRect("part", name, part);
                }
            }
            Print("ready\n");
        } else if (box && !Same(box->GetAbsRectRef(), m_at)) {
            m_at = box->GetAbsRectRef();
            Print("moved %d %d %d %d\n", m_at.left, m_at.top, m_at.right, m_at.bottom);
        }
        // A look a few times a second is enough; the box's own loop runs meanwhile.
        plat::Sleep(10);
        manager->PostEvent(this, kWatch, 0, 0, 0);
        return true;
    }

    bool watching = false;

private:
    static bool Same(const sQNRect& a, const sQNRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    u64 m_seen = 0;
    sQNRect m_at{0, 0, 0, 0};
};

void WaitForStep(int step) {
    const char* folder = std::getenv("VELDUI_PROBE_STEPS");
    if (!folder) {
        plat::Sleep(1000);
        return;
    }
    const std::string path = std::string(folder) + "/step-" + std::to_string(step);
    struct stat seen {};
    for (int i = 0; i < 3000 && stat(path.c_str(), &seen) != 0; ++i) {
        plat::Sleep(20);
    }
}

class cProbeApp;

// Runs the boxes and the popup once the main frame's first command arrives, as the main
// frame's own questions will.
class cStarter : public cIQNMessageTarget {
public:
    explicit cStarter(cProbeApp* app) : m_app(app) {}
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* m) override;

private:
    cProbeApp* m_app;
    bool m_done = false;
};

class cProbeApp : public cEditorApp {
public:
    bool Init() override {
        if (!cEditorApp::Init()) {
            return false;
        }
        cQNString title("veldui_probe");
        if (GetMainWindow()) {
            GetMainWindow()->SetCaption(&title);
        }
        cQNWinManager* manager = cQNWinManager::GetInstance();
        if (cQNWin* root = manager->GetRoot()) {
            m_ground = new cGround();
            m_ground->AddRef();
            m_ground->SetRect(0, 0, root->GetWidth(), root->GetHeight());
            root->AddChild(m_ground);
            manager->SetFocus(m_ground);
        }
        QNFramework()->GetMessageServer()->AddNotification(&m_starter, kEditorCmdShowMenu);
        return true;
    }
    bool Shutdown() override {
        QNFramework()->GetMessageServer()->RemoveNotification(&m_starter, kEditorCmdShowMenu);
        if (m_ground) {
            if (cQNWin* parent = m_ground->GetParent()) {
                parent->RemoveChild(m_ground);
            }
            m_ground->Shutdown();
            m_ground->Release();
            m_ground = nullptr;
        }
        return cEditorApp::Shutdown();
    }

    void Run() {
        cQNWinManager* manager = cQNWinManager::GetInstance();
        Print("library %s\n", LibraryMapped() ? "VeldUI.so" : "none");
        m_ground->watching = true;
        for (int i = 0; i < 2; ++i) {
            manager->PostEvent(m_ground, kWatch, 0, 0, 0);
            cQNString text("Replace the building on the lot?\nThe one there now is lost.");
            cQNString caption("Voxwright");
            const u32 answer = manager->MessageBox(&text, &caption, 0x20001, false, 0);
            Print("result 0x%08" PRIX32 "\n", answer);
            if (answer == kBoxQuit) {
                return;
            }
        }
        m_ground->watching = false;

        if (!Popup({0, 0, 160}, "Exporting buildings")) {
            Print("popup none\n");
            return;
        }
        cQNWin* popup = nullptr;
        for (cQNWin* child : manager->GetRoot()->GetChildren()) {
            if (child != m_ground && BoxClass(child) == kCLSID_UIFrameWin) {
                popup = child;
            }
        }
        if (!popup) {
            Print("popup none\n");
            return;
        }
        PrintRect("popup", "at", popup);
        Print("capture %s\n", manager->GetCapture() == popup ? "popup" : "other");
        int step = 1;
        for (u32 value : {0u, 80u, 160u}) {
            Popup({1, value}, nullptr);
            Print("value %u\n", static_cast<unsigned>(value));
            WaitForStep(step++);
        }
        Popup({2}, nullptr);
        // The program gives its focus back to where it was.
        manager->SetFocus(m_ground);
        Print("closed\n");
    }

private:
    // One popup command through the application's chain: integers, then a caption.
    bool Popup(std::initializer_list<u32> integers, const char* caption) {
        cIQNCommandProvider* chain = GetCommandProvider();
        cIQNCommand* command = nullptr;
        if (!chain ||
            !chain->Dispatch(kPopupCommand, kIID_IQNCommand, reinterpret_cast<void**>(&command)) ||
            !command) {
            return false;
        }
        auto push = [command](cQNVariant* v) {
            v->AddRef();
            command->PushArgument(v);
            v->Release();
        };
        for (u32 value : integers) {
            push(new cQNVariant(value, kQNVariantU32));
        }
        if (caption) {
            cQNString text(caption);
            push(new cQNVariant(text));
        }
        const bool done = command->Execute();
        command->Release();
        return done;
    }

    cGround* m_ground = nullptr;
    cStarter m_starter{this};
};

bool cStarter::DoMessage(const sQNMessage*) {
    if (!m_done) {
        m_done = true;
        m_app->Run();
    }
    return false;
}

cQNApp* CreateProbeApp() {
    return new cProbeApp();
}

void DestroyProbeApp(cQNApp* app) {
    delete app;
}

const bool g_registered = (QNRegisterApplication(CreateProbeApp, DestroyProbeApp), true);

} // namespace

int main(int argc, char** argv) {
    (void)g_registered;
    plat::KeepDefaultSignalHandlers();
    plat::SetProcessArguments(argc, argv);
    std::string line;
    if (!plat::GetCommandLine(&line)) {
        return 2;
    }
    cQNCommandLine* arguments = new cQNCommandLine(line.c_str());
    const i32 code = QNRunApplication(arguments);
    delete arguments;
    return code;
}

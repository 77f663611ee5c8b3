// Opens an 800 x 600 window with the default fonts as the window resources' fonts 0 and 1,
// and shows one of the toolkit's controls, logging on standard output what the check needs:
//   controls_probe msgbox   a box of style 1 with a caption; prints "ready", the rects of the
//                           box and its buttons ("box L T R B", "ok ...", "cancel ..."), and
//                           "result 0x........" once it is answered
//   controls_probe tooltip  a button with a tooltip that shows after its delay; prints
//                           "button L T R B" and "ready", then "tip L T R B" with "shown ID",
//                           and "gone ID"
//   controls_probe hotkeys  a window whose dispatcher is loaded from the default hotkey file;
//                           prints "ready", then "command N" for every key command delivered
//   controls_probe dialog   a movable framed dialog with a title and a closing button, run
//                           modally; prints "dialog L T R B" and "ready", "moved L T R B"
//                           with "button L T R B" at the end of each drag, then "result N"
// Runs until the quit message (SIGTERM).
#include "ProbeDisplay.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFont.h"
#include "framework/resources/QNDBSegmentDirectory.h"
#include "framework/resources/QNPersistResourceManager.h"
#include "framework/windows/QNHotkeyDispatcher.h"
#include "framework/windows/QNHotkeyTable.h"
#include "framework/windows/QNToolTipManager.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinDialog.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"
#include "framework/windows/QNWinStdMsgBox.h"
#include "framework/windows/QNWinToolTip.h"
#include "platform/PlatPaths.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The probe's own events, to its ground window.
constexpr u32 kShowRects = 0x7E000001;
constexpr u32 kShowTip = 0x7E000002;

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

void PrintRect(const char* name, cQNWin* window) {
    const sQNRect& r = window->GetAbsRectRef();
    Print("%s %d %d %d %d\n", name, r.left, r.top, r.right, r.bottom);
}

// The window under everything: a plain fill, and the place of the probe's own events.
class cGround : public cQNWin {
public:
    explicit cGround(u32 colour) { SetColor(colour); }
    bool Draw() override {
        cQNBuffer* target = GetDrawTarget();
        if (target && target->Lock(1)) {
            target->FillRect(GetColor(), &GetDrawRectRef(), nullptr);
            target->Unlock(1);
        }
        return true;
    }
    bool OnKeyDown(u32, u32) override { return false; }
    bool DoMessage(const sQNMessage* event) override {
        if (event->id == kShowRects) {
            auto* box =
                dynamic_cast<cQNWinStdMsgBox*>(cQNWinManager::GetInstance()->GetModalWindow());
            if (box && box->GetFirstButton() && box->GetLastButton()) {
                PrintRect("box", box);
                PrintRect("ok", box->GetFirstButton()->GetWindow());
                PrintRect("cancel", box->GetLastButton()->GetWindow());
                Print("ready\n");
            } else {
                cQNWinManager::GetInstance()->PostEvent(this, kShowRects, 0, 0, 0);
            }
            return true;
        }
        if (event->id == kShowTip) {
            if (cQNWin* tip = GetRootWindow()->GetChildByID(kQNToolTipWindowId)) {
                PrintRect("tip", tip);
            }
            Print("shown %u\n", static_cast<unsigned>(event->a));
            return true;
        }
        return cQNWin::DoMessage(event);
    }
};

// A dialog that tells where it went at the end of each drag.
class cLoggedDialog : public cQNWinDialog {
public:
    cLoggedDialog() : cQNWinDialog(kQNDialogFramed) {}
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override {
        const bool dragged = TestFlags(QNWIN_DRAGGING);
        const bool answer = cQNWinDialog::OnLButtonUp(x, y, buttons);
        if (dragged) {
            PrintRect("moved", this);
            if (button) {
                PrintRect("button", button);
            }
        }
        return answer;
    }
    cQNWin* button = nullptr;
};

// The frame: 3 x 3 cells of 24 x 24, red at the top left, blue at the bottom right.
cQNBuffer* FrameImage(cIQNDisplay* display) {
    cQNBuffer* image = nullptr;
    if (!display->CreateBuffer(&image) ||
        !image->Init(72, 72, sQNPixelFormat(4), nullptr, sQNZFormat{0}, 0, false)) {
        return nullptr;
    }
    const u8 cells[9][3] = {{255, 0, 0},     {200, 200, 200}, {200, 200, 200},
                            {200, 200, 200}, {160, 160, 160}, {200, 200, 200},
                            {200, 200, 200}, {200, 200, 200}, {0, 0, 255}};
    if (image->Lock(1)) {
        for (i32 c = 0; c < 9; ++c) {
            const sQNRect cell{(c % 3) * 24, (c / 3) * 24, (c % 3) * 24 + 24, (c / 3) * 24 + 24};
            image->FillRect(display->MakeColor(cells[c][0], cells[c][1], cells[c][2]), &cell,
                            nullptr);
        }
        image->Unlock(1);
    }
    return image;
}

// Prints the messages it is registered for.
class cPrinter : public cIQNMessageTarget {
public:
    explicit cPrinter(cQNWin* ground) : m_ground(ground) {}
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* m) override {
        if (m->id == kQNMsgTipShown) {
            // After the tip window has taken its own show event.
            cQNWinManager::GetInstance()->PostEvent(m_ground, kShowTip, m->a, 0, 0);
        } else if (m->id == kQNMsgTipGone) {
            Print("gone %u\n", static_cast<unsigned>(m->a));
        } else if (m->id == kQNMsgViewCommand) {
            Print("command %u\n", static_cast<unsigned>(m->a));
        }
        return true;
    }

private:
    cQNWin* m_ground;
};

std::string DataFolder() {
    std::string folder = plat::GetModuleFileName();
    folder.erase(folder.rfind('\\') + 1);
    return folder;
}

// The construction view's table, fetched as the editor fetches it.
cIQNHotkeyDispatcher* LoadDispatcher() {
    cIQNPersistResourceManager* resources = cQNPersistResourceManager::GetInstance();
    resources->RegisterFactory(kCLSID_QNHotkeyTableFactory, kQNResTypeHotkeyTable);
    auto* folder = new cQNDBSegmentDirectory();
    folder->AddRef();
    cQNString key("key");
    folder->GetExtensionTable()->AddType(kQNResTypeHotkeyTable, &key);
    cQNString path(DataFolder() + "Res\\Hotkeys\\English\\");
    if (folder->Open(kQNHotkeyGroup, &path, true)) {
        resources->AddSegment(folder);
    }
    folder->Release();
    const sQNResKey tableKey{kQNResTypeHotkeyTable, kQNHotkeyGroup, 1};
    cIQNHotkeyTable* table = nullptr;
    cIQNHotkeyDispatcher* dispatcher = nullptr;
    if (resources->GetResource(&tableKey, kIID_IQNHotkeyTable, reinterpret_cast<void**>(&table)) &&
        QNCOM()->CreateInstance(kCLSID_QNHotkeyDispatcher, kIID_IQNHotkeyDispatcher,
                                reinterpret_cast<void**>(&dispatcher))) {
        dispatcher->LoadTable(table);
    }
    if (table) {
        table->Release();
    }
    // The dispatcher keeps its own copies of the bindings.
    resources->Shutdown();
    return dispatcher;
}

// The dialog runs from the first frame on, its loop drawing the frames meanwhile.
bool RunDialog(cIQNDisplay* display, cQNWinResourceManager* resources, cQNWinManager* manager) {
    cQNBuffer* frame = FrameImage(display);
    if (!frame) {
        return false;
    }
    resources->SetImage(8, frame);
    frame->Release();
    auto* dialog = new cLoggedDialog();
    dialog->AddRef();
    dialog->SetRect(200, 150, 500, 350);
    cQNString title("Notice");
    dialog->SetCaption(&title);
    if (!dialog->Init()) {
        std::fprintf(stderr, "controls_probe: the dialog did not initialise\n");
        dialog->Release();
        return false;
    }
    cQNString ok("OK");
    const sQNRect at{120, 150, 180, 174};
    cIQNWinBtn* button = resources->CreateButton(0, &ok, nullptr, &at, 0);
    button->SetStyle(QNBTN_AUTOSIZE, false);
    dialog->AddChild(button->GetWindow());
    button->GetWindow()->SetRect(at);
    dialog->button = button->GetWindow();
    button->Release();
    PrintRect("dialog", dialog);
    Print("ready\n");
    const u32 result = manager->DoModal(dialog);
    Print("result %u\n", static_cast<unsigned>(result));
    dialog->Release();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "msgbox" && mode != "tooltip" && mode != "hotkeys" && mode != "dialog") {
        std::fprintf(stderr, "usage: controls_probe msgbox|tooltip|hotkeys|dialog\n");
        return 2;
    }
    cProbeDisplay probe(argc, argv, {800, 600, 32}, true);
    if (!probe.Started()) {
        std::fprintf(stderr, "the display did not start\n");
        return 3;
    }
    cQNFrameworkW95* framework = probe.Framework();
    framework->GetCOM()->Initialize();
    cQNWinManager* manager = cQNWinManager::GetInstance();
    manager->Startup();
    cQNFontManager* fonts = framework->GetMemberFontManager();
    fonts->Init();
    cQNString fontPath(DataFolder() + "Res\\Text\\English\\main10.fbf");
    cIQNFont* font = fonts->GetFontByFile(&fontPath);
    if (!font) {
        std::fprintf(stderr, "controls_probe: %s did not load\n", fontPath.CStr());
        return 4;
    }
    cQNWinResourceManager* resources = cQNWinResourceManager::GetInstance();
    resources->Init();
    resources->SetFont(0, font);
    resources->SetFont(1, font);
    resources->SetFont(3, font);

    cQNWinMainW95* root = framework->GetMainWindowObject();
    auto* ground = new cGround(probe.Display()->MakeColor(30, 60, 30));
    ground->SetRect(0, 0, 800, 600);
    root->AddChild(ground);
    cQNMessageServer* server = framework->GetMessageServer();
    cPrinter printer(ground);
    cQNToolTipManager* tips = nullptr;
    cIQNHotkeyDispatcher* dispatcher = nullptr;

    if (mode == "tooltip") {
        tips = new cQNToolTipManager();
        tips->AddRef();
        if (!tips->Init(font, 3, 1)) {
            std::fprintf(stderr, "controls_probe: the tooltips did not start\n");
            resources->Shutdown();
            return 5;
        }
        server->AddNotification(&printer, kQNMsgTipShown);
        server->AddNotification(&printer, kQNMsgTipGone);
        cQNString caption("Undo");
        sQNRect rect{340, 280, 460, 310};
        cIQNWinBtn* button = resources->CreateButton(7, &caption, nullptr, &rect, 0);
        cQNString tip("Undo the last change");
        button->SetTooltip(tip);
        button->SetStyle(QNBTN_TOOLTIP, true);
        button->SetStyle(QNBTN_TIPFLAG1, false);
        button->SetStyle(QNBTN_TIPFLAG2, false);
        button->SetStyle(QNBTN_AUTOSIZE, false);
        ground->AddChild(button->GetWindow());
        button->GetWindow()->SetRect(rect);
        PrintRect("button", button->GetWindow());
        button->Release();
    } else if (mode == "hotkeys") {
        dispatcher = LoadDispatcher();
        if (!dispatcher) {
            std::fprintf(stderr, "controls_probe: no hotkey table\n");
            resources->Shutdown();
            return 6;
        }
        server->AddNotification(&printer, kQNMsgViewCommand);
        ground->SetEventHandler(dispatcher);
        manager->SetFocus(ground);
    }

    // The idle work of the program's main loop: what was posted to the message server.
    const i32 code = probe.Run([server] { server->Pump(0); },
                               [&] {
                                   if (mode == "dialog") {
                                       return RunDialog(probe.Display(), resources, manager);
                                   }
                                   if (mode != "msgbox") {
                                       Print("ready\n");
                                       return true;
                                   }
                                   // The box runs from the first frame on; its loop draws
                                   // the frames meanwhile, and its first prints the rects.
                                   manager->PostEvent(ground, kShowRects, 0, 0, 0);
                                   cQNString text("Replace the building on the lot?");
                                   cQNString caption("Question");
                                   const u32 result =
                                       manager->MessageBox(&text, &caption, 1, false, 0);
                                   Print("result 0x%08" PRIX32 "\n", result);
                                   return true;
                               });

    if (tips) {
        server->RemoveNotification(&printer, kQNMsgTipShown);
        server->RemoveNotification(&printer, kQNMsgTipGone);
        tips->Shutdown();
        tips->Release();
    }
    if (dispatcher) {
        ground->SetEventHandler(nullptr);
        server->RemoveNotification(&printer, kQNMsgViewCommand);
        dispatcher->Release();
    }
    resources->Shutdown();
    return code;
}

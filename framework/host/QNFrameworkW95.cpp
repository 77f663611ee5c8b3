/*
 * Owns the program's main loop and its platform services, and lets a class registered with COM
 * stand in for some of them. Such a service is looked up on first request and then kept in a
 * process-wide cache, which holds either a created object or a member of the framework; the
 * destructor has to tell the two apart. In a normal run StartServices comes first, then Run, which
 * alternates between messages and Idle until a quit message arrives, then StopServices, and last
 * the destructor. The error boxes use the member display directly, without a lookup.
 */
#include "QNFrameworkW95.h"

#include "framework/core/QNApp.h"
#include "framework/core/QNPathParts.h"
#include "framework/resources/QNSpriteManager.h"
#include "framework/sound/QNSoundSystem.h"
#include "framework/windows/QNWinMainW95.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"

#include "platform/PlatMessageBox.h"
#include "platform/PlatQueue.h"
#include "platform/PlatSystem.h"

#include <new>

namespace {

// Written by Run from the quit message and by QNSetExitCode; the later write wins.
i32 g_exitCode = 0;
u32 g_idleCalls = 0;
u32 g_ticks = 0;
plat::InstanceHandle g_instance = nullptr;

// The replaceable services: made by class id once, else the member answers.
cIQNDebugStream* g_debugStreamCache = nullptr;
cIQNDirectories* g_directoriesCache = nullptr;
cIQNDisplay* g_displayCache = nullptr;
cIQNFontManager* g_fontManagerCache = nullptr;

// The first answer stays: a class registered after the first request is not noticed while the
// cache is set. When creation fails, or succeeds without an object, the member is cached, so the
// creation is not tried again.
template <class T> T* Replaceable(T*& cache, cQNCOM& com, u32 clsid, u32 iid, T* member) {
    if (cache) {
        return cache;
    }
    if (!com.CreateInstance(clsid, iid, reinterpret_cast<void**>(&cache)) || !cache) {
        cache = member;
    }
    return cache;
}

// The sprite manager's key colour comes from the window resources.
u32 WindowColour(u32 id) {
    return cQNWinResourceManager::GetInstance()->GetColor(id);
}

// The file name and extension of the program, for the assertion box's caption.
bool ProgramFileName(std::string* out) {
    std::string path = plat::GetModuleFileName();
    // On failure out keeps its old value and the caller supplies its own text.
    if (path.empty()) {
        return false;
    }
    cQNString name;
    cQNString extension;
    QNSplitPath(cQNString(path), nullptr, nullptr, &name, &extension);
    *out = name.Text() + extension.Text();
    return true;
}

} // namespace

i32 QNGetExitCode() {
    return g_exitCode;
}

void QNSetExitCode(i32 code) {
    g_exitCode = code;
}

u32 QNGetIdleCallCount() {
    return g_idleCalls;
}

u32 QNGetTickCount() {
    return g_ticks;
}

cQNFrameworkW95::cQNFrameworkW95()
    : m_mainWindow(cQNWinManager::GetInstance(), cQNWinManager::GetInstance()->GetKeyboardState()),
      m_display(&m_mainWindow) {
    // The display got the window's address in its constructor; the window is made first, so it can
    // learn of the display only here.
    m_mainWindow.SetDisplay(&m_display);
    // May be null when memory is short; GetSoundService then answers null.
    m_soundSystem = new (std::nothrow) cQNSoundSystem();
    QNSpriteManager()->SetColorSource(&WindowColour);
    g_instance = plat::GetInstanceHandle();
}

cQNFrameworkW95::~cQNFrameworkW95() {
    // The windows go before the display they draw through; the system window, which goes
    // with the main window, no longer asks this framework to quit.
    m_mainWindow.SetClosing(true);
    m_mainWindow.DestroyAllChildren();
    // The window manager lives on after this framework: its cursors hold pictures and the
    // display of this one, which go now.
    cQNWinManager* manager = cQNWinManager::GetInstance();
    // The manager is shared by the whole process, so it is shut down only while it still belongs
    // to this framework.
    if (manager->GetFramework() == this) {
        manager->Shutdown();
    }
    // A created object carries a reference that is given back here. The member is part of this
    // framework and must not be released.
    if (g_debugStreamCache && g_debugStreamCache != &m_debugStream) {
        g_debugStreamCache->Release();
    }
    // Cleared in either case, since a later framework would otherwise be handed a pointer into
    // this one.
    g_debugStreamCache = nullptr;
    if (g_directoriesCache && g_directoriesCache != &m_directories) {
        g_directoriesCache->Release();
    }
    g_directoriesCache = nullptr;
    if (g_displayCache && g_displayCache != &m_display) {
        g_displayCache->Release();
    }
    g_displayCache = nullptr;
    if (g_fontManagerCache == &m_fontManager) {
        g_fontManagerCache = nullptr;
    }
    // The members are still alive at this point, as they are destroyed only after the destructor's
    // body.
    DeleteSoundSystem();
}

cIQNDirectories* cQNFrameworkW95::GetDirectories() {
    return Replaceable<cIQNDirectories>(g_directoriesCache, m_com, kCLSID_QNDirectories,
                                        kIID_IQNDirectories, &m_directories);
}

cIQNFontManager* cQNFrameworkW95::GetFontManager() {
    return Replaceable<cIQNFontManager>(g_fontManagerCache, m_com, kCLSID_QNFontManager,
                                        kIID_IQNFontManager, &m_fontManager);
}

cQNWinManager* cQNFrameworkW95::GetWinManager() {
    return cQNWinManager::GetInstance();
}

cQNWinResourceManager* cQNFrameworkW95::GetWinResourceManager() {
    return cQNWinResourceManager::GetInstance();
}

cIQNDisplay* cQNFrameworkW95::GetDisplay() {
    return Replaceable<cIQNDisplay>(g_displayCache, m_com, kCLSID_QNDisplay, kIID_IQNDisplay,
                                    &m_display);
}

cIQNDebugStream* cQNFrameworkW95::GetDebugStream() {
    return Replaceable<cIQNDebugStream>(g_debugStreamCache, m_com, kCLSID_QNDebugStream,
                                        kIID_IQNDebugStream, &m_debugStream);
}

cQNCOM* cQNFrameworkW95::GetCOM() {
    return &m_com;
}

void cQNFrameworkW95::ShowErrorBox(const char* caption, const char* text, u32 style) {
    m_display.EnterGDIMode();
    // OK ends the program. Only the assertion box offers Cancel as well, which lets it go on.
    if (plat::MessageBox(caption, text, style) == plat::kIdOk) {
        Quit(-1);
    }
    m_display.LeaveGDIMode();
}

void cQNFrameworkW95::ReportException(cIQNException* e) {
    cQNString text;
    cQNString::Format(&text, "%s : File %s, Line %d", e ? e->GetMessage() : "",
                      e ? e->GetFile() : "", e ? static_cast<int>(e->GetLine()) : 0);
    ShowErrorBox("Exception Encountered", text.c_str(), plat::kMbOk | plat::kMbIconExclamation);
}

void cQNFrameworkW95::ReportMemoryException(cIQNException* e) {
    ShowErrorBox("Memory Exception Encountered", e ? e->GetMessage() : "",
                 plat::kMbOk | plat::kMbIconExclamation);
}

void cQNFrameworkW95::ReportAssertion(cIQNException* a) {
    cQNString caption("Assertion Failed In Application ");
    std::string file;
    if (ProgramFileName(&file)) {
        caption.Append(file.c_str());
    } else {
        caption.Append("<Unknown - Error when getting module file name>");
    }
    cQNString text;
    cQNString::Format(&text, "%s(%d):\n   KX_ASSERT( %s )\n", a ? a->GetFile() : "",
                      a ? static_cast<int>(a->GetLine()) : 0, a ? a->GetMessage() : "");
    text.Append("Click OK to abort the program,\n");
    text.Append("or Cancel to continue at your own risk\n");
    ShowErrorBox(caption.c_str(), text.c_str(), plat::kMbOkCancel | plat::kMbIconExclamation);
}

void cQNFrameworkW95::ReportUnknownException() {
    ShowErrorBox("Exception Encountered", "??? Unknown Exception",
                 plat::kMbOk | plat::kMbIconExclamation);
}

void cQNFrameworkW95::Idle() {
    GetMessageServer()->Pump(0);
    // Services tick on calls 0, 4, 8 and so on, and get the tick number before it is raised: call
    // 8 passes 2. The frame below is presented on each call, four times as often.
    if (g_idleCalls % 4 == 0) {
        GetServiceList()->TickAll(g_ticks);
        ++g_ticks;
    }
    ++g_idleCalls;
    if (cIQNDisplay* display = GetDisplay()) {
        display->PresentFrame();
    }
}

void cQNFrameworkW95::Exit(i32 code) {
    // Saved before the fatal exit, as the log lives in this object's memory. This is the member
    // stream, even when a replacement is in use.
    m_debugStream.SaveToFile(cQNString("Debug Output.txt"));
    m_display.SetCooperativeLevel(false);
    plat::FatalExit(code);
}

void cQNFrameworkW95::StartServices() {
    cQNApp* app = GetAppObject();
    // Without an application object the run counts as not headless.
    const bool headless = app && app->IsHeadless();
    if (!IsInstallMode() && !headless) {
        cIQNSystemService* service = nullptr;
        if (GetFontManager()->QueryInterface(kIID_IQNSystemService,
                                             reinterpret_cast<void**>(&service))) {
            GetServiceList()->Add(service);
            // Gives back the reference that QueryInterface added; the service list holds its own.
            service->Release();
        }
    }
    // The window manager is started before the base class goes on with the services.
    GetWinManager()->Startup();
    if (IsInstallMode()) {
        m_debugStream.Hide();
    }
    cQNFramework::StartServices();
}

void cQNFrameworkW95::StopServices() {
    if (cIQNDisplay* display = GetDisplay()) {
        if (cIQNMainWindow* window = display->GetMainWindowObject()) {
            // Set before the services stop, so that the window already counts as closing while
            // they go. It is the main window of the display in use, which can be a replacement's.
            window->SetClosing(true);
        }
    }
    cQNFramework::StopServices();
    // COM goes after the services have stopped, since some of them may be objects it created.
    static_cast<cIQNCOM&>(m_com).Shutdown();
}

void cQNFrameworkW95::Run() {
    u32 counter = 0;
    for (;;) {
        plat::Message message;
        if (plat::PeekMessage(&message, nullptr, 0, 0, true)) {
            if (message.message == plat::kMsgQuit) {
                // Keeps the low 32 bits and reads them as signed, so 0xFFFFFFFF becomes -1. The
                // quit message is not dispatched and no further Idle follows.
                g_exitCode = static_cast<i32>(static_cast<u32>(message.wParam));
                return;
            }
            plat::TranslateMessage(&message);
            plat::DispatchMessage(&message);
            // Keeps a flood of messages from starving Idle: 500 in a row go straight back to the
            // queue, and the 501st is dispatched and then followed by one Idle. An empty queue
            // leads to Idle at once.
            if (++counter <= 500) {
                continue;
            }
        }
        counter = 0;
        Idle();
    }
}

cIQNSystemService* cQNFrameworkW95::GetDisplayService() {
    cIQNSystemService* service = nullptr;
    // The pointer answered is borrowed: the display outlives the release below because the cache
    // or this framework still holds it.
    if (!GetDisplay()->QueryInterface(kIID_IQNSystemService, reinterpret_cast<void**>(&service))) {
        return nullptr;
    }
    service->Release(); // the list takes its own reference
    return service;
}

cIQNSystemService* cQNFrameworkW95::GetWinResourceService() {
    cIQNSystemService* service = nullptr;
    if (!GetWinResourceManager()->QueryInterface(kIID_IQNSystemService,
                                                 reinterpret_cast<void**>(&service))) {
        return nullptr;
    }
    service->Release();
    return service;
}

cIQNSystemService* cQNFrameworkW95::GetSoundService() {
    // Null when the sound system could not be made or has already been deleted.
    return m_soundSystem ? m_soundSystem->GetService() : nullptr;
}

void cQNFrameworkW95::DeleteSoundSystem() {
    delete m_soundSystem;
    // Cleared so that a second call, such as the destructor's after an earlier one, deletes
    // nothing.
    m_soundSystem = nullptr;
}

plat::InstanceHandle QNGetInstanceHandle() {
    return g_instance;
}

// The framework object with its Windows-bound member services, the message loop,
// the error boxes and the fatal exit.
#pragma once

#include "framework/core/QNCOMW95.h"
#include "framework/core/QNDebugStreamW95.h"
#include "framework/core/QNDirectoriesW95.h"
#include "framework/core/QNFramework.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/windows/QNWinMainW95.h"
#include "platform/PlatTypes.h"

class cQNFrameworkW95 : public cQNFramework {
public:
    cQNFrameworkW95();
    ~cQNFrameworkW95() override;

    cIQNDirectories* GetDirectories() override;
    cIQNFontManager* GetFontManager() override;
    cQNWinManager* GetWinManager() override;
    cQNWinResourceManager* GetWinResourceManager() override;
    cIQNDisplay* GetDisplay() override;
    void ReportException(cIQNException* e) override;
    void ReportMemoryException(cIQNException* e) override;
    void ReportAssertion(cIQNException* a) override;
    void ReportUnknownException() override;
    void Idle() override;
    void Exit(i32 code) override;
    cIQNDebugStream* GetDebugStream() override;

    void StartServices() override;
    void StopServices() override;
    cQNCOM* GetCOM() override;
    void Run() override;

    cQNDisplayW95* GetMemberDisplay() { return &m_display; }
    cQNFontManager* GetMemberFontManager() { return &m_fontManager; }
    cQNWinMainW95* GetMainWindowObject() { return &m_mainWindow; }
    cQNDebugStreamW95* GetMemberDebugStream() { return &m_debugStream; }

protected:
    cIQNSystemService* GetDisplayService() override;
    cIQNSystemService* GetWinResourceService() override;
    cIQNSystemService* GetSoundService() override;
    void DeleteSoundSystem() override;

private:
    void ShowErrorBox(const char* caption, const char* text, u32 style);

    cQNDebugStreamW95 m_debugStream;
    cQNDirectoriesW95 m_directories;
    // Made before the display that drives it, and gone after it.
    cQNWinMainW95 m_mainWindow;
    cQNDisplayW95 m_display;
    cQNCOMW95 m_com;
    cQNFontManager m_fontManager;
};

// The exit code that the run routine answers.
i32 QNGetExitCode();
void QNSetExitCode(i32 code);

// Idle calls and service ticks so far (process-wide, never reset).
u32 QNGetIdleCallCount();
u32 QNGetTickCount();

// The program's module handle, recorded when the framework object is made.
plat::InstanceHandle QNGetInstanceHandle();

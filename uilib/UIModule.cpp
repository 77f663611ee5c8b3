/*
 * The constructor pairs class ids with maker functions, AppRegister turns two ids into locator
 * entries, and the free getters reach services through the framework pointer of the same module
 * object. That object is built on the first call to QNCOMModule, so static initialisers elsewhere
 * may call in early. The getters ask for the framework on every call and cache nothing, so they
 * follow whatever pointer the module holds at that moment.
 */
#include "UIModule.h"

#include "GameCommandProvider.h"
#include "UIFrameWin.h"
#include "UINullObject.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNLocatorTable.h"

#include <cinttypes>
#include <cstdio>

cUIModule::cUIModule() {
    AddClass(kCLSID_GameCommandProvider, UICreateGameCommandProvider, 0);
    AddClass(kCLSID_UIFrameWin, UICreateFrameWin, 0);
    // Shares the maker above, which takes no arguments and so cannot tell which of the two ids was
    // requested.
    AddClass(kCLSID_UIFrameWinAlt, UICreateFrameWin, 0);
    AddClass(kCLSID_UINullObject, UICreateNullObject, 0);
}

cUIModule::~cUIModule() = default;

namespace {

// Ten characters: "0x" and eight upper-case hexadecimal digits.
cQNString HexWord(u32 value) {
    char text[16];
    // Padding keeps leading zeros: 0x030477A4 gives "0x030477A4", ten characters plus the
    // terminator, within the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    return cQNString(text);
}

void Post(cQNLocatorTable* table, const char* scheme, cQNString host, cQNString rest) {
    cQNString entry;
    // An entry that cannot be composed is skipped silently.
    if (table->Compose(scheme, &host, &rest, &entry)) {
        table->Add(&entry);
    }
}

} // namespace

bool cUIModule::AppRegister(cQNLocatorTable* table) {
    if (table) {
        Post(table, "cogamecmd", HexWord(kCLSID_GameCommandProvider), cQNString("0"));
        Post(table, "QNMsgBoxCMDID", HexWord(kCLSID_MsgBoxCommand), HexWord(kMsgBoxCommandVersion));
    }
    // True even for a null table or a skipped entry, so the result does not show that anything was
    // posted.
    return true;
}

cQNCOMModule* QNCOMModule() {
    static cUIModule module;
    return &module;
}

cIQNFramework* QNFrameworkFromModule() {
    return QNCOMModule()->GetFramework();
}

// The shared framework code reads the framework through these: here they all answer the
// program's framework object.
cIQNFramework* QNFramework() {
    return QNFrameworkFromModule();
}

cIQNFramework* QNFrameworkCached() {
    return QNFrameworkFromModule();
}

namespace {
// T is deduced from the member pointer. Without a framework the result is null, so callers of the
// getters below must check it.
template <class T> T* FromFramework(T* (cIQNFramework::*get)()) {
    cIQNFramework* framework = QNFrameworkFromModule();
    return framework ? (framework->*get)() : nullptr;
}
} // namespace

cIQNLocale* QNGetLocale() {
    return FromFramework(&cIQNFramework::GetLocale);
}

cQNMessageServer* QNGetMessageServer() {
    return FromFramework(&cIQNFramework::GetMessageServer);
}

cIQNDirectories* QNGetDirectories() {
    return FromFramework(&cIQNFramework::GetDirectories);
}

cQNLocatorTable* QNGetLocatorTable() {
    return FromFramework(&cIQNFramework::GetLocatorTable);
}

cQNWinManager* QNGetWinManager() {
    return FromFramework(&cIQNFramework::GetWinManager);
}

cQNWinResourceManager* QNGetWinResourceManager() {
    return FromFramework(&cIQNFramework::GetWinResourceManager);
}

cIQNDisplay* QNGetDisplay() {
    return FromFramework(&cIQNFramework::GetDisplay);
}

cIQNFontManager* QNGetFontManager() {
    return FromFramework(&cIQNFramework::GetFontManager);
}

cQNSoundSystem* QNGetSoundSystem() {
    return FromFramework(&cIQNFramework::GetSoundSystem);
}

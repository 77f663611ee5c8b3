// The program's class registry: the built-in classes, with cQNBuiltInClasses as its
// first child. Compiled into the program (and into test programs that stand for it),
// never into a library: each library has a registry of its own.
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/graphics/QNImageLoader.h"
#include "framework/graphics/QNPaletteFactory.h"
#include "framework/windows/QNHotkeyDispatcher.h"
#include "framework/windows/QNHotkeyTable.h"
#include "framework/windows/QNProgressBoxManager.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinBtnGroup.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinPanel.h"
#include "framework/windows/QNWinPolygon.h"
#include "framework/windows/QNWinScrollBar.h"
#include "framework/windows/QNWinSlider.h"
#include "framework/windows/QNWinSpinBox.h"
#include "framework/windows/QNWinStdMsgBox.h"
#include "framework/windows/QNWinTextBox.h"
#include "framework/windows/QNWinTextEdit.h"
#include "framework/windows/QNWinTextList.h"
#include "framework/windows/QNWinTicker.h"

#include <new>

namespace {

class cQNProgramModule : public cQNCOMModule {
public:
    // The program takes the framework directly rather than through a COM object.
    bool FetchFramework() override {
        m_framework = QNFramework();
        return m_framework != nullptr;
    }
};

cIQNUnknown* CreateImageLoader() {
    auto* loader = new (std::nothrow) cQNImageLoader();
    return loader ? static_cast<cIQNPersistResourceFactory*>(loader) : nullptr;
}

// Found before the program's own table, since it is a child.
class cQNBuiltInClasses : public cQNCOMModule {
public:
    cQNBuiltInClasses() { AddClass(kCLSID_QNImageLoader, CreateImageLoader, 0); }
};

cQNCOMModule* BuiltInClasses() {
    static cQNBuiltInClasses registry;
    return &registry;
}

cIQNUnknown* CreatePaletteFactory() {
    auto* factory = new (std::nothrow) cQNPaletteFactory();
    return factory ? static_cast<cIQNPersistResourceFactory*>(factory) : nullptr;
}

// The built-in classes, in the order of the program's table (the toolkit's classes that
// are not built yet are left out); the palette factory stays last.
void EnterBuiltInClasses(cQNCOMModule* module) {
    module->AddClass(kCLSID_QNWinPanel, QNCreateWinPanel, 0);
    module->AddClass(kCLSID_QNWinLabel, QNCreateWinLabel, 0);
    module->AddClass(kCLSID_QNWinStdMsgBox, QNCreateWinStdMsgBox, 0);
    module->AddClass(kCLSID_QNHotkeyTableFactory, QNCreateHotkeyTableFactory, 0);
    module->AddClass(kCLSID_QNWinBtn, QNCreateWinBtn, 0);
    module->AddClass(kCLSID_QNWinBitmap, QNCreateWinBitmap, 0);
    module->AddClass(kCLSID_QNHotkeyDispatcher, QNCreateHotkeyDispatcher, 0);
    module->AddClass(kCLSID_QNWinSlider, QNCreateWinSlider, 0);
    module->AddClass(kCLSID_QNWinScrollBar, QNCreateWinScrollBar, 0);
    module->AddClass(kCLSID_QNWinListBox, QNCreateWinListBox, 0);
    module->AddClass(kCLSID_QNWinTextEdit, QNCreateWinTextEdit, 0);
    module->AddClass(kCLSID_QNWinComboBox, QNCreateWinComboBox, 0);
    module->AddClass(kCLSID_QNWinBtnGroup, QNCreateWinBtnGroup, 0);
    module->AddClass(kCLSID_QNWinSpinBox, QNCreateWinSpinBox, 0);
    module->AddClass(kCLSID_QNWinTextBox, QNCreateWinTextBox, 0);
    module->AddClass(kCLSID_QNWinTextList, QNCreateWinTextList, 0);
    module->AddClass(kCLSID_QNWinTicker, QNCreateWinTicker, 0);
    module->AddClass(kCLSID_QNWinPolygon, QNCreateWinPolygon, 0);
    module->AddClass(kCLSID_QNProgressBoxManager, QNCreateProgressBoxManager, 0);
    module->AddClass(kCLSID_QNPaletteFactory, CreatePaletteFactory, 0);
}

} // namespace

cQNCOMModule* QNCOMModule() {
    static cQNProgramModule* const module = [] {
        static cQNProgramModule instance;
        instance.AddChild(BuiltInClasses());
        EnterBuiltInClasses(&instance);
        return &instance;
    }();
    return module;
}

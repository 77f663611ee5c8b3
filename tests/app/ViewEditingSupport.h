// The construction view made editable, in a headless framework at 1024 x 768 with the real
// renderer: buildings made with the model's own operations, a recording target for what the
// view posts, and the screen points of plane cells.
#pragma once

#include "editor/app/ConstructionView.h"
#include "editor/app/EditorApp.h"
#include "editor/model/TextureLibrary.h"
#include "tests/model/ModelSupport.h"
#include "tests/model/RendererSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace viewtest {

using modeltest::BuildingRef;

// The view's clock moves only when a test moves it.
void AdvanceClock(u32 ms);

// Every id the view posts (and the frame commands its keys post), with the words as they
// arrive; pointer words are read at delivery.
class cRecorder : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* m) override;

    struct sSeen {
        u32 id;
        QNWord a, b, c;
        sBlockBox box;
    };
    std::vector<sSeen> log;
    bool Saw(u32 id) const;
    const sSeen* Last(u32 id) const;
    static const u32 kIds[];
};

// An application whose building operations the tests watch.
class cWatchedApp : public cEditorApp {
public:
    bool FileExists(cQNString&) override {
        ++existsAsked;
        return false;
    }
    bool ConfirmQuit(u32, u32) override {
        ++quitAsked;
        return false;
    }
    u32 existsAsked = 0;
    u32 quitAsked = 0;
};

class ViewTest : public modeltest::RendererTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // N = 8 x lot, the ground filled, the log empty.
    static BuildingRef Lot(u32 lot, u32 H = 64, bool ground = true);
    void Show(BuildingRef building);
    void Deliver();
    bool Send(u32 id, QNWord a = 0, QNWord b = 0, QNWord c = 0);
    bool Press(bool left, sQNPoint at, u32 flags = 0);
    bool Release(bool left, sQNPoint at, u32 flags = 0);
    bool Move(sQNPoint at, u32 flags);
    bool Wheel(sQNPoint at, i32 amount, u32 flags = 0);
    bool Key(u32 key, u32 modifiers = 0);
    // The screen point of a cell of a plane, relative to the view box's origin.
    sQNPoint Bottom(i32 a, i32 b) const;
    sQNPoint Left(i32 a, i32 c) const;
    sQNPoint Right(i32 b, i32 c) const;
    // A pixel near the middle of the pixels that pick the cell's face (kAnyFace: any face).
    static constexpr u32 kAnyFace = 0xFF;
    sQNPoint FaceCentre(const sBlockPos& p, u32 face) const;
    // A texture of the library: a picture of w x h (the rectangle may be larger).
    u32 AddTexture(i32 w, i32 h, u32 argb, i32 rectW = -1, i32 rectH = -1);
    // Every cell of the model, for comparisons before and after.
    std::vector<sBlockCell> Cells() const;
    cBuilding& Model() { return *m_building; }

    cConstructionView* m_view = nullptr;
    BuildingRef m_building;
    cRecorder m_recorder;
    cTextureLibrary m_library;
};

// A lot-2 building in construct mode with the planes at z 1, above the ground.
class ConstructViewTest : public ViewTest {
protected:
    void SetUp() override;
    const sBlockBox& Box() { return m_view->ViewBox(); }
};

} // namespace viewtest

#include "FuzzFile.h"
#include "FuzzTargets.h"

#include "framework/resources/QNSpriteInstance.h"
#include "framework/resources/QNSpriteManager.h"

#include "platform/PlatPaths.h"
#include "tests/support/MemoryRecord.h"
#include "tests/support/ScriptedFramework.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace voxfuzz {

namespace {

void WriteFile(const std::string& host, const uint8_t* data, size_t size) {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A started manager with an index of the images (5, 0x10), (5, 0x11) and (0, 0x20).
cQNSpriteManager* StartedManager() {
    static cQNSpriteManager* manager = [] {
        voxtest::ScriptedFramework();
        const std::string host = FuzzFile("sprite", "known.SII");
        const std::string text =
            "Version: 1\r\nRecord Count: 3\r\n00000005, 00000010, 32, 39, 32, 1\r\n"
            "00000005, 00000011, 1, 2, 3, 4\r\n00000000, 00000020, 5, 6, 7, 8\r\n";
        WriteFile(host, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        cQNString path(plat::MapToWindowsPath(host, false));
        cQNSpriteManager* made = QNSpriteManager();
        made->AddIndexFile(&path, true);
        if (!made->Start() || !made->GetImage(0x10, 5)) {
            std::abort();
        }
        return made;
    }();
    return manager;
}

// Whatever a description read, its byte form reads back to the same frames.
void CheckDescription(const std::vector<u8>& bytes) {
    cQNSpriteInstance sprite;
    voxtest::cMemoryRecord record(bytes);
    if (!sprite.Read(&record)) {
        return;
    }
    for (u16 i = 0; i <= sprite.GetFrames().size(); ++i) {
        sQNRect rect;
        i32 extents[4];
        sprite.GetFrameWidth(i);
        sprite.GetPlacedRect(i, &rect, 10, 10);
        sprite.GetExtents(i, extents);
        sprite.HitTest(i, 1, 1);
    }
    voxtest::cMemoryRecord written;
    sprite.Write(&written);
    cQNSpriteInstance back;
    voxtest::cMemoryRecord stored(written.bytes);
    if (!back.Read(&stored) || back.GetFrames().size() != sprite.GetFrames().size() ||
        back.GetClassId() != sprite.GetClassId() ||
        back.GetLayerFlags() != sprite.GetLayerFlags()) {
        std::abort();
    }
    for (size_t i = 0; i < sprite.GetFrames().size(); ++i) {
        const sQNSpriteFrame& a = sprite.GetFrames()[i];
        const sQNSpriteFrame& b = back.GetFrames()[i];
        if (a.image != b.image || a.zoom != b.zoom || a.x != b.x || a.y != b.y) {
            std::abort();
        }
    }
}

} // namespace

int SpriteTarget(const uint8_t* data, size_t size) {
    StartedManager();
    // The input as it is (the text form, or the byte form when it begins with "BIN\r"),
    // then behind "BIN\r".
    std::vector<u8> bytes(data, data + size);
    CheckDescription(bytes);
    bytes.insert(bytes.begin(), {'B', 'I', 'N', '\r'});
    CheckDescription(bytes);
    return 0;
}

int SpriteIndexTarget(const uint8_t* data, size_t size) {
    cQNSpriteManager* manager = StartedManager();
    const size_t freeBefore = manager->GetFreeEntryCount();
    const size_t capacityBefore = manager->GetEntryCapacity();
    static const std::string host = FuzzFile("spriteindex", "input.SII");
    WriteFile(host, data, size);
    cQNString path(plat::MapToWindowsPath(host, false));
    // Registered at the front while started: read at once, and asked first.
    manager->AddIndexFile(&path, false);
    for (u32 first = 0; first < 64; ++first) {
        manager->GetImage(first, 5);
        manager->GetImage(first, 0);
    }
    if (!manager->RemoveIndexFile(&path) || !manager->GetImage(0x10, 5)) {
        std::abort();
    }
    // Every entry the file made went back to the pool.
    if (manager->GetFreeEntryCount() - freeBefore != manager->GetEntryCapacity() - capacityBefore) {
        std::abort();
    }
    return 0;
}

} // namespace voxfuzz

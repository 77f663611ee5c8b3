/*
 * Keeps one current mouse cursor and hands its picture to the display system. The load functions
 * create cursor objects, SetCursor chooses one and restarts its steps, and AnimateCursor moves the
 * steps on with time; both end in Show, which makes pictures on first use and calls the display
 * only when the picture changes. The current state, the stock cursors and the loaded cursors live
 * in shared statics without a lock, so calls must not run at the same time. After
 * ForgetCursorPictures the pictures are made anew on demand.
 */
#include "PlatCursor.h"

#include "PlatDisplay.h"
#include "PlatFiles.h"
#include "PlatTime.h"

#include <map>
#include <new>
#include <set>

namespace plat {

struct CursorObject {
    // Zero marks a cursor read from a file; any other value marks a stock cursor, whose file
    // member stays empty.
    u32 stockCode = 0;
    CursorFile file;
    // The system's picture of each frame (one for a stock shape), made when first shown.
    std::vector<void*> pictures;
    // Marks a frame even when making its picture failed, so that a failure is not repeated at each
    // pump of events.
    std::vector<u8> tried;
};

namespace {

// 16 MiB, tested before the buffer for the file is allocated.
constexpr u32 kLargestCursorFile = 16u << 20;

struct sCursorState {
    CursorHandle current = nullptr;
    u32 step = 0;
    u32 stepStart = 0;
    void* shown = nullptr;
    // Tells a null picture that was really sent to the display from not knowing what the display
    // shows.
    bool shownValid = false;
};

sCursorState& State() {
    // Never deleted, so the state stays usable while other static objects are destroyed at exit.
    static sCursorState* state = new sCursorState;
    return *state;
}

std::map<u32, CursorHandle>& Stock() {
    static auto* stock = new std::map<u32, CursorHandle>; // shared for the whole run
    return *stock;
}

// Cursors read from files and not yet destroyed.
std::set<CursorHandle>& Loaded() {
    static auto* loaded = new std::set<CursorHandle>;
    return *loaded;
}

bool IsStockCode(u32 code) {
    switch (code) {
    case kCursorArrow:
    case kCursorIBeam:
    case kCursorWait:
    case kCursorCross:
    case kCursorUpArrow:
    case kCursorSizeNWSE:
    case kCursorSizeNESW:
    case kCursorSizeWE:
    case kCursorSizeNS:
    case kCursorSizeAll:
    case kCursorNo:
        return true;
    default:
        return false;
    }
}

// Steps wrap around: with steps 0, 1, 2, 1, step 5 is entry 5 % 4 = 1 and shows frame 1. Stock
// cursors have just frame 0.
u32 FrameOf(const CursorObject& cursor, u32 step) {
    if (cursor.stockCode != 0 || cursor.file.steps.empty()) {
        return 0;
    }
    return cursor.file.steps[step % cursor.file.steps.size()];
}

// Needs an open display, which Show checks first. A size mismatch means the lists are new or were
// cleared, and both are then rebuilt together.
void* PictureOf(CursorObject& cursor, u32 frame) {
    const size_t count = cursor.stockCode != 0 ? 1 : cursor.file.frames.size();
    if (frame >= count) {
        return nullptr;
    }
    if (cursor.pictures.size() != count) {
        cursor.pictures.assign(count, nullptr);
        cursor.tried.assign(count, 0);
    }
    if (!cursor.tried[frame]) {
        cursor.tried[frame] = 1;
        DisplaySystem* system = ActiveDisplaySystem();
        cursor.pictures[frame] = cursor.stockCode != 0
                                     ? system->CreateStockPointer(cursor.stockCode)
                                     : system->CreatePointer(cursor.file.frames[frame]);
    }
    return cursor.pictures[frame];
}

void Show() {
    sCursorState& state = State();
    if (!IsDisplayOpen()) {
        // Forces the next call with an open display to send the picture, even if it is the same
        // one.
        state.shownValid = false;
        return;
    }
    void* picture =
        state.current ? PictureOf(*state.current, FrameOf(*state.current, state.step)) : nullptr;
    if (!state.shownValid || picture != state.shown) {
        ActiveDisplaySystem()->ShowPointer(picture);
        state.shown = picture;
        state.shownValid = true;
    }
}

u32 StepMilliseconds(const CursorObject& cursor, u32 step) {
    const std::vector<u32>& jiffies = cursor.file.jiffies;
    const u32 count = jiffies.empty() ? 1 : jiffies[step % jiffies.size()];
    // A jiffy is a sixtieth of a second: 6 give 100 ms, and 1 gives 16 ms after rounding down.
    return count * 1000 / 60;
}

} // namespace

CursorHandle LoadCursorFromFile(const std::string& path) {
    FileHandle file = CreateFile(path, kGenericRead, kFileShareRead, kOpenExisting);
    if (file == kInvalidFileHandle) {
        return nullptr;
    }
    u32 size = 0;
    std::vector<u8> bytes;
    bool read = GetFileSize(file, &size) && size <= kLargestCursorFile;
    if (read) {
        bytes.resize(size);
        u32 done = 0;
        // A short read counts as a failure. An empty file skips the read and is then refused by
        // the parser.
        read = size == 0 || (ReadFile(file, bytes.data(), size, &done) && done == size);
    }
    CloseHandle(file);
    CursorFile parsed;
    if (!read || !ReadCursorFile(bytes.data(), bytes.size(), &parsed)) {
        return nullptr;
    }
    auto* cursor = new (std::nothrow) CursorObject;
    if (cursor) {
        cursor->file = std::move(parsed);
        Loaded().insert(cursor);
    }
    return cursor;
}

CursorHandle LoadStockCursor(u32 code) {
    if (!IsStockCode(code)) {
        return nullptr;
    }
    // The lookup creates a null entry that the first request fills, so later requests for the code
    // get the same handle.
    CursorHandle& cursor = Stock()[code];
    if (!cursor) {
        cursor = new CursorObject;
        cursor->stockCode = code;
    }
    return cursor;
}

bool DestroyCursor(CursorHandle cursor) {
    // Erasing is also the check: a stock cursor or a handle already destroyed is not in the set,
    // and it is refused without being dereferenced.
    if (!cursor || !Loaded().erase(cursor)) {
        return false;
    }
    sCursorState& state = State();
    // The current cursor is replaced on the display before its pictures are freed below.
    if (state.current == cursor) {
        state.current = nullptr;
        state.step = 0;
        Show();
    }
    if (IsDisplayOpen()) {
        for (void* picture : cursor->pictures) {
            if (picture) {
                ActiveDisplaySystem()->FreePointer(picture);
            }
        }
    }
    delete cursor;
    return true;
}

CursorHandle SetCursor(CursorHandle cursor) {
    sCursorState& state = State();
    CursorHandle previous = state.current;
    // Setting the same cursor again does not restart its animation.
    if (cursor != previous) {
        state.current = cursor;
        state.step = 0;
        state.stepStart = TimeGetTime();
    }
    Show();
    return previous;
}

CursorHandle GetCursor() {
    return State().current;
}

// The answer points into the cursor and ends with DestroyCursor.
const CursorFile* GetCursorFile(CursorHandle cursor) {
    return cursor && cursor->stockCode == 0 ? &cursor->file : nullptr;
}

u32 GetCursorStockCode(CursorHandle cursor) {
    return cursor ? cursor->stockCode : 0;
}

u32 GetCursorFrameShown() {
    const sCursorState& state = State();
    return state.current ? FrameOf(*state.current, state.step) : 0;
}

void AnimateCursor() {
    sCursorState& state = State();
    CursorObject* cursor = state.current;
    if (cursor && cursor->file.animated && !cursor->file.steps.empty()) {
        // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps.
        // With steps of 100 ms and 250 ms gone by, the loop moves on two steps and leaves 50 ms
        // counted towards the third. The guard limits how many steps one call can skip.
        const u32 now = TimeGetTime();
        // Steps that were missed are skipped, not shown late one after the other.
        for (u32 guard = 0; guard < kCursorMaxSteps; ++guard) {
            const u32 length = StepMilliseconds(*cursor, state.step);
            if (now - state.stepStart < length) {
                break;
            }
            // Adding the length instead of taking the current time keeps the remainder, so the
            // animation does not drift.
            state.stepStart += length;
            state.step = (state.step + 1) % static_cast<u32>(cursor->file.steps.size());
        }
    }
    Show();
}

// Drops the pictures without calling FreePointer, so it belongs to the closing of the display.
// Clearing the tried marks as well lets each frame be made again later.
void ForgetCursorPictures() {
    for (auto& [code, cursor] : Stock()) {
        cursor->pictures.clear();
        cursor->tried.clear();
    }
    for (CursorHandle cursor : Loaded()) {
        cursor->pictures.clear();
        cursor->tried.clear();
    }
    sCursorState& state = State();
    state.shown = nullptr;
    state.shownValid = false;
}

} // namespace plat

// Opens the framework's display at a mode, fills every frame with one colour and
// presents until the quit message (SIGTERM) arrives; prints "ready", the form and how the
// frames are shown after the first frame.
//   display_probe width height bits windowed red green blue
#include "ProbeDisplay.h"

#include "platform/PlatDisplay.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s width height bits windowed red green blue\n", argv[0]);
        return 2;
    }
    const sQNDisplayMode mode{static_cast<u32>(std::atoi(argv[1])),
                              static_cast<u32>(std::atoi(argv[2])),
                              static_cast<u32>(std::atoi(argv[3]))};
    cProbeDisplay probe(argc, argv, mode, std::atoi(argv[4]) != 0);
    if (!probe.Started()) {
        std::fprintf(stderr, "the display did not start\n");
        return 3;
    }
    cQNDisplayW95* display = probe.Display();
    const u32 colour =
        display->MakeColor(static_cast<u8>(std::atoi(argv[5])), static_cast<u8>(std::atoi(argv[6])),
                           static_cast<u8>(std::atoi(argv[7])));
    cQNDisplayBuffer* buffer = probe.Buffer();
    return probe.Run(
        [&] {
            if (buffer->Lock(1)) {
                buffer->FillAll(colour, nullptr);
                buffer->Unlock(1);
            }
        },
        [&] {
            std::printf("ready %s: %s\n", display->IsFullScreen() ? "full screen" : "window",
                        plat::GetRendererName().c_str());
            std::fflush(stdout);
            return true;
        });
}

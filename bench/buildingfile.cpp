// Building files and the sprite export on a full lot: lot size 4 (N 32), every column
// filled from z 0 to 99 with cubes painted from four generated 64 x 64 textures, its hidden
// cells removed and its pool compacted as the save path leaves it.
//
// Save and load go through the building file (create, model, information, thumbnail,
// close with the rename; open, model, information, thumbnail), beside zlib level 1 of the
// same pool bytes written to a file with fsync and rename, then read and inflated. The
// export is RenderSpriteFrames of the building into a ".vsk" (four rotations, four sizes)
// beside the four renderings alone.
#include "editor/model/BuildingFile.h"
#include "BenchTextures.h"
#include "editor/app/ConstructionView.h"
#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"
#include "editor/model/TextureLibrary.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/host/QNFrameworkW95.h"
#include "platform/PlatPaths.h"
#include "tests/support/ScriptedFramework.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

// Shared input for every benchmark here. The constructor makes the textures, then the building
// that uses them, then a scratch folder that the destructor deletes with all files the runs leave
// in it.
struct sFixture {
    cTextureLibrary library;
    cBuilding* building = nullptr;
    std::string folder;

    sFixture() {
        cIQNDisplay* display = voxtest::ScriptedFramework()->GetMemberDisplay();
        cTextureEntry* textures[4] = {};
        MakeBenchTextures(library, display, "bench ", textures);
        building = new cBuilding(32, 128);
        building->AddRef();
        for (u32 strip = 0; strip < 4; ++strip) {
            sBlockCell cell;
            cell.Clear();
            for (u8 face = 0; face < kBlockPaintedFaces; ++face) {
                // The offset by strip gives neighbouring strips different paint on the same face.
                // Strip 1, for example, takes textures 1, 2, 3, 0 for faces 0 to 3 and then starts
                // over at 1.
                building->SetFaceTexture(cell, face, textures[(strip + face) % 4]);
            }
            // Both corners of the box are inclusive: strip 0 covers x 0 to 7 and strip 3 covers x
            // 24 to 31, so the four strips fill the 32 columns without gap or overlap. That is 32
            // x 32 x 100 = 102,400 cells before the hidden ones go.
            const i32 x0 = static_cast<i32>(strip * 8);
            building->FillBox({x0, 0, 0}, {x0 + 7, 31, 99}, cell);
        }
        // Removal has to come before compaction, or the pool would keep the places of the removed
        // cells. The zlib benchmarks read this pool directly through GetCells and GetCellCount, so
        // its state here also sets their input size.
        building->RemoveHiddenCells();
        building->CompactPool();
        // The process id in the name keeps two runs at the same time out of each other's files.
        folder =
            std::filesystem::temp_directory_path() / ("voxbench-files-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    ~sFixture() { std::filesystem::remove_all(folder); }

    // The building file and the export take Windows-style paths, while the POSIX and
    // std::filesystem calls below use the host folder itself. Both spellings lead to the same
    // files.
    std::string Path(const std::string& name) const {
        return plat::MapToWindowsPath(folder + "/" + name, false);
    }
};

// Built on the first call, which each benchmark makes ahead of its timing loop, so the setup is
// not measured. All benchmarks share this one object and must leave the building as they found it.
sFixture& Fixture() {
    static sFixture fixture;
    return fixture;
}

sModelInfo Info() {
    sModelInfo info;
    info.lotSize = 4;
    info.fileName = "tower";
    info.buildingName = "a tower";
    return info;
}

// Writes the whole file in one chain that stops at the first failing step. A failure ends the
// program, so a broken save can't pass as a fast one.
void Save(sFixture& f, const std::string& path) {
    cBuildingFile file(&f.library);
    bool ok = file.Create(path.c_str()) && file.WriteModel(BuildingModelKey(), *f.building) &&
              file.WriteModelInfo(BuildingInfoKey(), Info()) &&
              file.WriteThumbnail(BuildingThumbnailKey(), f.building->GetThumbnail());
    // Close stands on the left of the && so that it runs even when a write has failed; the other
    // way round, a false ok would skip it.
    ok = file.Close() && ok;
    if (!ok) {
        std::fprintf(stderr, "save failed\n");
        std::abort();
    }
}

void BM_Save(benchmark::State& state) {
    sFixture& f = Fixture();
    const std::string path = f.Path("tower.bld");
    for (auto _ : state) {
        Save(f, path);
    }
    state.counters["cells"] = f.building->GetCellCount();
    // The size is read once after the loop. Every round writes the same content under the same
    // name, so the last file stands for all of them.
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(f.folder + "/tower.bld"));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    sFixture& f = Fixture();
    const std::string path = f.Path("tower.bld");
    // Saves its own input, so the benchmark also works when a filter runs it without BM_Save.
    Save(f, path);
    for (auto _ : state) {
        cBuildingFile file(&f.library);
        cBuilding* read = nullptr;
        cQNBuffer* thumbnail = nullptr;
        sModelInfo info;
        if (!file.Open(path.c_str()) || !file.ReadModel(BuildingModelKey(), &read) ||
            !file.ReadModelInfo(BuildingInfoKey(), info) ||
            !file.ReadThumbnail(BuildingThumbnailKey(), &thumbnail)) {
            std::abort();
        }
        // The reads hand back references that the caller must give up. Without these two calls
        // each round would leave a building and a thumbnail in memory; their cost is part of the
        // measured time.
        read->Release();
        thumbnail->Release();
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// The reference: zlib level 1 of the same pool bytes, through a file put in place.
void BM_ZlibSave(benchmark::State& state) {
    sFixture& f = Fixture();
    const u8* cells = reinterpret_cast<const u8*>(f.building->GetCells());
    const uLong size = f.building->GetCellCount() * sizeof(sBlockCell);
    // compressBound gives the largest size that compress2 can need for this input, so the buffer
    // is allocated once and fits in every round.
    std::vector<u8> packed(compressBound(size));
    const std::string target = f.folder + "/pool.z";
    const std::string temp = f.folder + "/pool.z.tmp";
    for (auto _ : state) {
        // In and out value: compress2 reads the room in the buffer from it and leaves the packed
        // size there. It therefore starts again from the full buffer size in each round.
        uLongf length = packed.size();
        compress2(packed.data(), &length, cells, size, 1);
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The data must reach the disk before the rename below; otherwise a crash could leave the
        // final name on an incomplete file. A short write counts as a failure.
        if (write(fd, packed.data(), length) != static_cast<ssize_t>(length) || fsync(fd) != 0) {
            std::abort();
        }
        close(fd);
        std::rename(temp.c_str(), target.c_str());
        // The rename is a change to the folder, so the folder needs an fsync of its own to make
        // the new name last.
        const int dir = open(f.folder.c_str(), O_RDONLY);
        fsync(dir);
        close(dir);
    }
}
BENCHMARK(BM_ZlibSave)->Unit(benchmark::kMillisecond);

void BM_ZlibLoad(benchmark::State& state) {
    sFixture& f = Fixture();
    const uLong size = f.building->GetCellCount() * sizeof(sBlockCell);
    std::vector<u8> out(size);
    const std::string target = f.folder + "/pool.z";
    {
        // Writes its own input, independent of BM_ZlibSave. No fsync or rename is needed, since
        // this part is not timed.
        std::vector<u8> packed(compressBound(size));
        uLongf length = packed.size();
        compress2(packed.data(), &length, reinterpret_cast<const u8*>(f.building->GetCells()), size,
                  1);
        FILE* file = std::fopen(target.c_str(), "wb");
        if (!file || std::fwrite(packed.data(), 1, length, file) != length) {
            std::abort();
        }
        std::fclose(file);
    }
    for (auto _ : state) {
        // Finding the size and allocating the buffer belong to the timed load, while the output
        // buffer is allocated once outside.
        std::vector<u8> packed(std::filesystem::file_size(target));
        FILE* file = std::fopen(target.c_str(), "rb");
        if (!file || std::fread(packed.data(), 1, packed.size(), file) != packed.size()) {
            std::abort();
        }
        std::fclose(file);
        // As with compress2, this goes in as the room in the output buffer and comes back as the
        // unpacked size, so each round sets it anew.
        uLongf length = size;
        uncompress(out.data(), &length, packed.data(), packed.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ZlibLoad)->Unit(benchmark::kMillisecond);

// The export of a set holding the building.
void BM_SpriteExport(benchmark::State& state) {
    sFixture& f = Fixture();
    {
        // The inner scope ends the set file's life before the export opens the same path. The
        // model and its information share group and number 1 and differ in the record type.
        cBuildingFile set(&f.library);
        if (!set.Create(f.Path("city.bst").c_str()) ||
            !set.WriteModel({kModelRecordType, kBuildingSetGroup, 1}, *f.building) ||
            !set.WriteModelInfo({kModelInfoType, kBuildingSetGroup, 1}, Info()) || !set.Close()) {
            std::abort();
        }
    }
    cConstructionView view;
    view.SetTextureLibrary(&f.library);
    for (auto _ : state) {
        if (!view.ExportSprites(f.Path("city.bst").c_str(), f.Path("city.vsk").c_str())) {
            std::abort();
        }
    }
}
BENCHMARK(BM_SpriteExport)->Unit(benchmark::kMillisecond);

// The four renderings alone, as the export makes them.
void BM_SpriteRenderings(benchmark::State& state) {
    sFixture& f = Fixture();
    cIQNDisplay* display = voxtest::ScriptedFramework()->GetMemberDisplay();
    cQNBuffer* buffer = nullptr;
    display->CreateBuffer(&buffer);
    sQNPixelFormat format;
    // One tall target serves all four renderings. The origin set below, 256 and 1152, lies in the
    // middle of its width of 512 and at three quarters of its height of 1536.
    buffer->Init(512, 1536, *display->GetPixelFormat(&format), nullptr, {}, 0, false);
    cConstructionView view;
    view.SetBuildingAndTarget(f.building, buffer);
    view.SetZoomLevel(3);
    view.UpdateLayout();
    cBlockRenderer* r = view.GetRenderer();
    // The scale is taken from the view, so this has to follow SetZoomLevel.
    r->SetScale(view.GetZoom());
    r->SetOrigin({256, 1152});
    r->SetFiltering(true);
    r->m_drawOutlines = true;
    for (auto _ : state) {
        for (u32 rotation = 0; rotation < 4; ++rotation) {
            // The angle goes 0, 128, 256, 384 along with the turns of the building, and the
            // lighting is computed anew for each because both have changed.
            r->SetLightAngle(static_cast<i32>(128 * rotation));
            r->ComputeLighting(static_cast<i32>(128 * rotation), 3);
            if (r->BeginScene() != 0) {
                std::abort();
            }
            view.DrawBuildingTextured();
            r->EndScene();
            // Four turns bring the shared building back to its first direction, so each round
            // starts alike and the other benchmarks find it unchanged. The turning is timed too.
            f.building->Rotate(1);
        }
    }
    // The view outlives the buffer's release below, so it lets go of building and target first.
    view.SetBuildingAndTarget(nullptr, nullptr);
    buffer->Release();
}
BENCHMARK(BM_SpriteRenderings)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Drawing one frozen frame of the running scene two ways, our scene renderer and direct SDL2
// calls on the same pictures, in software at a fixed size; and the helpers that run a program's
// benchmarks by name and keep each run's figures.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sdl/handles.h"

namespace engine {
class Node;
}

namespace bench {

// A software-drawn frame of `width` x `height`: an ARGB surface and a renderer on it.
struct SoftwareTarget {
    // A window's surface has no alpha: SDL_PIXELFORMAT_RGB888.
    SoftwareTarget(int width, int height, Uint32 format = SDL_PIXELFORMAT_ARGB8888);
    engine::sdl::SurfacePtr surface;
    engine::sdl::RendererPtr renderer;
};

// What the tree under `root` shows (pictures, labels, particles, in draw order) as direct SDL2
// calls, worked out once as a careful hand-written program would, and drawn with `renderer`
// (not owned) on a view `viewHeight` pixels high.
class DirectDrawing {
  public:
    DirectDrawing(SDL_Renderer* renderer, int viewHeight, engine::Node& root);
    ~DirectDrawing();
    DirectDrawing(const DirectDrawing&) = delete;
    DirectDrawing& operator=(const DirectDrawing&) = delete;

    // Clears to black (unless the first call copies opaque pixels over the whole view), makes
    // every call and flushes.
    void draw() const;
    std::size_t callCount() const;

  private:
    struct Calls;
    std::unique_ptr<Calls> calls_;
};

// Keeps each run's time (in the benchmark's unit) and allocation counter, by benchmark name.
// However many times the benchmarks are run, the machine's description and the table's header
// are printed once.
class Collector : public benchmark::ConsoleReporter {
  public:
    Collector();
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, double> allocs;

  protected:
    void PrintHeader(const Run& run) override;

  private:
    bool contextShown_ = false;
    bool headerShown_ = false;
};

double median(std::vector<double> v);

// Runs every registered benchmark matching `filter`; `program` stands in for argv[0].
void runMatching(Collector& collector, const std::string& program, const std::string& filter);

struct DrawingComparison {
    std::size_t drawCalls = 0;
    double ratio = 0.0;  // ours over direct SDL: the median of interleaved pairs
};

// Freezes the running scene's current frame (a `width` x `height` view) and compares the two
// drawers over `repetitions` interleaved pairs. The registered benchmarks are replaced.
DrawingComparison compareDrawing(Collector& collector, const std::string& program, int width,
                                 int height, int repetitions);

}  // namespace bench

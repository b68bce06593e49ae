// libpng's simplified reader: errors and warnings come back as text instead of going to stderr.
#include "engine/sdl/picture_decoder.h"

#include <png.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

#include "engine/core/file_read.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "engine/sdl/scene_renderer.h"

namespace engine::sdl {
namespace {

constexpr int kWorkerNiceness = 10;

std::string sayCannotDecode(const std::string& name, const char* why) {
    return "picture \"" + name + "\" cannot be decoded: " + why;
}

// A surface whose pixels are allocated but not cleared: the decoder writes every byte, so the
// frame that builds a scene does not pay for clearing its pictures. SDL frees them with it.
SurfacePtr uncleared(int width, int height) {
    const int pitch = width * 4;
    void* pixels = SDL_malloc(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height));
    if (pixels == nullptr) {
        SDL_OutOfMemory();
        return nullptr;
    }
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, pitch,
                                                          SDL_PIXELFORMAT_BGRA32));
    if (!surface) {
        SDL_free(pixels);
        return nullptr;
    }
    surface->flags &= ~static_cast<Uint32>(SDL_PREALLOC);
    return surface;
}

// Alpha is the fourth byte of each B, G, R, A pixel.
bool everyPixelOpaque(const SDL_Surface& surface) {
    for (int y = 0; y < surface.h; ++y) {
        const auto* row = static_cast<const Uint8*>(surface.pixels) + y * surface.pitch;
        unsigned all = 0xFF;
        for (int x = 0; x < surface.w; ++x) {
            all &= row[4 * x + 3];
        }
        if (all != 0xFF) {
            return false;
        }
    }
    return true;
}

// The lines said about pictures since the asset cache was last cleared: a damaged picture drawn
// as decoded is decoded again whenever a scene uses it after its pixels went, and is named once.
struct SaidLines final : Runtime::State {
    std::uint64_t generation = 0;
    std::set<std::string> lines;
    void reset() override { lines.clear(); }
};

bool firstSaid(const std::string& line) {
    SaidLines& said = Runtime::instance().state<SaidLines>();
    if (said.generation != Assets::instance().cacheGeneration()) {
        said.generation = Assets::instance().cacheGeneration();
        said.lines.clear();
    }
    return said.lines.insert(line).second;
}

}  // namespace

PngReader::PngReader(const std::string& name, const std::string& path, PixelSize limit)
    : name_(name) {
    image_.version = PNG_IMAGE_VERSION;
    // Opened as every asset is (a FIFO in its place must not block); libpng reads the stream.
    OpenedFile opened = openRegularFile(path);
    if (opened.file) {
        file_ = ::fdopen(opened.file.get(), "rb");
        if (file_ != nullptr) {
            opened.file.release();
        }
    }
    if (file_ == nullptr) {
        problem_ = sayCannotDecode(
            name, opened.problem.empty() ? std::strerror(errno) : opened.problem.c_str());
        return;
    }
    if (png_image_begin_read_from_stdio(&image_, file_) == 0) {
        problem_ = sayCannotDecode(name, image_.message);
        return;
    }
    // The header may have changed since its size was read; the bound holds for the decoder too.
    if (!pictureSizeAllowed(image_.width, image_.height)) {
        char size[64];
        std::snprintf(size, sizeof size, "%u x %u", image_.width, image_.height);
        problem_ = "picture \"" + name + "\" is too large (" + size + "); it is not drawn";
        return;
    }
    sourceHasAlpha_ = (image_.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // B, G, R, A bytes: SDL's ARGB8888 on little-endian machines, the renderers' own format.
    image_.format = PNG_FORMAT_BGRA;
    const PixelSize size{static_cast<int>(image_.width), static_cast<int>(image_.height)};
    surface_ = uncleared(size.width, size.height);
    if (const PixelSize kept = reducedPictureSize(size, limit); surface_ && kept != size) {
        reduced_ = uncleared(kept.width, kept.height);
        if (!reduced_) {
            surface_.reset();
        }
    }
    if (!surface_) {
        problem_ = sayCannotDecode(name, SDL_GetError());
    }
}

PngReader::~PngReader() {
    png_image_free(&image_);
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

DecodedPicture PngReader::finish() {
    DecodedPicture out;
    if (!surface_) {
        out.problem = problem_;
        return out;
    }
    // The stride counts components, one byte each in this format.
    if (png_image_finish_read(&image_, nullptr, surface_->pixels, surface_->pitch, nullptr) == 0) {
        out.problem = sayCannotDecode(name_, image_.message);
        return out;
    }
    if ((image_.warning_or_error & PNG_IMAGE_WARNING) != 0) {
        out.problem =
            "picture \"" + name_ + "\" is damaged (" + image_.message + "); drawn as decoded";
    }
    if (reduced_) {
        boxReduce(*surface_, *reduced_);
        surface_ = std::move(reduced_);
    }
    out.opaque = !sourceHasAlpha_ || everyPixelOpaque(*surface_);
    out.surface = std::move(surface_);
    return out;
}

SurfacePixels::SurfacePixels(std::string name, std::future<DecodedPicture> pending)
    : name_(std::move(name)), pending_(std::move(pending)) {}

SDL_Surface* SurfacePixels::surface() {
    if (!resolved_) {
        resolved_ = true;
        DecodedPicture decoded = pending_.get();
        if (!decoded.problem.empty() && firstSaid(decoded.problem)) {
            logWarning("%s", decoded.problem.c_str());
        }
        surface_ = std::move(decoded.surface);
        opaque_ = decoded.opaque;
    }
    return surface_.get();
}

bool SurfacePixels::ready() const {
    return resolved_ || pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

PngDecoder::~PngDecoder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
}

void PngDecoder::keepWorkersOffFrameCore() {
    // The scheduler may put a worker it wakes on the waker's core, ahead of the frame loop
    // whatever the worker's priority: the workers keep off the core the frame loop last ran on.
    const int core = sched_getcpu();
    if (core < 0 || core == frameCore_) {
        return;
    }
    frameCore_ = core;
    cpu_set_t others = allowed_;
    CPU_CLR(core, &others);
    if (CPU_COUNT(&others) == 0) {
        return;  // a single core: shared
    }
    for (std::thread& t : workers_) {
        pthread_setaffinity_np(t.native_handle(), sizeof others, &others);
    }
}

void PngDecoder::work() {
    // Background work: on a busy machine the thread that makes the frames comes first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNiceness);
    for (;;) {
        std::packaged_task<DecodedPicture()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

std::shared_ptr<PicturePixels> PngDecoder::decode(const std::string& name,
                                                  const std::string& path) {
    if (workers_.empty()) {
        // The cores this process may use, as the main thread has them when the first picture is
        // decoded.
        CPU_ZERO(&allowed_);
        if (sched_getaffinity(0, sizeof allowed_, &allowed_) != 0) {
            CPU_ZERO(&allowed_);
        }
        for (unsigned i = 0; i < kWorkers; ++i) {
            workers_.emplace_back([this] { work(); });
        }
    }
    // The header is read and the pixels allocated here: memory a worker's own allocator arena
    // took would stay with that arena after the picture is gone.
    // Reduced to what this screen can show; the node keeps the picture's own size.
    auto reader = std::make_shared<PngReader>(
        name, path, pictureSizeLimit(ScreenManager::instance().visibleSize()));
    std::packaged_task<DecodedPicture()> task([reader] { return reader->finish(); });
    auto pixels = std::make_shared<SurfacePixels>(name, task.get_future());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    keepWorkersOffFrameCore();
    wake_.notify_one();
    unfinished_.emplace_back(name, pixels);
    return pixels;
}

void PngDecoder::finishPending() {
    auto unfinished = std::move(unfinished_);
    unfinished_.clear();
    for (auto& [name, weak] : unfinished) {
        if (std::shared_ptr<PicturePixels> pixels = weak.lock()) {
            static_cast<SurfacePixels&>(*pixels).surface();
            SceneRenderer::pictureDecoded(name, pixels);
        }
    }
}

bool PngDecoder::advancePending() {
    if (!unfinished_.empty()) {
        keepWorkersOffFrameCore();  // the frame loop may have moved onto a decoding worker's core
    }
    SceneRenderer::UploadBudget budget{kUploadBytesPerFrame};
    for (auto it = unfinished_.begin(); it != unfinished_.end() && budget.left > 0;) {
        const std::shared_ptr<PicturePixels> pixels = it->second.lock();
        if (!pixels) {
            it = unfinished_.erase(it);  // let go before it was shown
        } else if (!static_cast<SurfacePixels&>(*pixels).ready()) {
            ++it;
        } else if (SceneRenderer::uploadDecoded(it->first, pixels, budget)) {
            it = unfinished_.erase(it);
        } else {
            ++it;
        }
    }
    // Ready only in a frame that uploads nothing: the frame a switch starts in does not also
    // carry the last of its uploads.
    return unfinished_.empty() && budget.untouched;
}

}  // namespace engine::sdl

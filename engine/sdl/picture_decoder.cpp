// libpng's simplified reader: errors and warnings come back as text instead of going to stderr.
#include "engine/sdl/picture_decoder.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/file_read.h"
#include "engine/core/log.h"
#include "engine/sdl/scene_renderer.h"

namespace engine::sdl {
namespace {

std::string sayCannotDecode(const std::string& name, const char* why) {
    return "picture \"" + name + "\" cannot be decoded: " + why;
}

}  // namespace

PngReader::PngReader(const std::string& name, const std::string& path) : name_(name) {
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
    // B, G, R, A bytes: SDL's ARGB8888 on little-endian machines, the renderers' own format.
    image_.format = PNG_FORMAT_BGRA;
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(image_.width),
                                                  static_cast<int>(image_.height), 32,
                                                  SDL_PIXELFORMAT_BGRA32));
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
    out.surface = std::move(surface_);
    return out;
}

SurfacePixels::SurfacePixels(std::string name, std::future<DecodedPicture> pending)
    : name_(std::move(name)), pending_(std::move(pending)) {}

SDL_Surface* SurfacePixels::surface() {
    if (!resolved_) {
        resolved_ = true;
        DecodedPicture decoded = pending_.get();
        if (!decoded.problem.empty()) {
            logWarning("%s", decoded.problem.c_str());
        }
        surface_ = std::move(decoded.surface);
    }
    return surface_.get();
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

void PngDecoder::work() {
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
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        const unsigned count = std::min(4u, cores - 1);
        for (unsigned i = 0; i < count; ++i) {
            workers_.emplace_back([this] { work(); });
        }
    }
    // The header is read and the pixels allocated here: memory a worker's own allocator arena
    // took would stay with that arena after the picture is gone.
    auto reader = std::make_shared<PngReader>(name, path);
    std::packaged_task<DecodedPicture()> task([reader] { return reader->finish(); });
    auto pixels = std::make_shared<SurfacePixels>(name, task.get_future());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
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

}  // namespace engine::sdl

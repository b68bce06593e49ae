// PNG pictures decoded by libpng into SDL surfaces, once per file when a node starts using it, on
// a worker thread beside the frame loop, so that a scene being built does not stall a frame.
// libpng's own messages stay quiet: each bad file gets one line from us instead.
#pragma once

#include <SDL.h>
#include <png.h>
#include <sched.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/assets.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/picture_reduction.h"

namespace engine::sdl {

struct DecodedPicture {
    SurfacePtr surface;   // null when the file could not be decoded
    std::string problem;  // then the line to log
    bool opaque = false;  // no pixel is less than fully opaque
};

// Decodes one PNG file into a 32-bit surface with alpha, in two steps: the header is read and
// the surface allocated when it is made, the pixels are filled by finish(), which may run on any
// thread. Logs nothing; a file past the size bound is refused from its header. A picture larger
// than `limit` (when given) comes out reduced to fit it.
class PngReader {
  public:
    PngReader(const std::string& name, const std::string& path, PixelSize limit = {});
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    DecodedPicture finish();

  private:
    std::string name_;
    std::FILE* file_ = nullptr;  // read by libpng from the header to the last row
    png_image image_{};
    bool sourceHasAlpha_ = true;
    SurfacePtr surface_;
    SurfacePtr reduced_;  // allocated with the surface when the picture is to be reduced
    std::string problem_;
};

// A picture whose decoding may still run on a worker.
class SurfacePixels final : public PicturePixels {
  public:
    SurfacePixels(std::string name, std::future<DecodedPicture> pending);
    // Waits for the decoding if it still runs and says its problem once. Main thread only.
    SDL_Surface* surface();
    // True once surface() would not wait.
    bool ready() const;
    // Every pixel fully opaque (known once surface() has returned).
    bool opaque() const { return opaque_; }
    bool failed() const override { return resolved_ && !surface_; }

  private:
    std::string name_;
    std::future<DecodedPicture> pending_;
    SurfacePtr surface_;
    bool resolved_ = false;
    bool opaque_ = false;
};

class PngDecoder final : public PictureDecoder {
  public:
    PngDecoder() = default;
    ~PngDecoder() override;
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // Starts the decoding on a worker and returns at once.
    std::shared_ptr<PicturePixels> decode(const std::string& name,
                                          const std::string& path) override;
    // Waits for every decoding started so far; each live renderer then makes its texture.
    void finishPending() override;
    // Hands finished decodings to the live renderers, at most kUploadBytesPerFrame of pixels
    // made into or copied into textures. True once none is left unfinished and this call spent
    // nothing.
    bool advancePending() override;
    // A few tenths of a millisecond: a 1024 x 768 picture goes in over three frames (four when
    // its texture is made anew), so that no frame of a switch costs much more than the others.
    // The single worker decodes a scene more slowly than this puts it in.
    static constexpr std::size_t kUploadBytesPerFrame = 1u << 20;
    // One worker, whatever the machine: each decoding beside the frame loop slows its drawing
    // (with four, the frame that starts a switch was up to 1.9 times a steady frame on a busy
    // machine, with one 1.2 to 1.3), and one decodes a scene's pictures within a few frames.
    static constexpr unsigned kWorkers = 1;

  private:
    void work();
    // Main thread only: moves the workers off the core the calling thread runs on.
    void keepWorkersOffFrameCore();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<DecodedPicture()>> tasks_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
    // Main thread only.
    std::vector<std::pair<std::string, std::weak_ptr<PicturePixels>>> unfinished_;
    cpu_set_t allowed_{};  // the cores the workers may use
    int frameCore_ = -1;   // the one they were last kept off
};

}  // namespace engine::sdl

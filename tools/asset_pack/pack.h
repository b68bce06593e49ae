// Output folder of the placeholder asset pack: writes files, keeps the manifest, counts failures.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "tools/asset_pack/canvas.h"

namespace asset_pack {

class Pack {
  public:
    Pack(std::filesystem::path folder, Fonts& fonts);

    Fonts& fonts() { return fonts_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path pathOf(const std::string& name) const { return folder_ / name; }

    void picture(const std::string& name, const Canvas& canvas);
    void text(const std::string& name, const std::string& contents);
    void bytes(const std::string& name, const std::string& contents);
    void copy(const std::string& name, const std::filesystem::path& from);
    // Records a file that a helper program wrote under the name.
    void record(const std::string& name);
    void fail(const std::string& message);

    bool ok() const { return failures_ == 0; }
    // One name a line, sorted, so the manifest itself is deterministic.
    void writeManifest();

  private:
    std::filesystem::path folder_;
    Fonts& fonts_;
    std::set<std::string> names_;
    int failures_ = 0;
};

// The groups of the pack, one per source file.
void makeMenuPictures(Pack& pack);
void makeLevelPictures(Pack& pack);
void makePanelPictures(Pack& pack);
void makePuzzlePictures(Pack& pack);
void makeSounds(Pack& pack);
void makeParticles(Pack& pack);

// Shared drawing: a labelled button with a rounded body, and a background's corner label.
void drawButton(Pack& pack, Canvas& c, float x, float y, float w, float h, Rgba body,
                const std::string& label, Rgba labelColour = {255, 255, 255, 255});
Canvas makeButton(Pack& pack, int w, int h, Rgba body, const std::string& label,
                  Rgba labelColour = {255, 255, 255, 255});

void drawRoleLabel(Pack& pack, Canvas& c, const std::string& role, float cx, float cy,
                   Rgba colour = {255, 255, 255, 160});

}  // namespace asset_pack

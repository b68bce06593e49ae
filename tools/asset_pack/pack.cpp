// Output folder of the placeholder asset pack: writes files, keeps the manifest, counts failures.
#include "tools/asset_pack/pack.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace asset_pack {

// Writes the pack's files below one output folder and draws the buttons and labels that the
// picture makers share. Each writer turns a name into a path, makes the parent folders, then
// either records the name or reports a failure. A failed write is counted, not thrown, so a run
// carries on and ok() tells the outcome. writeManifest belongs after the last file, since it lists
// just the names recorded by then.
Pack::Pack(std::filesystem::path folder, Fonts& fonts)
    : folder_(std::move(folder)), fonts_(fonts) {}

void Pack::picture(const std::string& name, const Canvas& canvas) {
    const std::filesystem::path path = pathOf(name);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!canvas.valid() || !canvas.savePng(path.string())) {
        fail("cannot write picture \"" + name + "\"");
        return;
    }
    record(name);
}

void Pack::text(const std::string& name, const std::string& contents) {
    bytes(name, contents);
}

void Pack::bytes(const std::string& name, const std::string& contents) {
    const std::filesystem::path path = pathOf(name);
    std::error_code ec;
    // The error code is not read here: if the folder is missing, the open below fails and the
    // check after the write reports it.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) {
        fail("cannot write \"" + path.string() + "\"");
        return;
    }
    record(name);
}

void Pack::copy(const std::string& name, const std::filesystem::path& from) {
    const std::filesystem::path path = pathOf(name);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // A successful copy clears ec, so an error left by create_directories cannot be mistaken for a
    // copy failure.
    std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        fail("cannot copy \"" + from.string() + "\" to \"" + path.string() + "\": " + ec.message());
        return;
    }
    record(name);
}

void Pack::record(const std::string& name) {
    // The set keeps a name that is written twice to one manifest line.
    names_.insert(name);
}

void Pack::fail(const std::string& message) {
    std::fprintf(stderr, "make-asset-pack: %s\n", message.c_str());
    ++failures_;
}

// The manifest does not list itself. Failing to write it also raises the failure count, so read
// ok() after this call.
void Pack::writeManifest() {
    std::string list;
    for (const std::string& name : names_) {
        list += name;
        list += '\n';
    }
    const std::filesystem::path path = pathOf("manifest.txt");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << list;
    if (!out) {
        fail("cannot write \"" + path.string() + "\"");
    }
}

void drawButton(Pack& pack, Canvas& c, float x, float y, float w, float h, Rgba body,
                const std::string& label, Rgba labelColour) {
    // The shorter side sets the corners: a 240 x 76 button gets 22.8 for the edge, 20.8 for the
    // body and 18.8 for the highlight, so the curves stay nested.
    const float r = std::min(w, h) * 0.3f;
    c.fillRoundedRect(x, y, w, h, r, shade(body, 0.45f));
    c.fillRoundedRect(x + 3, y + 3, w - 6, h - 6, r - 2, body);
    c.fillRoundedRect(x + 6, y + 5, w - 12, (h - 10) * 0.45f, r - 4,
                      withAlpha(shade(body, 1.4f), 150));
    if (!label.empty()) {
        TTF_Font* font = pack.fonts().fitting(Face::Bold, label, static_cast<int>(h * 0.5f),
                                              static_cast<int>(w - 16), static_cast<int>(h - 10));
        c.text(font, label, x + w / 2, y + h / 2, labelColour, shade(body, 0.3f), 2);
    }
}

Canvas makeButton(Pack& pack, int w, int h, Rgba body, const std::string& label, Rgba labelColour) {
    Canvas c(w, h);
    drawButton(pack, c, 0, 0, static_cast<float>(w), static_cast<float>(h), body, label,
               labelColour);
    return c;
}

void drawRoleLabel(Pack& pack, Canvas& c, const std::string& role, float cx, float cy,
                   Rgba colour) {
    c.text(pack.fonts().get(Face::Regular, 14), role, cx, cy, colour, {0, 0, 0, 90}, 1);
}

}  // namespace asset_pack

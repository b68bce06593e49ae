// Pictures of the pause, game-over, out-of-hints and level-complete panels.
#include <string>

#include "tools/asset_pack/pack.h"

namespace asset_pack {

namespace {

Canvas panelBackground(Pack& pack, int w, int h, Rgba body, const std::string& role) {
    Canvas c(w, h);
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    c.fillRoundedRect(0, 0, fw, fh, 28, shade(body, 0.4f));
    c.fillRoundedRect(6, 6, fw - 12, fh - 12, 23, body);
    c.fillRoundedRect(14, 14, fw - 28, fh - 28, 18, withAlpha(shade(body, 1.25f), 120));
    drawRoleLabel(pack, c, role, fw / 2, 24);
    return c;
}

Canvas titlePlate(Pack& pack, int w, int h, Rgba body, const std::string& word) {
    Canvas c(w, h);
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    c.fillRoundedRect(0, 0, fw, fh, fh / 2, shade(body, 0.45f));
    c.fillRoundedRect(4, 4, fw - 8, fh - 8, fh / 2 - 4, body);
    TTF_Font* font = pack.fonts().fitting(Face::Bold, word, static_cast<int>(fh * 0.55f),
                                          static_cast<int>(fw - 40), static_cast<int>(fh - 12));
    c.text(font, word, fw / 2, fh / 2, {255, 240, 120, 255}, shade(body, 0.3f), 3);
    return c;
}

// Five-pointed star filling w x h; hollow leaves only a band of the given width.
Canvas star(int w, int h, Rgba colour, Rgba edge, float band) {
    Canvas c(w, h);
    const float cx = w / 2.0f;
    const float cy = h / 2.0f + 3.0f;
    const float outer = h / 2.0f + 1.0f;
    const auto shape = starPolygon(cx, cy, outer, outer * 0.45f, 5, -90.0f);
    const auto inside = starPolygon(cx, cy, outer - 5.0f, outer * 0.45f - 3.0f, 5, -90.0f);
    c.fillPolygon(shape, edge);
    if (band > 0.0f) {
        const auto hole = starPolygon(cx, cy, outer - band, outer * 0.45f - band * 0.6f, 5, -90.0f);
        c.fillShape(0, 0, static_cast<float>(w), static_cast<float>(h), colour,
                    [&](float x, float y) {
                        return insidePolygon(inside, x, y) && !insidePolygon(hole, x, y);
                    });
    } else {
        c.fillPolygon(inside, colour);
        c.fillEllipse(cx - 8, cy - 10, 9, 5, {255, 255, 255, 140});
    }
    return c;
}

}  // namespace

void makePanelPictures(Pack& pack) {
    // Pause panel: centred background; title and buttons stacked at y 552, 450, 358, 263.
    pack.picture("pauseBg.png", panelBackground(pack, 520, 460, {40, 60, 120, 230}, "pause panel"));
    pack.picture("Paused.png", titlePlate(pack, 300, 84, {30, 90, 170, 255}, "PAUSED"));
    pack.picture("Resume.png", makeButton(pack, 240, 76, {50, 160, 70, 255}, "RESUME"));
    pack.picture("Restart.png", makeButton(pack, 240, 76, {220, 130, 30, 255}, "RESTART"));
    pack.picture("Home.png", makeButton(pack, 240, 76, {40, 120, 200, 255}, "HOME"));

    pack.picture("goBg.png",
                 panelBackground(pack, 520, 460, {120, 30, 35, 235}, "game over panel"));
    pack.picture("Gameover.png", titlePlate(pack, 340, 84, {170, 30, 40, 255}, "GAME OVER"));

    // Out of hints: its Home button stands at (390, 350), left of the centre, and is parked at
    // x 1200 while hidden, so it must stay narrower than 352 to be wholly off screen there.
    Canvas out = panelBackground(pack, 560, 360, {90, 50, 120, 235}, "out of hints panel");
    out.text(pack.fonts().get(Face::Bold, 40), "NO HINTS LEFT", 280, 62, {255, 230, 120, 255},
             {40, 20, 50, 255}, 3);
    out.fillEllipse(420, 200, 46, 46, {240, 190, 40, 255});
    out.fillEllipse(420, 200, 18, 18, {255, 255, 255, 255});
    out.text(pack.fonts().get(Face::Bold, 22), "0", 420, 200, {0, 0, 0, 255});
    out.line({380, 160}, {460, 240}, 7, {220, 40, 40, 255});
    pack.picture("outBg.png", out);
    pack.picture("outHome.png", makeButton(pack, 200, 76, {30, 150, 150, 255}, "HOME"));

    // Level complete: title 552, score title 462, stars 298, buttons about 190.
    pack.picture("levelclearBG.png",
                 panelBackground(pack, 680, 520, {120, 80, 30, 235}, "level complete panel"));
    pack.picture("levelclearLevel-Clear.png",
                 titlePlate(pack, 380, 84, {200, 120, 20, 255}, "LEVEL CLEAR"));
    pack.picture("levelclearScore.png", titlePlate(pack, 220, 60, {90, 60, 30, 255}, "SCORE"));
    // The star lies exactly on its outline: same size, same points.
    pack.picture("levelclearStar-Outline.png",
                 star(90, 86, {110, 90, 70, 255}, {60, 45, 30, 255}, 12.0f));
    pack.picture("levelclearStar.png", star(90, 86, {255, 210, 40, 255}, {150, 90, 10, 255}, 0.0f));
    pack.picture("levelclearHome.png", makeButton(pack, 140, 64, {40, 120, 200, 255}, "HOME"));
    pack.picture("levelclearRestart.png",
                 makeButton(pack, 140, 64, {220, 130, 30, 255}, "RESTART"));
    pack.picture("levelclearNext.png", makeButton(pack, 140, 64, {50, 160, 70, 255}, "NEXT"));
}

}  // namespace asset_pack

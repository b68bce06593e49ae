// Bar progress indicator: the shown part of its picture.
#include "engine/core/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

ProgressBar* ProgressBar::create(Sprite* picture) {
    auto bar = std::make_shared<ProgressBar>();
    if (picture == nullptr) {
        logWarning("ProgressBar::create: no picture given; the bar draws nothing");
    } else {
        bar->sprite_ = std::static_pointer_cast<Sprite>(picture->weak_from_this().lock());
        bar->setContentSize(picture->contentSize());
    }
    return autorelease(std::move(bar));
}

void ProgressBar::setPercentage(float p) {
    // clamp lets NaN through; an unknown amount shows an empty bar.
    percentage_ = std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 100.0f);
}

RectF ProgressBar::shownFraction() const {
    const float done = percentage_ / 100.0f;
    const float fx = (1.0f - rate_.x) + rate_.x * done;
    const float fy = (1.0f - rate_.y) + rate_.y * done;
    return {midpoint_.x * (1.0f - fx), midpoint_.y * (1.0f - fy), fx, fy};
}

}  // namespace engine

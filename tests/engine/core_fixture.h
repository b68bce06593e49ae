// Shared set-up for the scene-graph, action, scheduler and screen-manager tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "tests/support/case_names.h"

namespace coretest {

using test_support::caseName;
using test_support::PrintedName;

class CapturingLog : public engine::LogSink {
  public:
    void write(engine::LogPriority, std::string_view, std::string_view text) override {
        lines.emplace_back(text);
    }
    std::vector<std::string> lines;
};

// A plain node with a content size, standing in for a picture.
class Box : public engine::Node {
  public:
    static Box* create(engine::SizeF size) {
        auto box = std::make_shared<Box>();
        box->setContentSize(size);
        return autorelease(std::move(box));
    }
};

// Every case starts from an empty screen manager with a 1024 x 768 view and a captured log.
class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Runtime::instance().reset();
        engine::ScreenManager::instance().setView(
            std::make_unique<engine::FixedSizeView>(engine::SizeF{1024.0f, 768.0f}, "test"));
        engine::setLogSink(&log);
        baseline = engine::Node::liveCount();
    }
    void TearDown() override { engine::Runtime::instance().reset(); }

    static void frames(int count, double dt = 1.0 / 60.0) {
        for (int i = 0; i < count; ++i) {
            engine::ScreenManager::instance().stepFrame(dt);
        }
    }
    static engine::Scene* runScene() {
        engine::Scene* scene = engine::Scene::create();
        engine::ScreenManager::instance().runFirstScene(scene);
        return scene;
    }

    CapturingLog log;
    std::size_t baseline = 0;
};

}  // namespace coretest

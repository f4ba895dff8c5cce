// Test fixture for the toolkit: a fresh headless platform layer with a key script, and the toolkit
// started for one of the programs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/ui/ui.h"
#include "platform/testing.h"

namespace zant::ui {

class UiTest : public ::testing::Test {
  protected:
    void start(std::string keys, Program program = Program::Runtime,
               plat::testing::Video video = plat::testing::Video::Colour, bool lcd = false) {
        plat::testing::HarnessOptions options;
        options.keys = std::move(keys);
        options.video = video;
        harness_.reset();
        harness_ = std::make_unique<plat::testing::Harness>(options);
        init(program, lcd);
        state().beep_on = false;
    }
    void TearDown() override {
        reset();
        harness_.reset();
    }
    plat::testing::Harness& h() { return *harness_; }
    // Attributes of a run of cells as hex pairs ("70 70 13").
    std::string attrs(int x, int y, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02X", h().attr(x + i, y));
            if (i) out += ' ';
            out += buf;
        }
        return out;
    }

  private:
    std::unique_ptr<plat::testing::Harness> harness_;
};

}  // namespace zant::ui

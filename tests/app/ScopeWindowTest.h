#pragma once
// MainWindowTest with the oscilloscope window attached, so the page
// "Oszilloskop" exists; a run under way is stopped and its block taken
// before the windows go.
#include "MainWindowTest.h"

#include "scope/Oszidia.h"
#include "scope/ScopePage.h"

#include <memory>

class ScopeWindowTest : public MainWindowTest {
protected:
    void AttachMore() override
    {
        display = std::make_unique<TOszidia>();
        form->AttachOscilloscope(*display);
        ASSERT_NE(form->Oscilloscope, nullptr);
    }

    void TearDown() override
    {
        if (form && form->Oscilloscope != nullptr) {
            form->Oscilloscope->StopOrun();
            RunEvents(5);
        }
        form.reset();
        display.reset();
        MainWindowTest::TearDown();
    }

    std::unique_ptr<TOszidia> display;
};

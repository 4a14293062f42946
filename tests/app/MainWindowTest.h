#pragma once
// The main window with the diagram window and the pages built on it, shown,
// on the loopback card with its instant clock: the whole program without
// its generator window. A suite attaches what else it needs before the
// window shows.
#include "InstantLoopback.h"
#include "ProgramSession.h"

#include "app/MainForm.h"
#include "diagram/Diagramm.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Valid());
        form = std::make_unique<TMainForm>();
        ASSERT_TRUE(form->FormCreate());
        diagram = std::make_unique<TDiagramm>();
        form->AttachDiagram(*diagram);
        AttachMore();
        if (HasFatalFailure())
            return;
        form->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        form.reset();
        diagram.reset();
    }

    // What a suite attaches to the main window before it shows.
    virtual void AttachMore() {}

    // The diagram's points up to the first gap (frequency 0).
    int PointCount() const
    {
        int count = 0;
        while (count < static_cast<int>(diagram->Curves.XValues.size()) &&
               diagram->Curves.XValues[static_cast<std::size_t>(count)] != 0.0F)
            ++count;
        return count;
    }

    static void RunEvents(int rounds)
    {
        for (int i = 0; i < rounds; ++i)
            QApplication::processEvents();
    }

    ProgramSession session;
    InstantLoopback loopback;
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<TMainForm> form;
};

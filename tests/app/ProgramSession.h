#pragma once
// What a whole-program test runs in: a private settings directory as the
// program directory, so test programs running in parallel never share a
// settings file, and a message handler that records every box and answers
// OK. Both are put back when the session ends. Header-only: the app and
// analyser tests share it.
#include "platform/Profile.h"
#include "platform/ui/MessageBox.h"
#include "sound/SoundState.h"

#include <QTemporaryDir>
#include <string>
#include <vector>

class ProgramSession final {
public:
    ProgramSession()
        : previousDir(SetProgramDir(directory.path().toStdString() + "/")),
          previousHandler(SetMessageHandler([this](const MessageRequest& request) {
              messages.push_back(request);
              return MessageResult::Ok;
          }))
    {
    }
    ~ProgramSession()
    {
        FinishDeferredWrites(); // what a close kept back
        SetMessageHandler(previousHandler);
        SetProgramDir(previousDir);
    }
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    bool Valid() const { return directory.isValid(); }

    // The texts of the boxes shown so far, one a line: for failure output.
    std::string MessageTexts() const
    {
        std::string texts;
        for (const MessageRequest& message : messages)
            texts += message.text.toStdString() + "\n";
        return texts;
    }

    std::vector<MessageRequest> messages;

private:
    QTemporaryDir directory;
    std::string previousDir;
    MessageHandler previousHandler;
};

// The engine reports a failed load as a chain of lines on standard output ("Motion Error: file
// "x.mm" not found.", then "Motion Error: failed loading scene "x.mm"."). A tool says what went
// wrong in one line of its own on standard error instead, naming the user's file and the first
// of those lines as the reason: while an EngineMessages lives, the engine's messages are kept
// rather than printed.
#pragma once

#include <string>

#include "game/utils/system/message.h"

class EngineMessages
{
public:
    EngineMessages();
    // Prints what is still kept, as the engine would have.
    ~EngineMessages();
    EngineMessages(const EngineMessages&) = delete;
    EngineMessages& operator=(const EngineMessages&) = delete;

    // The first kept error as the reason a load of file failed, in a few words without the
    // engine's prefix and without the file's name: "no such file", "it has an invalid Motion
    // Model signature", "mesh "Box" has a vertex index out of range". The kept lines are dropped.
    std::string TakeReason(const std::string& file);

    // From here on a reason is looked for in the messages that follow first: a load's own error
    // rather than one of the device made before it.
    void Mark() { m_Mark = m_Text.size(); }

    // Prints the kept lines (a successful load's warnings) and keeps collecting.
    void Release();
    // Forgets the kept lines.
    void Drop()
    {
        m_Text.clear();
        m_Mark = 0;
    }

private:
    static void Collect(const char* szText);

    static inline EngineMessages* s_pCurrent = nullptr;
    EngineMessages* m_pOuter;
    MessageHandler m_pOuterHandler;
    std::string m_Text;
    size_t m_Mark = 0;
};

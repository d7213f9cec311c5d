// Captures the messages of the framework, the engine and the show (PrintMessage) through the
// message handler, instead of reading standard output.
#pragma once

#include <string>
#include <utility>

#include "game/utils/system/message.h"

// Collects every message while it lives; the messages are not printed. Captures nest: the
// innermost one collects, and the one before it takes over again when it ends.
class MessageCapture
{
public:
    MessageCapture() : m_pOuter(s_pCurrent), m_pOuterHandler(SetMessageHandler(Collect)) { s_pCurrent = this; }
    ~MessageCapture()
    {
        SetMessageHandler(m_pOuterHandler);
        s_pCurrent = m_pOuter;
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::string& Text() const { return m_Text; }
    // What was collected so far; collecting starts again from nothing.
    std::string Take() { return std::exchange(m_Text, std::string()); }

private:
    static void Collect(const char* szText) { s_pCurrent->m_Text += szText; }

    static inline MessageCapture* s_pCurrent = nullptr;
    MessageCapture* m_pOuter;
    MessageHandler m_pOuterHandler;
    std::string m_Text;
};

// Runs fn and returns the messages it printed.
template <typename Fn>
std::string MessagesOf(Fn&& fn)
{
    MessageCapture capture;
    fn();
    return capture.Take();
}

// A T built while its messages (an application's greeting line) are dropped.
template <typename T, typename... Args>
T MadeQuietly(Args&&... args)
{
    MessageCapture quiet;
    return T(std::forward<Args>(args)...);
}

// Drops every message from here on (fuzz targets run thousands of inputs a second).
inline void SilenceMessages()
{
    SetMessageHandler([](const char*) {});
}

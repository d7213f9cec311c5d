/*
 * Formats printf-style messages and passes the text to a replaceable handler, which by default
 * writes it to standard output.
 */
#include "game/utils/system/message.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace
{

void DefaultMessageHandler(const char* szText)
{
    std::fputs(szText, stdout);
}

MessageHandler s_pMessageHandler = DefaultMessageHandler;

} // namespace

MessageHandler SetMessageHandler(MessageHandler pHandler)
{
    MessageHandler pOld = s_pMessageHandler;
    // Null falls back to the default, so the handler called by PrintMessage is never null.
    s_pMessageHandler = pHandler ? pHandler : DefaultMessageHandler;
    return pOld;
}

void PrintMessage(const char* szFormat, ...)
{
    // Most messages fit the stack buffer; longer ones (long file names) are formatted again
    // into one of their size.
    char szBuffer[512];
    va_list args;
    va_start(args, szFormat);
    va_list argsCopy;
    // The first vsnprintf consumes args, so a copy is kept for a second, full-size pass.
    va_copy(argsCopy, args);
    const int iLength = std::vsnprintf(szBuffer, sizeof(szBuffer), szFormat, args);
    va_end(args);
    // A formatting error drops the message.
    if (iLength < 0)
    {
        va_end(argsCopy);
        return;
    }
    if (static_cast<size_t>(iLength) < sizeof(szBuffer))
    {
        va_end(argsCopy);
        s_pMessageHandler(szBuffer);
        return;
    }
    std::string text(static_cast<size_t>(iLength), '\0');
    // The string keeps its terminator after iLength characters, so size() + 1 bytes are writable:
    // a 600-character message fits exactly.
    std::vsnprintf(text.data(), text.size() + 1, szFormat, argsCopy);
    va_end(argsCopy);
    s_pMessageHandler(text.c_str());
}

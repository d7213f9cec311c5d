// Messages for the user: every error, warning and progress line of the framework, the engine and
// the show goes through PrintMessage, which formats it and hands the text to the message handler.
// The default handler writes it unchanged to standard output.
#pragma once

// Receives every message as formatted text (one line or more, each ending in '\n' as written).
typedef void (*MessageHandler)(const char* szText);

// Installs pHandler (null restores the default) and returns the handler it replaces. Tests use
// it to capture messages instead of standard output.
MessageHandler SetMessageHandler(MessageHandler pHandler);

// printf-style formatting; the text goes to the current handler.
void PrintMessage(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));

/*
 * Keeps the engine's messages while an EngineMessages lives by putting its own static handler in
 * place of the current one. Instances nest: each remembers the instance it replaced in s_pCurrent
 * and the handler it replaced, so the innermost one collects and hands what is left outward when
 * it goes. Collect writes through s_pCurrent, so instances have to end in the reverse order of
 * their making.
 */
#include "tools/common/enginemessages.h"

#include <algorithm>
#include <utility>

namespace
{

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// m_pOuter takes s_pCurrent before the body makes this one current.
EngineMessages::EngineMessages() : m_pOuter(s_pCurrent), m_pOuterHandler(SetMessageHandler(Collect))
{
    s_pCurrent = this;
}

EngineMessages::~EngineMessages()
{
    // s_pCurrent goes back to the outer instance before the text is handed on, because the outer
    // handler may be Collect itself, which writes to whichever instance is current.
    SetMessageHandler(m_pOuterHandler);
    s_pCurrent = m_pOuter;
    if (!m_Text.empty())
        m_pOuterHandler(m_Text.c_str());
}

void EngineMessages::Collect(const char* szText)
{
    s_pCurrent->m_Text += szText;
}

void EngineMessages::Release()
{
    const std::string text = std::exchange(m_Text, std::string());
    m_Mark = 0;
    if (!text.empty())
        m_pOuterHandler(text.c_str());
}

std::string EngineMessages::TakeReason(const std::string& file)
{
    // The first error, not the lines before it (the application's greeting).
    const std::string text = std::exchange(m_Text, std::string());
    const std::string prefix = "Motion Error: ";
    // The search starts at the mark, clamped to the text's size, and the mark is reset in the same
    // step. With no error after the mark, the first one anywhere is used; with none at all, start
    // stays 0 and the first line is the reason.
    size_t error = text.find(prefix, std::min(std::exchange(m_Mark, 0), text.size()));
    if (error == std::string::npos)
        error = text.find(prefix);
    const size_t start = error == std::string::npos ? 0 : error;
    // Without a newline, find gives npos, and npos minus start still runs past the end, so substr
    // takes the rest.
    std::string reason = text.substr(start, text.find('\n', start) - start);
    if (StartsWith(reason, prefix))
        reason.erase(0, prefix.size());
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\r'))
        reason.pop_back();
    // The user knows which file: "file "F" not found", "invalid scene format found in "F"".
    const std::string quoted = "\"" + file + "\"";
    // "file " is 5 characters and the space after the quotes 1: for x.mm, "file "x.mm" not found"
    // loses 12 and leaves "not found". " in " is the 4 before the name at the end.
    if (StartsWith(reason, "file " + quoted + " "))
        reason.erase(0, quoted.size() + 6);
    if (EndsWith(reason, " in " + quoted))
        reason.erase(reason.size() - quoted.size() - 4);
    // The loaders go by the name's extension before they read anything.
    if (reason == "not found")
        return "no such file";
    if (reason == "invalid scene format found")
        return "a model's name ends in .mm";
    if (reason == "invalid animation format found")
        return "an animation's name ends in .ma";
    if (StartsWith(reason, "has "))
        return "it " + reason;
    return reason.empty() ? "the engine gave no reason" : reason;
}

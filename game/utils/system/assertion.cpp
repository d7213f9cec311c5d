/*
 * Sends every failed check to one replaceable handler, a function pointer that starts at the
 * default writer to standard error. AssertFatal reports through it and then aborts.
 */
#include "game/utils/system/assertion.h"

#include <cstdio>
#include <cstdlib>

namespace
{

void DefaultAssertHandler(const char* szExpr, const char* szFile, int iLine)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", szExpr, szFile, iLine);
    std::fflush(stderr);
}

AssertHandler s_pAssertHandler = DefaultAssertHandler;

} // namespace

AssertHandler SetAssertHandler(AssertHandler pHandler)
{
    AssertHandler pOld = s_pAssertHandler;
    // The pointer is never null, so AssertReport can always call it.
    s_pAssertHandler = pHandler ? pHandler : DefaultAssertHandler;
    return pOld;
}

void AssertReport(const char* szExpr, const char* szFile, int iLine)
{
    s_pAssertHandler(szExpr, szFile, iLine);
}

void AssertFatal(const char* szExpr, const char* szFile, int iLine)
{
    AssertReport(szExpr, szFile, iLine);
    std::abort();
}

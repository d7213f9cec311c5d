// Invariant checks. A failed check reports the expression text, the source file and the line.
//
// ASSERT(expr)       for invariants whose failure leaves nothing sane to do: going on would read
//                    or write out of bounds or through null. Reports, then aborts the process.
// ASSERT_SOFT(expr)  for failures the program survives (a creation call that failed, a missing
//                    module, a bad argument the callee can refuse). Reports and goes on; the
//                    macro yields the value of the expression so the caller can skip what was
//                    not made:   if (!ASSERT_SOFT(hret == D3D_OK)) return;
//
// Both are always compiled in: the checks are cheap, and a release build is the one that runs.
#pragma once

// Receives every failed check. The default handler writes one line to standard error (the
// debugger output):  "Assertion failed: <expr>, file <file>, line <line>".
typedef void (*AssertHandler)(const char* szExpr, const char* szFile, int iLine);

// Installs pHandler (null restores the default) and returns the handler it replaces. Tests use
// it to capture reports; a fatal check still aborts after the handler returns.
AssertHandler SetAssertHandler(AssertHandler pHandler);

// Reports a failed check through the current handler.
void AssertReport(const char* szExpr, const char* szFile, int iLine);

// Reports a failed check and aborts.
[[noreturn]] void AssertFatal(const char* szExpr, const char* szFile, int iLine);

#define ASSERT(expr) (__builtin_expect(!!(expr), 1) ? (void)0 : AssertFatal(#expr, __FILE__, __LINE__))
#define ASSERT_SOFT(expr) (__builtin_expect(!!(expr), 1) ? true : (AssertReport(#expr, __FILE__, __LINE__), false))

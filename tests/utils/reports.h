// Captures assertion reports for the duration of a test.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/utils/system/assertion.h"

class AssertCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Reports().clear();
        m_pOld = SetAssertHandler(Record);
    }

    void TearDown() override { SetAssertHandler(m_pOld); }

    // Each report as "<expr>|<line>"; the file is checked separately where it matters.
    static std::vector<std::string>& Reports()
    {
        static std::vector<std::string> reports;
        return reports;
    }

    static std::string& LastFile()
    {
        static std::string file;
        return file;
    }

private:
    static void Record(const char* szExpr, const char* szFile, int iLine)
    {
        Reports().push_back(std::string(szExpr) + "|" + std::to_string(iLine));
        LastFile() = szFile;
    }

    AssertHandler m_pOld = nullptr;
};

// The expression texts of the captured reports, without their lines.
inline std::vector<std::string> ReportedExpressions(const std::vector<std::string>& reports)
{
    std::vector<std::string> exprs;
    for (const std::string& report : reports)
        exprs.push_back(report.substr(0, report.rfind('|')));
    return exprs;
}

// What the converter's tests share: a scratch folder per test, a conversion that keeps its
// error, the tool run as a process, and the size of a converted scene.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/motionconv/importer.h"

struct RunResult
{
    int iExit = -1;
    std::string out, err;
};

class ConvTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Dir() const { return m_Dir; }

    // Import and write, as the tool does; false with LastError() set.
    bool Convert(const std::string& input, const std::string& model, const std::string& anim,
                 Conv::ImportResult& result, const Conv::ImportOptions& options = {});
    const std::string& LastError() const { return m_Error; }

    // Runs the motionconv executable with the arguments, capturing both streams.
    RunResult RunTool(const std::vector<std::string>& args) const;

private:
    std::filesystem::path m_Dir;
    std::string m_Error;
};

// The diagonal of the meshes' bounds in object space, times the largest root translation: the
// scene's size for relative comparisons (at least 1).
float SceneExtent(const Conv::ModelData& model);

/*
 * Gives each test its own scratch folder, named after its suite and test, which is emptied in
 * SetUp and removed in TearDown. Convert runs the importer and scene writer inside the test
 * process and keeps their error text for LastError. RunTool runs the built tool in a shell and
 * captures its exit code and both output streams. SceneExtent measures a model's size from its
 * meshes' local transforms.
 */
#include "tests/motionconv/convtest.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "tools/motionconv/output.h"

namespace fs = std::filesystem;

void ConvTest::SetUp()
{
    const testing::TestInfo* pInfo = testing::UnitTest::GetInstance()->current_test_info();
    m_Dir = fs::temp_directory_path() / (std::string("motionconv_") + pInfo->test_suite_name() + "_" + pInfo->name());
    // Clears leftovers from an earlier run that stopped before TearDown, so every test starts with
    // an empty folder.
    fs::remove_all(m_Dir);
    fs::create_directories(m_Dir);
}

void ConvTest::TearDown()
{
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(m_Dir, error);
}

bool ConvTest::Convert(const std::string& input, const std::string& model, const std::string& anim,
                       Conv::ImportResult& result, const Conv::ImportOptions& options)
{
    m_Error.clear();
    if (!Conv::ImportFile(input, options, result, m_Error))
        return false;
    // An animation path goes to the writer only when the import found animation; otherwise it gets
    // an empty name and a null animation.
    const Conv::OutputFiles files{model, result.bAnimated ? anim : ""};
    return Conv::WriteScene(result.model, result.bAnimated ? &result.animation : nullptr, files, m_Error);
}

namespace
{

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Quote(const std::string& arg)
{
    std::string quoted = "'";
    // Each single quote becomes '\'' to close, escape and reopen the quoting, so it's becomes
    // 'it'\''s'.
    for (char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

RunResult ConvTest::RunTool(const std::vector<std::string>& args) const
{
    std::string command = Quote(MOTIONCONV);
    for (const std::string& arg : args)
        command += " " + Quote(arg);
    // The captured streams are written beside the scratch folder, not inside it, so they do not
    // show among the test's files.
    const fs::path out = m_Dir.parent_path() / (m_Dir.filename().string() + ".out");
    const fs::path err = m_Dir.parent_path() / (m_Dir.filename().string() + ".err");
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    const int iStatus = std::system(command.c_str());
    RunResult result;
    // A tool killed by a signal reports -1 rather than an exit code.
    result.iExit = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    result.out = Slurp(out);
    result.err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    return result;
}

float SceneExtent(const Conv::ModelData& model)
{
    Vector3 vMin(1e30f), vMax(-1e30f);
    for (const Conv::MeshData& mesh : model.meshes)
        for (const Vertex& v : mesh.vertices)
        {
            const Vector3 p = TransformPoint(mesh.local, Vector3(v.x, v.y, v.z));
            vMin = Vector3(std::min(vMin.x, p.x), std::min(vMin.y, p.y), std::min(vMin.z, p.z));
            vMax = Vector3(std::max(vMax.x, p.x), std::max(vMax.y, p.y), std::max(vMax.z, p.z));
        }
    // Returns the diagonal of the bounding box, but never less than 1. With no vertices, vMin
    // stays above vMax and the result is 1. A 2-unit cube gives sqrt(12), about 3.46.
    return vMax.x >= vMin.x ? std::max(Length(vMax - vMin), 1.0f) : 1.0f;
}

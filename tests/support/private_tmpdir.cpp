// Linked into every test program. CTest runs each test case as its own process, several at a
// time, and many cases write scratch files under fixed names in testing::TempDir(); with one
// shared /tmp/ they would overwrite each other's files. Each test process therefore gets a
// folder of its own, named in TEST_TMPDIR (read by testing::TempDir()) and TMPDIR (read by
// std::filesystem::temp_directory_path()), and removed when the process ends. The shader
// compiler's cache of new programs goes there too (OSTIN_PROGRAM_CACHE).
//
// A process started with TEST_TMPDIR already set (a death-test child re-running the program, a
// test program started by another test, or a run the user pointed somewhere) keeps it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace
{

class PrivateTmpDir
{
public:
    PrivateTmpDir()
    {
        const char* szGiven = std::getenv("TEST_TMPDIR");
        if (szGiven != nullptr && szGiven[0] != '\0')
            return;
        std::error_code error;
        std::string strTemplate = (std::filesystem::temp_directory_path(error) / "ostin-test-XXXXXX").string();
        if (error || mkdtemp(strTemplate.data()) == nullptr)
        {
            std::fprintf(stderr, "test: cannot make a private scratch folder; sharing /tmp/\n");
            return;
        }
        m_Path = strTemplate;
        setenv("TEST_TMPDIR", (m_Path + "/").c_str(), 1);
        setenv("TMPDIR", m_Path.c_str(), 1);
        // Programs compiled by the test stay with it, not in the user's cache.
        setenv("OSTIN_PROGRAM_CACHE", (m_Path + "/programs").c_str(), 0);
    }

    ~PrivateTmpDir()
    {
        if (m_Path.empty())
            return;
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
    }

private:
    std::string m_Path;
};

const PrivateTmpDir g_PrivateTmpDir;

} // namespace

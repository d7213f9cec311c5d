// Compiled programs kept on disk: a kept program is used without compiling, by any file of the
// same text; an entry that is damaged, of another program, or whose included files changed is
// compiled again; each included file is asked for once a compile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "d3dx9shader.h"
#include "platform/d3dx9/programcache.h"

namespace {

namespace fs = std::filesystem;

// The cache keys on this text; the first test appends a comment to it to get a second, different
// entry.
const char* const kProgram = "float4 main(float4 c : COLOR0) : COLOR0 { return c * 0.25; }\n";

// A missing file reads as an empty string, since nothing can be inserted from an unopened file
// buffer.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  // Parent folders are made first, so nested names such as elsewhere/second.psh and cache folders
  // that do not exist yet can be written.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Serves the same text for any included file name and counts each Open. ppData points into m_text,
// so the text may be replaced only between compiles.
class CountingInclude final : public ID3DXInclude {
 public:
  explicit CountingInclude(std::string text) : m_text(std::move(text)) {}
  HRESULT Open(D3DXINCLUDE_TYPE, LPCSTR, LPCVOID, LPCVOID* ppData, UINT* pBytes) override {
    *ppData = m_text.data();
    *pBytes = static_cast<UINT>(m_text.size());
    ++m_opened;
    return S_OK;
  }
  HRESULT Close(LPCVOID) override { return S_OK; }
  std::string m_text;
  int m_opened = 0;
};

class ProgramCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder under gtest's temporary directory. The cache variable is saved
    // first because UseCache overwrites it for the whole process.
    m_dir = fs::path(::testing::TempDir()) /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(m_dir);
    const char* given = std::getenv("OSTIN_PROGRAM_CACHE");
    // The optional keeps "unset" apart from "set to empty", so TearDown can restore exactly the
    // earlier state.
    m_saved = given != nullptr ? std::optional<std::string>(given) : std::nullopt;
    UseCache(m_dir / "user");
  }
  void TearDown() override {
    if (m_saved)
      setenv("OSTIN_PROGRAM_CACHE", m_saved->c_str(), 1);
    else
      unsetenv("OSTIN_PROGRAM_CACHE");
    fs::remove_all(m_dir);
  }

  void UseCache(const fs::path& folder) { setenv("OSTIN_PROGRAM_CACHE", folder.c_str(), 1); }

  std::string Write(const std::string& name, const std::string& text) {
    WriteAll(m_dir / name, text);
    return (m_dir / name).string();
  }

  // The program form, or "" when it does not compile.
  static std::string Compile(const std::string& path, ID3DXInclude* include = nullptr) {
    LPD3DXBUFFER code = nullptr;
    if (FAILED(D3DXCompileShaderFromFileA(path.c_str(), nullptr, include, "main", "ps_2_0", 0,
                                          &code, nullptr, nullptr)))
      return "";
    // The program form is binary, so its length comes from the buffer size rather than from a
    // terminating zero.
    std::string form(static_cast<const char*>(code->GetBufferPointer()), code->GetBufferSize());
    code->Release();
    return form;
  }

  // The job D3DXCompileShaderFromFileA makes of a pixel program without defines.
  static d3dx9::ShaderJob Job(const std::string& path) {
    // This must match the job the compile builds, field for field. Otherwise ProgramKey here
    // yields a key the compile never looks up, and Plant writes an entry that is never read.
    return {path, ReadAll(path), "main", "ps", ""};
  }

  static std::vector<fs::path> Entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    // The error_code overload makes a folder that does not exist read as empty instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(folder, error)) entries.push_back(entry.path());
    return entries;
  }

  // Replaces the kept program of path's text with marker, as a sound entry: a compile that
  // returns marker took the program from the cache.
  static void Plant(const fs::path& folder, const std::string& path, const std::string& marker) {
    const d3dx9::ShaderJob job = Job(path);
    const std::string key = d3dx9::ProgramKey(job);
    // No included files are recorded, so the planted entry depends only on the program text.
    d3dx9::IncludeLog includes({}, job.name);
    d3dx9::CompileResult result;
    result.compiled = true;
    result.program.assign(marker.begin(), marker.end());
    // The entry is written under the same key.program name the compile looks up, in whichever
    // folder the test passes.
    WriteAll(folder / (key + ".program"), d3dx9::EncodeEntry(job, key, includes, result));
  }

  fs::path m_dir;
  std::optional<std::string> m_saved;
};

TEST_F(ProgramCacheTest, AKeptProgramServesAnyFileOfTheSameText) {
  const std::string first = Write("first.psh", kProgram);
  const std::string compiled = Compile(first);
  ASSERT_FALSE(compiled.empty());
  // Exactly one entry exists after one compile of one text.
  ASSERT_EQ(Entries(m_dir / "user").size(), 1u);

  Plant(m_dir / "user", first, "kept program");
  // A file at another path with the same text gets the planted marker, which shows the lookup keys
  // on the text, not the path.
  EXPECT_EQ(Compile(Write("elsewhere/second.psh", kProgram)), "kept program");
  // Another text is compiled and kept beside it.
  EXPECT_FALSE(Compile(Write("third.psh", std::string(kProgram) + "// changed\n")).empty());
  EXPECT_EQ(Entries(m_dir / "user").size(), 2u);
}

TEST_F(ProgramCacheTest, ProgramsBesideTheSourceAreUsedWithoutAUserCache) {
  const std::string path = Write("shaders/lit.psh", kProgram);
  Plant(m_dir / "shaders" / "programs", path, "shipped program");
  // An empty variable turns the user cache off, yet the programs folder beside the source still
  // serves the kept program.
  setenv("OSTIN_PROGRAM_CACHE", "", 1);
  EXPECT_EQ(Compile(path), "shipped program");
  UseCache(m_dir / "user");
  EXPECT_EQ(Compile(path), "shipped program");
  // A program found beside the source is not copied into the user cache.
  EXPECT_TRUE(Entries(m_dir / "user").empty());
}

struct Damage {
  const char* name;
  // A plain function pointer; each lambda below captures nothing, so it converts to one.
  std::string (*apply)(const std::string& entry, const std::string& other);
};

TEST_F(ProgramCacheTest, DamagedOrForeignEntriesAreCompiledAgain) {
  const Damage damages[] = {
      {"a byte of the program changed",
       [](const std::string& e, const std::string&) {
         std::string d = e;
         // Flipping bit 0x20 of the middle byte damages the entry without changing its length.
         d[d.size() / 2] ^= 0x20;
         return d;
       }},
      {"cut in half",
       [](const std::string& e, const std::string&) { return e.substr(0, e.size() / 2); }},
      {"empty", [](const std::string&, const std::string&) { return std::string(); }},
      {"another program's entry", [](const std::string&, const std::string& o) { return o; }},
      {"not an entry",
       [](const std::string&, const std::string&) { return std::string("99999999999\n"); }},
  };
  const std::string path = Write("lit.psh", kProgram);
  const std::string other = Write("other.psh", "float4 main() : COLOR0 { return 1; }\n");
  const std::string expected = Compile(path);
  ASSERT_FALSE(expected.empty());
  ASSERT_FALSE(Compile(other).empty());
  const fs::path entry = m_dir / "user" / (d3dx9::ProgramKey(Job(path)) + ".program");
  const std::string sound = ReadAll(entry);
  const std::string foreign =
      ReadAll(m_dir / "user" / (d3dx9::ProgramKey(Job(other)) + ".program"));
  // Each damage starts from the saved sound bytes. The compile must both give the original result
  // and write the sound entry back.
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    WriteAll(entry, damage.apply(sound, foreign));
    EXPECT_EQ(Compile(path), expected);
    EXPECT_EQ(ReadAll(entry), sound);
  }
}

TEST_F(ProgramCacheTest, AChangedIncludedFileIsCompiledAgain) {
  Write("common/tint.hlsl", "static const float4 TINT = 0.25;\n");
  const std::string path = Write("tinted.psh",
                                 "#include \"common/tint.hlsl\"\n"
                                 "float4 main(float4 c : COLOR0) : COLOR0 { return c * TINT; }\n");
  // The first compile keeps the program with 0.25. After the included file changes, the kept entry
  // must be rejected and 0.75 compiled in.
  ASSERT_NE(Compile(path).find("0.25"), std::string::npos);
  Write("common/tint.hlsl", "static const float4 TINT = 0.75;\n");
  EXPECT_NE(Compile(path).find("0.75"), std::string::npos);
  fs::remove(m_dir / "common" / "tint.hlsl");
  // With the included file gone, the compile fails rather than falling back to the kept program.
  EXPECT_EQ(Compile(path), "");
}

TEST_F(ProgramCacheTest, EachIncludedFileIsOpenedOnceACompile) {
  const std::string path = Write("tinted.psh",
                                 "#include \"tint.h\"\n"
                                 "float4 main(float4 c : COLOR0) : COLOR0 { return c * TINT; }\n");
  CountingInclude include("static const float4 TINT = 0.5;\n");
  ASSERT_FALSE(Compile(path, &include).empty());
  // The count rises by one per compile: the first compile reads the file, the second checks the
  // kept entry against it, and the third finds the entry stale and compiles from that same
  // opening.
  EXPECT_EQ(include.m_opened, 1);
  ASSERT_FALSE(Compile(path, &include).empty());
  EXPECT_EQ(include.m_opened, 2) << "the kept program is checked against the file once";
  // The kept entry is stale now: the check and the compile after it share one opening.
  include.m_text = "static const float4 TINT = 0.125;\n";
  EXPECT_NE(Compile(path, &include).find("0.125"), std::string::npos);
  EXPECT_EQ(include.m_opened, 3);
}

}  // namespace

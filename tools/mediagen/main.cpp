// mediagen -o OUTPUT_DIR [PATH_PREFIX...]
// Writes the show's generated media into OUTPUT_DIR (the build tree's media/). With prefixes,
// only the files whose path starts with one of them ("music/", "neuron/greets.png").
// Files are made on as many threads as the machine has cores; a file whose bytes are unchanged
// is left untouched so its time stamp does not trigger further work.
#include "tools/common/commandline.h"
#include "tools/common/outputpath.h"
#include "tools/mediagen/catalog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using mediagen::Bytes;
using mediagen::MediaFile;

namespace {

bool sameContent(const fs::path& file, const Bytes& bytes)
{
    std::error_code ec;
    if (fs::file_size(file, ec) != bytes.size() || ec)
        return false;
    std::ifstream in(file, std::ios::binary);
    Bytes old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return old == bytes;
}

void writeFile(const fs::path& file, const Bytes& bytes)
{
    if (sameContent(file, bytes))
        return;
    fs::create_directories(file.parent_path());
    // Write beside and rename, so an interrupted run never leaves a truncated media file.
    fs::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, file);
}

std::vector<MediaFile> selected(const std::vector<std::string>& prefixes)
{
    std::vector<MediaFile> all = mediagen::catalog();
    if (prefixes.empty())
        return all;
    std::vector<MediaFile> out;
    for (MediaFile& f : all) {
        for (const std::string& prefix : prefixes) {
            if (f.path.starts_with(prefix)) {
                out.push_back(std::move(f));
                break;
            }
        }
    }
    return out;
}

// 0 or more to exit with that status, -1 to go on. Without -o the first word is the folder,
// the older form of the command.
int parseArguments(int argc, char** argv, fs::path& outDir, std::vector<std::string>& prefixes)
{
    CLI::App app("Writes the show's generated media (music, sounds, pictures, models, animations, textures) into "
                 "a folder, the same bytes on every run.",
        "mediagen");
    std::string out;
    app.add_option("-o,--output", out, "the media folder to write")->type_name("DIR");
    app.add_option("prefix", prefixes, "only the files whose path starts with one of these (\"music/\")")
        ->type_name("PATH_PREFIX");
    const int status = CommandLine::Parse(app, argc, argv);
    if (status >= 0)
        return status;
    if (out.empty() && !prefixes.empty()) {
        std::fprintf(stderr, "mediagen: note: the folder as the first bare argument is the older form; use -o %s\n",
            prefixes.front().c_str());
        out = prefixes.front();
        prefixes.erase(prefixes.begin());
    }
    if (out.empty()) {
        std::fprintf(stderr, "mediagen: -o DIR is required\nRun with --help for the options.\n");
        return CommandLine::BAD_COMMAND_LINE;
    }
    outDir = out;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    fs::path outDir;
    std::vector<std::string> prefixes;
    const int status = parseArguments(argc, argv, outDir, prefixes);
    if (status >= 0)
        return status;
    // One line for a folder that cannot be written, rather than one for each file.
    if (!OutputPath::CheckFolder(outDir.string(), "mediagen"))
        return 1;
    std::vector<MediaFile> files = selected(prefixes);
    std::atomic<size_t> nextIndex{0};
    std::atomic<bool> failed{false};
    std::mutex printLock;

    auto worker = [&] {
        for (size_t i = nextIndex++; i < files.size(); i = nextIndex++) {
            const MediaFile& f = files[i];
            auto start = std::chrono::steady_clock::now();
            try {
                Bytes bytes = f.make();
                writeFile(outDir / f.path, bytes);
                double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::lock_guard lock(printLock);
                std::printf("mediagen: %-30s %9zu bytes %6.2f s\n", f.path.c_str(), bytes.size(), secs);
            } catch (const std::exception& e) {
                std::lock_guard lock(printLock);
                std::fprintf(stderr, "mediagen: %s: %s\n", f.path.c_str(), e.what());
                failed = true;
            }
        }
    };
    unsigned threads = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), files.size()));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    std::fflush(stdout);
    return failed ? 1 : 0;
}

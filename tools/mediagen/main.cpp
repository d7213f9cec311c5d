// mediagen OUTPUT_DIR [PATH_PREFIX...]
// Writes the show's generated media into OUTPUT_DIR (the build tree's media/). With prefixes,
// only the files whose path starts with one of them ("music/", "neuron/greets.png").
// Files are made on as many threads as the machine has cores; a file whose bytes are unchanged
// is left untouched so its time stamp does not trigger further work.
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

std::vector<MediaFile> selected(int argc, char** argv)
{
    std::vector<MediaFile> all = mediagen::catalog();
    if (argc <= 2)
        return all;
    std::vector<MediaFile> out;
    for (MediaFile& f : all) {
        for (int i = 2; i < argc; ++i) {
            if (f.path.starts_with(argv[i])) {
                out.push_back(std::move(f));
                break;
            }
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [PATH_PREFIX...]\n", argv[0]);
        return 2;
    }
    const fs::path outDir = argv[1];
    std::vector<MediaFile> files = selected(argc, argv);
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

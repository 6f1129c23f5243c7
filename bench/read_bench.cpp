// Times the workbook reader against inflating the sheet XML with libdeflate and counting '<'.
// bench_read_bench FILE.xlsx [RUNS]: each run is a child process, so peak memory is its own.
#include <libdeflate.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/workbook/workbook.hpp"
#include "core/workbook/xlsx/package.hpp"

namespace {

using namespace korvalen;

// Baseline: the least any reader must do, inflating the first sheet's XML in one call. The file is
// read in one call and the output buffer is not cleared first, so nothing but the inflate is counted.
long baseline(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    std::size_t size = static_cast<std::size_t>(std::ftell(f));
    std::fseek(f, 0, SEEK_SET);
    std::unique_ptr<unsigned char[]> file(new unsigned char[size]);
    std::size_t got = std::fread(file.get(), 1, size, f);
    std::fclose(f);
    if (got != size) return -1;
    auto pkg = open_package(ByteSource::in_memory({file.get(), size}));
    if (!pkg || pkg->sheets.empty()) return -1;
    const ZipEntry* e = pkg->zip.find(pkg->sheets.front().part);
    if (!e) return -1;
    unsigned char lh[30];
    pkg->zip.source().read_at(e->local_header, lh, 30);
    std::size_t data = e->local_header + 30 + (lh[26] | lh[27] << 8) + (lh[28] | lh[29] << 8);
    std::unique_ptr<char[]> out(new char[e->size]);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::size_t n = 0;
    auto rc = libdeflate_deflate_decompress(d, file.get() + data, e->compressed_size, out.get(), e->size, &n);
    libdeflate_free_decompressor(d);
    if (rc != LIBDEFLATE_SUCCESS) return -1;
    return static_cast<long>(std::count(out.get(), out.get() + n, '<'));
}

long reader(const char* path) {
    auto book = Workbook::open(path);
    auto data = book ? book->read_sheet(std::nullopt) : ReadResult<SheetData>(fail(book.error()));
    if (!data) {
        std::fprintf(stderr, "%s\n", describe(data.error()).c_str());
        return -1;
    }
    return static_cast<long>(data->rows.cell_count());
}

struct Run {
    double wall_ms, cpu_ms, peak_mb;
};

Run run_child(long (*fn)(const char*), const char* path) {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) _exit(fn(path) < 0 ? 1 : 0);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fputs("run failed\n", stderr);
        std::exit(1);
    }
    double cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), cpu, ru.ru_maxrss / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench_read_bench FILE.xlsx [RUNS]\n", stderr);
        return 2;
    }
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    Run best_reader{1e18, 1e18, 0}, best_base{1e18, 1e18, 0};
    // Interleaved, so both see the same load on a shared machine.
    for (int i = 0; i < runs; ++i) {
        for (auto [fn, best] : {std::pair{&reader, &best_reader}, std::pair{&baseline, &best_base}}) {
            Run r = run_child(fn, argv[1]);
            best->wall_ms = std::min(best->wall_ms, r.wall_ms);
            best->cpu_ms = std::min(best->cpu_ms, r.cpu_ms);
            best->peak_mb = std::max(best->peak_mb, r.peak_mb);
        }
    }
    std::printf("reader    wall %7.0f ms  cpu %7.0f ms  peak %6.1f MB\n", best_reader.wall_ms, best_reader.cpu_ms,
                best_reader.peak_mb);
    std::printf("baseline  wall %7.0f ms  cpu %7.0f ms  peak %6.1f MB  (libdeflate inflate + count '<')\n",
                best_base.wall_ms, best_base.cpu_ms, best_base.peak_mb);
    std::printf("ratio reader/baseline  wall %.2f  cpu %.2f\n", best_reader.wall_ms / best_base.wall_ms,
                best_reader.cpu_ms / best_base.cpu_ms);
    return 0;
}

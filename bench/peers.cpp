// korvan-peers: the same operations in two general image libraries, natively, each as a
// ratio to memcpy of the same bytes in this process, printed beside Korvan's ratios from
// the CSV that korvan-bench wrote. Usage: korvan-peers KORVAN_CSV OUT_CSV
#include <opencv2/core.hpp>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The clock is monotonic, so a difference of two readings cannot turn negative when the system
// time is set; a single reading means nothing on its own.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The median time of one call, in seconds, over 15 batches of at least 2 ms.
double medianSeconds(const std::function<void()>& call) {
    // The batch doubles until one run of it passes 2 ms: for a 3 us call, 512 calls take about 1.5
    // ms and 1024 about 3.1 ms, so it settles at 1024. The cap of 2^24 ends the search even for a
    // call too short to get there.
    int perBatch = 1;
    for (;;) {
        const double start = now();
        for (int i = 0; i < perBatch; ++i) call();
        if (now() - start > 0.002 || perBatch >= (1 << 24)) break;
        perBatch *= 2;
    }
    std::vector<double> batches;
    for (int b = 0; b < 15; ++b) {
        const double start = now();
        for (int i = 0; i < perBatch; ++i) call();
        batches.push_back((now() - start) / perBatch);
    }
    std::sort(batches.begin(), batches.end());
    // With 15 sorted batches this is index 7, with seven on either side, so a few batches slowed
    // by other work do not move the result.
    return batches[batches.size() / 2];
}

// Korvan's export ratio to memcpy per operation and case, the worse of the two alignments.
std::map<std::string, double> readKorvan(const char* path) {
    std::map<std::string, double> ratios;
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return ratios;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::vector<std::string> fields;
        std::string field;
        for (const char* p = line; *p != '\0' && *p != '\n'; ++p) {
            if (*p == ',') fields.push_back(field), field.clear();
            else field += *p;
        }
        // No comma follows the last field, so it is added here. Empty fields are kept too, which
        // holds the later ones at their indexes.
        fields.push_back(field);
        // The size test must come first, since it is what makes indexes 5 and 8 valid.
        if (fields.size() < 9 || fields[5] != "export") continue;
        const std::string key = fields[0] + " " + fields[1];
        // A new key starts at 0, so the first positive ratio replaces it: rows of 1.20 and 1.35
        // leave 1.35.
        ratios[key] = std::max(ratios[key], std::atof(fields[8].c_str()));
    }
    std::fclose(f);
    return ratios;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvan-peers KORVAN_CSV OUT_CSV\n");
        return 2;
    }
    // This reads the input to its end before the output is opened, because opening with "w"
    // empties that file.
    const std::map<std::string, double> korvan = readKorvan(argv[1]);
    std::FILE* csv = std::fopen(argv[2], "w");
    if (csv == nullptr) {
        std::fprintf(stderr, "korvan-peers: cannot write %s\n", argv[2]);
        return 1;
    }
    cv::setNumThreads(1);  // Korvan runs on one thread
    std::fprintf(csv, "operation,case,library,call,us,memcpy_us,ratio_to_memcpy,korvan_ratio_to_memcpy\n");
    std::printf("The same operations in OpenCV %s (one thread) and pixman %s, natively, each over memcpy of the\n"
                "destination's bytes in the same process, beside Korvan's export (the worse alignment):\n\n",
                CV_VERSION, pixman_version_string());
    std::printf("%-4s %-10s %-8s %-38s %9s %8s %8s\n", "op", "case", "library", "call", "us", "xmemcpy", "Korvan");

    const int sizes[][2] = {{320, 240}, {640, 480}, {1920, 1080}};
    // The fixed seed gives the same pixels on every run.
    std::mt19937 random(1);
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        const std::string name = std::to_string(width) + "x" + std::to_string(height);
        const auto randomMat = [&] {
            cv::Mat m(height, width, CV_8UC3);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < 3 * width; ++x) m.ptr<unsigned char>(y)[x] = static_cast<unsigned char>(random());
            return m;
        };
        cv::Mat destination = randomMat(), first = randomMat(), second = randomMat(), scratch = randomMat();
        const std::size_t bytes = destination.total() * destination.elemSize();
        // Filling both buffers writes to their pages before the timing starts, so the copy is not
        // charged for first touches.
        std::vector<unsigned char> from(bytes, 1), to(bytes, 2);
        const double memcpySeconds = medianSeconds([&] {
            std::memcpy(to.data(), from.data(), bytes);
            // The compiler must assume that this reads memory, so it cannot drop a copy whose
            // result is otherwise unused.
            asm volatile("" ::: "memory");
        });

        // pixman's ADD of one 8-bit image onto another, the screens seen as 3 x width bytes a row.
        const auto a8 = [&](cv::Mat& m) {
            // The image uses the matrix's own pixels, so the matrix must outlive it. The stride is
            // in bytes and must be a multiple of 4, as 960, 1920 and 5760 are.
            return pixman_image_create_bits(PIXMAN_a8, 3 * width, height, reinterpret_cast<uint32_t*>(m.data),
                                            static_cast<int>(m.step));
        };
        // This pointer stays valid through the OpenCV calls below because they keep an output
        // matrix's buffer when its size and type already fit.
        pixman_image_t* pixmanDestination = a8(destination);
        pixman_image_t* pixmanSource = a8(first);

        // op must equal the word that begins a key from readKorvan, while call is only text to
        // print. run captures this iteration's locals by reference.
        struct Peer {
            const char* op;
            const char* library;
            const char* call;
            std::function<void()> run;
        };
        const double rate = 100.0 / 256;
        // The calls work on one destination that is not refilled, so each starts from the bytes
        // the one before it left.
        const Peer peers[] = {
            {"inc", "OpenCV", "add(d, Scalar(30, 20, 10), d)", [&] { cv::add(destination, cv::Scalar(30, 20, 10), destination); }},
            {"dec", "OpenCV", "subtract(d, Scalar(30, 20, 10), d)",
             [&] { cv::subtract(destination, cv::Scalar(30, 20, 10), destination); }},
            {"neg", "OpenCV", "bitwise_not(d, d)", [&] { cv::bitwise_not(destination, destination); }},
            {"add", "OpenCV", "add(d, s, d)", [&] { cv::add(destination, first, destination); }},
            {"add", "pixman", "composite(ADD, s, d) on a8", [&] {
                 // An a8 pixel is one byte, so the width counts bytes, and ADD saturates each at
                 // 255.
                 pixman_image_composite32(PIXMAN_OP_ADD, pixmanSource, nullptr, pixmanDestination, 0, 0, 0, 0, 0, 0,
                                          3 * width, height);
             }},
            {"sub", "OpenCV", "subtract(d, s, d)", [&] { cv::subtract(destination, first, destination); }},
            {"mix", "OpenCV", "addWeighted(s, r, d, 1 - r, 0, d)",
             [&] { cv::addWeighted(first, rate, destination, 1 - rate, 0, destination); }},
            {"abc", "OpenCV", "addWeighted(a, r, b, 1 - r, 0, d)",
             [&] { cv::addWeighted(first, rate, second, 1 - rate, 0, destination); }},
            {"msk", "OpenCV", "subtract, bitwise_and, add", [&] {
                 // Here second is the mask and first the picture. With d = 200 and p = 90, a mask
                 // byte of 255 gives 0 + 90 = 90, and one of 0 gives 200 + 0 = 200. The scratch
                 // matrix keeps both sources unchanged for the next call.
                 cv::subtract(destination, second, destination);
                 cv::bitwise_and(second, first, scratch);
                 cv::add(destination, scratch, destination);
             }},
        };
        for (const Peer& peer : peers) {
            const double seconds = medianSeconds(peer.run);
            const auto found = korvan.find(std::string(peer.op) + " " + name);
            // A ratio of 0 stands for no Korvan figure under this key.
            const double korvanRatio = found != korvan.end() ? found->second : 0;
            std::printf("%-4s %-10s %-8s %-38s %9.2f %8.2f %8.2f\n", peer.op, name.c_str(), peer.library, peer.call,
                        seconds * 1e6, seconds / memcpySeconds, korvanRatio);
            std::string call = peer.call;  // without its commas, in a CSV field
            std::replace(call.begin(), call.end(), ',', ';');
            std::fprintf(csv, "%s,%s,%s,%s,%.3f,%.3f,%.3f,%.3f\n", peer.op, name.c_str(), peer.library, call.c_str(),
                         seconds * 1e6, memcpySeconds * 1e6, seconds / memcpySeconds, korvanRatio);
        }
        std::printf("%-4s %-10s %-8s %-38s %9.2f\n", "", name.c_str(), "memcpy", "", memcpySeconds * 1e6);
        // This releases only pixman's image records; the matrices free the pixels later, at the
        // end of the iteration.
        pixman_image_unref(pixmanDestination);
        pixman_image_unref(pixmanSource);
    }
    std::fclose(csv);
    // Missing Korvan figures do not fail the run, since the peers' own timings are complete
    // without them.
    if (korvan.empty()) std::printf("\n(no Korvan figures: %s is missing; make bench writes it)\n", argv[1]);
    std::printf("\nEvery figure: %s\n", argv[2]);
    return 0;
}

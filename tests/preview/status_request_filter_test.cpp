/*
 * Checks that StatusRequestFilter takes the DLE EOT 1 to 4 status requests out of a job stream and
 * reports each number, while every other byte reaches the job unchanged, other real-time commands
 * included. Each stream is split into two reads at every position, so a request cut across the two
 * reads must still be found.
 */
#include "preview/status_request_filter.h"
#include "preview_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

// The job bytes the filter let through and the request numbers it reported, in order.
struct Filtered {
    QByteArray job;
    std::vector<int> requests;
};

// Feeds `stream` cut at `cut` into two reads, as the network may deliver it.
Filtered filterInTwoReads(const QByteArray &stream, qsizetype cut)
{
    StatusRequestFilter filter;
    Filtered result;
    const auto request = [&](int n) { result.requests.push_back(n); };
    // A cut at 0 or at the stream's end leaves one of the two reads empty, which the filter must
    // also accept.
    filter.feed(QByteArrayView(stream).first(cut), result.job, request);
    filter.feed(QByteArrayView(stream).sliced(cut), result.job, request);
    // Bytes held back as the possible start of a request go to the job once the stream ends, so a
    // job that ends inside a request keeps them.
    result.job.append(filter.pending());
    return result;
}

} // namespace

TEST(StatusRequestFilter, TakesRequestsOutOfTheJobWhereverTheReadsSplitThem)
{
    struct Row {
        const char *what;
        QByteArray stream;
        QByteArray job;
        std::vector<int> requests;
    };
    const Row rows[] = {
        {"the four requests alone", job({0x10, 4, 1, 0x10, 4, 2, 0x10, 4, 3, 0x10, 4, 4}), {}, {1, 2, 3, 4}},
        {"a request inside a job", job({"AB", 0x10, 4, 2, "CD\n"}), job({"ABCD\n"}), {2}},
        {"DLE EOT with another number is job data", job({"A", 0x10, 4, 5, 0x10, 4, 0, "B"}),
         job({"A", 0x10, 4, 5, 0x10, 4, 0, "B"}), {}},
        {"DLE DLE EOT 1: the second DLE begins the request", job({0x10, 0x10, 4, 1, "A"}), job({0x10, "A"}), {1}},
        {"DLE EOT DLE EOT 4", job({0x10, 4, 0x10, 4, 4}), job({0x10, 4}), {4}},
        {"a job that ends inside a request keeps its bytes", job({"A", 0x10, 4}), job({"A", 0x10, 4}), {}},
        {"other real-time commands stay in the job", job({0x10, 0x14, 1, 0, 1}), job({0x10, 0x14, 1, 0, 1}), {}},
    };
    for (const Row &row : rows) {
        // The cut runs from 0 to the full size inclusive, so every split point, including none at
        // all, is tried.
        for (qsizetype cut = 0; cut <= row.stream.size(); ++cut) {
            const Filtered filtered = filterInTwoReads(row.stream, cut);
            EXPECT_EQ(filtered.job, row.job) << row.what << ", cut at " << cut;
            EXPECT_EQ(filtered.requests, row.requests) << row.what << ", cut at " << cut;
        }
    }
}

/*
 * Checks that StatusRequestFilter takes the four real-time status requests out of a print job
 * stream and reports each one by its number. All other bytes stay in the job, including sequences
 * that only look like requests. Each row is fed in two reads, split at every possible point, so a
 * request cut across two reads must still be recognised.
 */
#include "core/escpos/status_request_filter.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace zorvi;
using namespace zorvi::escpos;
using namespace std::string_view_literals;

namespace {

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
    // Both feeds append to the same job and report through the same callback; the filter has to
    // carry a partly seen request over from the first feed to the second.
    filter.feed(QByteArrayView(stream).first(cut), result.job, request);
    filter.feed(QByteArrayView(stream).sliced(cut), result.job, request);
    // Bytes still held when the stream ends are not a request, so they go back into the job;
    // without this step a trailing partial request would be lost.
    result.job.append(filter.pending());
    return result;
}

} // namespace

TEST(StatusRequestFilter, TakesRequestsOutOfTheJobWhereverTheReadsSplitThem)
{
    struct Row {
        const char *what;
        std::string_view stream;
        std::string_view job;
        std::vector<int> requests;
    };
    // Bytes as text: each escape stands alone, so "\x04" "CD" is not read as one number.
    const Row rows[] = {
        {"the four requests alone", "\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04", "", {1, 2, 3, 4}},
        {"a request inside a job", "AB\x10\x04\x02" "CD\n", "ABCD\n", {2}},
        {"DLE EOT with another number is job data", "A\x10\x04\x05\x10\x04" "B", "A\x10\x04\x05\x10\x04" "B", {}},
        {"DLE DLE EOT 1: the second DLE begins the request", "\x10\x10\x04\x01" "A", "\x10" "A", {1}},
        {"DLE EOT DLE EOT 4", "\x10\x04\x10\x04\x04", "\x10\x04", {4}},
        {"a job that ends inside a request keeps its bytes", "A\x10\x04", "A\x10\x04", {}},
        {"other real-time commands stay in the job", "\x10\x14\x01\x00\x01"sv, "\x10\x14\x01\x00\x01"sv, {}},
    };

    for (const Row &row : rows) {
        const QByteArray stream(row.stream.data(), qsizetype(row.stream.size()));
        // cut runs from 0 up to the full size inclusive, so an empty first read and an empty
        // second read are both covered.
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            const Filtered filtered = filterInTwoReads(stream, cut);
            EXPECT_EQ(filtered.job, QByteArray(row.job.data(), qsizetype(row.job.size()))) << row.what << ", cut at " << cut;
            EXPECT_EQ(filtered.requests, row.requests) << row.what << ", cut at " << cut;
        }
    }
}

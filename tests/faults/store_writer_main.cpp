// Writes the store in FOLDER over and over, each round a new value, until it is killed. Prints
// "ready" once the first round is on disk.
#include "platform/json_file_store.h"
#include "store_values.h"

#include "core/async/future.h"
#include "core/async/post.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

using namespace zorvi;

namespace {

template<typename T>
T finish(Task<T> &&task)
{
    const Future<T> outcome = toFuture(std::move(task));
    while (!outcome.isDone())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return outcome.result();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorvi_store_writer FOLDER FIRST_ROUND\n");
        return 2;
    }
    JsonFilePreferencesStore store(QString::fromLocal8Bit(argv[1]));
    const int first = std::atoi(argv[2]);
    for (int round = first;; ++round) {
        finish(store.setString(QString::fromLatin1(testing::kStoreWriterKey), testing::storeWriterValue(round)));
        if (round == first) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}

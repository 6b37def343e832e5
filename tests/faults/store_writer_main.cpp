// Writes the store in FOLDER over and over, each round a new value, until it is killed. Prints
// "ready" once the first round is on disk.
#include "platform/json_file_store.h"
#include "store_values.h"

#include "support/event_loop.h"

#include <QCoreApplication>

#include <cstdio>

using namespace zorvi;
using namespace zorvi::testing;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorvi_store_writer FOLDER FIRST_ROUND\n");
        return 2;
    }
    ConsoleLogSink log;
    JsonFilePreferencesStore store(QString::fromLocal8Bit(argv[1]), log);
    const int first = std::atoi(argv[2]);
    for (int round = first;; ++round) {
        runReal(store.setString(QString::fromLatin1(kStoreWriterKey), storeWriterValue(round)));
        if (round == first) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}

/*
 * Reads one print queue's state from the CUPS server and turns it into a short reason a ticket
 * cannot print. readCupsQueueState fills a CupsQueueState from the destination's printer-state and
 * printer-state-reasons options. problem() then maps the stopped flag, or the first reason it
 * recognises, to one of four fixed phrases; warnings are ignored.
 */
#include "platform/cups_queue_state.h"

#include "core/printer/printer_error.h"

#include <cups/cups.h>

#include <memory>

namespace zorvi {

namespace {

const QString kPausedQueue = QStringLiteral("the print queue is paused");
const QString kOutOfPaper = QStringLiteral("out of paper");
const QString kCoverOpen = QStringLiteral("cover open");
const QString kOffline = QStringLiteral("offline");

constexpr int kStoppedPrinterState = 5; // IPP printer-state "stopped"

// "media-empty-error" is "media-empty"; a "-warning" asks for nothing yet.
std::optional<QString> stoppingReason(const QString &reason)
{
    // Checked before any suffix is chopped, so "media-low-warning" yields no keyword at all.
    if (reason.endsWith(u"-warning"))
        return std::nullopt;
    QString keyword = reason;
    // Both suffixes are tried in turn: "cover-open-report" becomes "cover-open"; a reason with
    // neither comes back unchanged.
    for (const QString &suffix : {QStringLiteral("-error"), QStringLiteral("-report")})
        if (keyword.endsWith(suffix))
            keyword.chop(suffix.size());
    return keyword;
}

struct DestFree {
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};

} // namespace

QString CupsQueueState::problem() const
{
    if (stopped)
        return kPausedQueue;
    // Reasons are taken in the server's order and the first known keyword wins:
    // {"toner-low-warning", "media-empty-error"} skips the warning and gives "out of paper".
    for (const QString &reason : reasons) {
        const std::optional<QString> keyword = stoppingReason(reason);
        if (!keyword)
            continue;
        if (*keyword == u"paused")
            return kPausedQueue;
        if (*keyword == u"media-empty" || *keyword == u"media-needed")
            return kOutOfPaper;
        if (*keyword == u"cover-open" || *keyword == u"door-open")
            return kCoverOpen;
        if (*keyword == u"offline" || *keyword == u"shutdown")
            return kOffline;
    }
    return {};
}

CupsQueueState readCupsQueueState(const QString &server, const QString &queue)
{
    const QByteArray serverText = server.toUtf8();
    cupsSetServer(server.isEmpty() ? nullptr : serverText.constData());
    const QByteArray name = queue.toUtf8();
    const std::unique_ptr<cups_dest_t, DestFree> dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr));
    if (!dest) {
        // Statuses up to OK_CONFLICTING count as success and NOT_FOUND means an unknown queue;
        // both give an empty state.
        if (cupsLastError() > IPP_STATUS_OK_CONFLICTING && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
            throw ZorviError(QStringLiteral("The print server did not say how \"%1\" is: %2")
                                 .arg(queue, QString::fromUtf8(cupsLastErrorString())));
        return {};
    }
    CupsQueueState state;
    if (const char *printerState = cupsGetOption("printer-state", dest->num_options, dest->options))
        state.stopped = QByteArray(printerState).toInt() == kStoppedPrinterState;
    // A comma list; "none" stands for no reasons, and each kept entry is trimmed of spaces.
    if (const char *reasons = cupsGetOption("printer-state-reasons", dest->num_options, dest->options))
        for (const QString &reason : QString::fromUtf8(reasons).split(u',', Qt::SkipEmptyParts))
            if (reason != u"none")
                state.reasons << reason.trimmed();
    return state;
}

} // namespace zorvi

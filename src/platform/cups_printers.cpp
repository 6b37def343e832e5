/*
 * Talks to a CUPS server through libcups. Each public call opens its own HTTP connection to the
 * configured server (an empty name means the libcups default), turns password prompts off, runs
 * its IPP requests on that connection and closes it when the call returns. queues and queue list
 * printers with the attributes used here, including a receipt flag kept as a printer default.
 * printRaw sends bytes as a raw document in 64 KiB pieces and returns the job id. waitUntilPrinted
 * polls that job until it ends or the deadline passes, cancelling it when it is late. Every call
 * blocks the calling thread, and failures become ZorviError carrying the server's last error text.
 */
#include "platform/cups_printers.h"

#include "core/printer/printer_error.h"

#include <QThread>
#include <QUrl>

#include <cups/cups.h>

#include <sys/socket.h>

#include <memory>

namespace zorvi {

namespace {

// libcups keeps its server choice, password prompt and last error per thread; set them up on
// the thread that runs the call.
const char *noPassword(const char *, http_t *, const char *, const char *, void *)
{
    return nullptr; // never prompt on a terminal: a queue that wants a password fails instead
}

// Closes the connection on every exit path, including the throws that come after a job was
// created.
struct HttpClose {
    void operator()(http_t *http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

QString lastError()
{
    const char *text = cupsLastErrorString();
    // An empty error string also gets a readable text.
    return text && *text ? QString::fromUtf8(text) : QStringLiteral("unknown error");
}

Http connectToServer(const QString &server, int connectTimeoutMs, int ioTimeoutSeconds)
{
    const QByteArray serverText = server.toUtf8();
    cupsSetServer(server.isEmpty() ? nullptr : serverText.constData());
    cupsSetPasswordCB2(noPassword, nullptr);
    int cancel = 0;
    // The 1 asks for a blocking connect; cancel stays 0, so only connectTimeoutMs ends a slow
    // attempt. AF_UNSPEC allows either IPv4 or IPv6.
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connectTimeoutMs, &cancel);
    if (!http)
        throw ZorviError(QStringLiteral("Cannot reach the print server (%1): %2. Is CUPS installed and running?")
                             .arg(QString::fromUtf8(cupsServer()), lastError()));
    // Bounds each later read and write on this connection by ioTimeoutSeconds.
    httpSetTimeout(http, ioTimeoutSeconds, nullptr, nullptr);
    return Http(http);
}

QString attributeText(ipp_attribute_t *attribute)
{
    const char *text = ippGetString(attribute, 0, nullptr);
    // Only the first value of a multi-valued attribute is read.
    return text ? QString::fromUtf8(text) : QString();
}

// The server keeps any `-o NAME-default=VALUE` given to lpadmin as a printer attribute.
constexpr const char *kReceiptOption = "zorvi-receipt-default";

std::optional<bool> receiptOptionValue(ipp_attribute_t *attribute)
{
    // Accepts a real boolean as well as text: " Yes " trims and lowers to "yes" and gives true,
    // while "maybe" gives nullopt, just as an absent attribute does.
    if (ippGetValueTag(attribute) == IPP_TAG_BOOLEAN)
        return ippGetBoolean(attribute, 0) != 0;
    const QString text = attributeText(attribute).trimmed().toLower();
    if (text == u"true" || text == u"yes" || text == u"on" || text == u"1")
        return true;
    if (text == u"false" || text == u"no" || text == u"off" || text == u"0")
        return false;
    return std::nullopt;
}

struct JobState {
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    QString message;
};

JobState readJobState(http_t *http, int job)
{
    static const char *const requested[] = {"job-state", "job-printer-state-message", "job-state-reasons"};
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", job);
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(requested)),
                  nullptr, requested);
    ipp_t *response = cupsDoRequest(http, request, "/"); // takes the request
    // Statuses up to IPP_STATUS_OK_CONFLICTING are the successful ones; anything above that is an
    // error.
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        ippDelete(response);
        throw ZorviError(QStringLiteral("The print server did not say how job %1 is doing: %2").arg(QString::number(job), lastError()));
    }
    JobState result;
    if (ipp_attribute_t *state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        result.state = ipp_jstate_t(ippGetInteger(state, 0));
    if (ipp_attribute_t *message = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
        result.message = attributeText(message);
    // Reasons are used only when no state message came, and only their first keyword is taken.
    if (ipp_attribute_t *reasons = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD); reasons && result.message.isEmpty())
        result.message = attributeText(reasons);
    ippDelete(response);
    return result;
}

bool hasEnded(ipp_jstate_t state)
{
    // Relies on the IPP enum order, pending 3 through stopped 6, then canceled 7, aborted 8 and
    // completed 9, so any of the last three counts as ended.
    return state >= IPP_JSTATE_CANCELED;
}

std::vector<CupsPrinters::Queue> readQueues(http_t *http, const QString &onlyName)
{
    static const char *const requested[] = {"printer-name",           "device-uri",        "printer-info",
                                            "printer-make-and-model", "printer-device-id", kReceiptOption,
                                            "printer-is-accepting-jobs"};
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(requested)), nullptr, requested);
    ipp_t *response = cupsDoRequest(http, request, "/"); // takes the request
    const ipp_status_t status = cupsLastError();
    std::vector<CupsPrinters::Queue> queues;
    if (!response || status > IPP_STATUS_OK_CONFLICTING) {
        ippDelete(response);
        if (status == IPP_STATUS_ERROR_NOT_FOUND)
            return queues; // a server without queues answers this way
        throw ZorviError(QStringLiteral("The print server did not list its printers: ") + lastError());
    }

    CupsPrinters::Queue current;
    bool inPrinter = false;
    // Closes the printer collected so far. It is kept only if a printer-group attribute was seen,
    // it has a name, and onlyName is null or equal to that name. The state is then reset for the
    // next printer.
    auto finish = [&] {
        if (inPrinter && !current.name.isEmpty() && (onlyName.isNull() || current.name == onlyName))
            queues.push_back(current);
        current = {};
        inPrinter = false;
    };
    for (ipp_attribute_t *attribute = ippFirstAttribute(response); attribute; attribute = ippNextAttribute(response)) {
        const char *name = ippGetName(attribute);
        // A nameless separator attribute or any non-printer group ends the current printer; this
        // is how the response divides one printer's attributes from the next.
        if (!name || ippGetGroupTag(attribute) != IPP_TAG_PRINTER) {
            finish();
            continue;
        }
        inPrinter = true;
        const QByteArray key(name);
        if (key == "printer-name")
            current.name = attributeText(attribute);
        else if (key == "device-uri")
            current.deviceUri = attributeText(attribute);
        else if (key == "printer-info")
            current.info = attributeText(attribute);
        else if (key == "printer-make-and-model")
            current.makeAndModel = attributeText(attribute);
        else if (key == "printer-device-id")
            current.deviceId = attributeText(attribute);
        else if (key == kReceiptOption)
            current.receiptOption = receiptOptionValue(attribute);
        else if (key == "printer-is-accepting-jobs")
            current.acceptingJobs = ippGetBoolean(attribute, 0) != 0;
    }
    // The last printer has no separator after it.
    finish();
    ippDelete(response);
    return queues;
}

} // namespace

CupsPrinters::CupsPrinters(QString server, int connectTimeoutMs, int ioTimeoutSeconds)
    : m_server(std::move(server)), m_connectTimeoutMs(connectTimeoutMs), m_ioTimeoutSeconds(ioTimeoutSeconds)
{
}

std::vector<CupsPrinters::Queue> CupsPrinters::queues() const
{
    Http http = connectToServer(m_server, m_connectTimeoutMs, m_ioTimeoutSeconds);
    return readQueues(http.get(), QString());
}

std::optional<CupsPrinters::Queue> CupsPrinters::queue(const QString &name) const
{
    Http http = connectToServer(m_server, m_connectTimeoutMs, m_ioTimeoutSeconds);
    std::vector<Queue> found = readQueues(http.get(), name);
    // readQueues has already filtered by name; the first match is returned.
    if (found.empty())
        return std::nullopt;
    return found.front();
}

int CupsPrinters::printRaw(const QString &queueName, const QByteArray &data, const QString &title) const
{
    Http http = connectToServer(m_server, m_connectTimeoutMs, m_ioTimeoutSeconds);
    const QByteArray name = queueName.toUtf8();
    const QByteArray titleText = title.toUtf8();
    const int job = cupsCreateJob(http.get(), name.constData(), titleText.constData(), 0, nullptr);
    // Job ids are positive; 0 means the server refused the job.
    if (job <= 0)
        throw ZorviError(QStringLiteral("The print server refused a job for \"%1\": %2").arg(queueName, lastError()));

    // The reason is read before the cancel request, which sets a new last error. The job is
    // cancelled so a half-sent job is not left queued.
    auto fail = [&](const QString &stage) {
        const QString reason = lastError();
        cupsCancelJob2(http.get(), name.constData(), job, 0);
        return ZorviError(QStringLiteral("Printing to \"%1\" failed while %2: %3").arg(queueName, stage, reason));
    };
    if (cupsStartDocument(http.get(), name.constData(), job, titleText.constData(), CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE)
        throw fail(QStringLiteral("starting the document"));
    // Example: 150000 bytes go out as 65536, 65536 and 18928; empty data sends no piece but still
    // finishes the document.
    constexpr qsizetype kPiece = 64 * 1024;
    for (qsizetype offset = 0; offset < data.size(); offset += kPiece) {
        const qsizetype length = std::min(kPiece, data.size() - offset);
        if (cupsWriteRequestData(http.get(), data.constData() + offset, size_t(length)) != HTTP_STATUS_CONTINUE)
            throw fail(QStringLiteral("sending the data"));
    }
    // Any status above the successful range counts as a failure here too.
    if (cupsFinishDocument(http.get(), name.constData()) > IPP_STATUS_OK_CONFLICTING)
        throw fail(QStringLiteral("finishing the document"));
    return job;
}

bool CupsPrinters::waitUntilPrinted(const QString &queueName, int job, QDeadlineTimer deadline) const
{
    // Polls every 100 ms on the calling thread; readJobState throws when a request fails, which
    // ends the wait.
    constexpr unsigned long kPollMs = 100;
    Http http = connectToServer(m_server, m_connectTimeoutMs, m_ioTimeoutSeconds);
    JobState status = readJobState(http.get(), job);
    while (!hasEnded(status.state) && !deadline.hasExpired()) {
        QThread::msleep(kPollMs);
        status = readJobState(http.get(), job);
    }
    bool cancelledHere = false;
    if (!hasEnded(status.state)) {
        // A job still queued when the caller gives up would print later, and again when retried.
        const QByteArray name = queueName.toUtf8();
        cupsCancelJob2(http.get(), name.constData(), job, 0);
        cancelledHere = true;
        // A refused cancel is fine when the job ended just now; the state says how it ended.
        const QDeadlineTimer cancelLimit(qint64(m_ioTimeoutSeconds) * 1000);
        for (status = readJobState(http.get(), job); !hasEnded(status.state); status = readJobState(http.get(), job)) {
            if (cancelLimit.hasExpired())
                throw ZorviError(QStringLiteral("The print server did not cancel the late job for \"%1\"; it may still print")
                                     .arg(queueName));
            QThread::msleep(kPollMs);
        }
    }
    // True only when the job completed, and false only when this call cancelled it and it ended as
    // canceled. A job cancelled elsewhere, or one that was aborted, throws, even after a cancel
    // from here.
    if (status.state == IPP_JSTATE_COMPLETED)
        return true;
    if (status.state == IPP_JSTATE_CANCELED && cancelledHere)
        return false;
    const QString reason = status.message.isEmpty() ? QStringLiteral("no reason given") : status.message;
    if (status.state == IPP_JSTATE_CANCELED)
        throw ZorviError(QStringLiteral("The job for \"%1\" was cancelled in the print server: %2").arg(queueName, reason));
    throw ZorviError(QStringLiteral("The print server gave up the job for \"%1\": %2").arg(queueName, reason));
}

std::optional<CupsPrinters::SocketAddress> CupsPrinters::socketAddress(const QString &deviceUri)
{
    const QUrl url(deviceUri);
    if (!url.isValid() || url.scheme() != u"socket" || url.host().isEmpty())
        return std::nullopt;
    // Only socket URIs with a host qualify; a URI that names no port gets 9100.
    return SocketAddress{url.host(), url.port(9100)};
}

} // namespace zorvi

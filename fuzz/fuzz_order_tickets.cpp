// An order message as JSON text, printed as a customer and a kitchen ticket. A message the
// builders cannot print must be refused with ZorviError, before any byte is made.
#include "fuzz_support.h"

#include "core/printer/printer_error.h"
#include "core/tickets/customer_ticket.h"
#include "core/tickets/kitchen_ticket.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

// The bridge refuses messages nested deeper than this before they reach the builders.
constexpr int kMaxDepth = 64;

// Text goes out as UTF-16 code units of which the printer takes the low byte (the payment
// method keeps its accents that way), so a value is any code unit; none may be negative.
void checkBytes(const ByteList &bytes)
{
    ZORVI_FUZZ_CHECK(!bytes.empty());
    for (int value : bytes)
        ZORVI_FUZZ_CHECK(value >= 0 && value <= 0xFFFF);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bool tooDeep = false;
    const Json message = Json::parse(
        data, data + size,
        [&](int depth, Json::parse_event_t, Json &) {
            tooDeep = tooDeep || depth > kMaxDepth;
            return !tooDeep;
        },
        false);
    if (message.is_discarded() || tooDeep)
        return 0;

    const QDateTime now(QDate(2026, 3, 5), QTime(19, 4), Qt::UTC);
    const auto orderIt = message.is_object() ? message.find("order") : message.end();
    const Json order = message.is_object() && orderIt != message.end() && orderIt->is_object() ? *orderIt : message;
    try {
        checkBytes(tickets::buildCustomerTicket(order, now));
    } catch (const ZorviError &) {
    }
    if (message.is_object()) {
        (void)tickets::ignoredKitchenStatus(message);
        const Json payload = tickets::extractOrderPayload(message);
        (void)tickets::extractKitchenItems(message, payload);
        try {
            checkBytes(tickets::buildKitchenTicket(message, now));
        } catch (const ZorviError &) {
        }
    }
    return 0;
}

// Arbitrary job bytes played through the receipt preview and drawn as text: it never fails,
// whatever the bytes, and stays within its line limit.
#include "fuzz_support.h"

#include "preview/escpos_interpreter.h"
#include "preview/receipt_render.h"

#include <cstddef>
#include <cstdint>

using namespace zorvi;

namespace {

void play(QByteArrayView job, const EscPosOptions &options)
{
    const ReceiptDocument document = interpretEscPos(job, options);
    ZORVI_FUZZ_CHECK(int(document.lines.size()) <= std::max(1, options.maxLines));
    ZORVI_FUZZ_CHECK(document.bytesNotShown >= 0 && document.bytesNotShown <= job.size());
    for (const ReceiptLine &line : document.lines) {
        ZORVI_FUZZ_CHECK(line.isCut() || line.columns() <= document.columns);
        for (const ReceiptCell &cell : line.cells)
            ZORVI_FUZZ_CHECK(cell.widthScale >= 1 && cell.widthScale <= 8 && cell.heightScale >= 1 && cell.heightScale <= 8);
    }
    const QStringList text = renderReceiptTextLines(document);
    ZORVI_FUZZ_CHECK(text.size() >= qsizetype(document.lines.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView job(reinterpret_cast<const char *>(data), qsizetype(size));
    play(job, EscPosOptions{});
    // Narrow paper and a short limit reach the wrapping and limit paths with small inputs.
    play(job, EscPosOptions{12, 12, 8});
    return 0;
}
